#include "decode/channel_names.h"

#include <stdexcept>

#include "decode/channel_table.h"

namespace quorvel {

const std::array<std::string, kChannelCount>& ChannelNames() {
  static const std::array<std::string, kChannelCount> kNames = [] {
    std::array<std::string, kChannelCount> built;
    for (ChannelIndex k = 0; k < kChannelCount; ++k) {
      const ChannelInfo& info = kChannelTable[k];
      built[k] = std::string(info.caption);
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

const std::string& ChannelName(ChannelIndex k) {
  if (k < 0 || k >= kChannelCount) {
    throw std::out_of_range("channel " + std::to_string(k) + " is outside 0.." +
                            std::to_string(kChannelCount - 1));
  }
  return ChannelNames()[k];
}

}  // namespace quorvel
