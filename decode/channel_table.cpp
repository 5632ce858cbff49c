// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/channel_table.h"

namespace quorvel {

// std::to_array fails to convert when the list holds other than
// kChannelCount rows; constinit keeps the table out of dynamic initialisation,
// so it is whole before any other file's static objects read it.
constinit const std::array<ChannelInfo, kChannelCount> kChannelTable = std::to_array<ChannelInfo>({
#define QUORVEL_CHANNEL(name, caption, unit, first_bit, bits, scale, offset, form) \
  {caption, unit, first_bit, bits, scale, offset, DisplayForm::form},
#include "decode/channel_list.inc"
});

}  // namespace quorvel
