// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/channel_names.h"

#include "decode/channel_table.h"

namespace quorvel {

const std::array<std::string, kChannelCount>& ChannelNames() {
  // The table is built on the first call and kept; a function-local static is initialised only
  // once, even when several threads make that first call together.
  static const std::array<std::string, kChannelCount> kNames = [] {
    std::array<std::string, kChannelCount> built;
    for (ChannelIndex k : AllChannels()) {
      const ChannelInfo& info = kChannelTable[k];
      built[k] = std::string(info.caption);
      // A channel with an empty unit keeps its bare caption. A channel with unit "V" gets " (V)"
      // appended.
      if (!info.unit.empty()) {
        built[k] += " (";
        built[k] += info.unit;
        built[k] += ')';
      }
    }
    return built;
  }();
  return kNames;
}

const std::string& ChannelName(ChannelIndex k) { return ChannelNames()[k]; }

}  // namespace quorvel
