// SPDX-License-Identifier: GPL-3.0-or-later
// The files the senders leave behind with what their servers did not take:
// frames for SatNOGS DB as a frame list (which `submit` and `decode` read
// again) and InfluxDB points as line protocol. The window writes them into
// the capture folder, so a folder of recordings may hold them beside its
// passes; the pass list knows them by these names and leaves them out.
#pragma once

#include <string_view>

namespace quorvel {

// quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt
inline constexpr std::string_view kSidsUnsentPrefix = "quorvel-sids-unsent-";
inline constexpr std::string_view kSidsUnsentSuffix = ".txt";
// quorvel-unsent-YYYYMMDD-HHMMSS.lp
inline constexpr std::string_view kInfluxUnsentPrefix = "quorvel-unsent-";
inline constexpr std::string_view kInfluxUnsentSuffix = ".lp";

// Whether a file name (without its folder) is one of the senders' unsent files.
constexpr bool IsUnsentFileName(std::string_view name) {
  const auto named = [name](std::string_view prefix, std::string_view suffix) {
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
  };
  return named(kSidsUnsentPrefix, kSidsUnsentSuffix) || named(kInfluxUnsentPrefix, kInfluxUnsentSuffix);
}

}  // namespace quorvel
