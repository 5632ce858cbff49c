// SPDX-License-Identifier: GPL-3.0-or-later
// Where the live link looks for a KISS server unless told otherwise: a server
// on this machine, on the port KISS servers usually take. The window, conf.ini,
// quorvel-tlm listen and serve all start from these.
#pragma once

#include <cstdint>

namespace quorvel {

inline constexpr const char* kDefaultLinkHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultLinkPort = 8100;

}  // namespace quorvel
