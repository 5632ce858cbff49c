// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/telemetry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quorvel {

TelemetryStore::TelemetryStore(std::size_t capacity) : capacity_(capacity) {
  if (capacity_ == 0) throw std::invalid_argument("a telemetry store needs room for at least one record");
}

const TelemetryRecord& TelemetryStore::record(std::size_t n) const {
  if (n < 1 || n > count_) {
    throw std::out_of_range("record " + std::to_string(n) + " does not exist (the store holds " +
                            std::to_string(count_) + ")");
  }
  std::size_t slot = oldest_ + (n - 1);
  if (slot >= capacity_) slot -= capacity_;
  return slots_[slot];
}

TelemetryRecord& TelemetryStore::Append() {
  std::size_t slot;
  if (count_ < capacity_) {
    slot = oldest_ + count_;
    if (slot >= capacity_) slot -= capacity_;
    ++count_;
  } else {
    // Full: the newest record takes the place of the oldest one.
    slot = oldest_;
    oldest_ = (oldest_ + 1 == capacity_) ? 0 : oldest_ + 1;
    ++dropped_;
  }
  if (slot >= slots_.size()) {
    // Slots are only ever added at the end, before the ring first wraps.
    slots_.emplace_back();
    return slots_.back();
  }
  // A reused slot keeps the capacity of its strings, so a full store fills
  // records without allocating.
  TelemetryRecord& r = slots_[slot];
  r.rx_time = {};
  r.obc_time.reset();
  std::fill(r.values.begin(), r.values.end(), 0.0);
  return r;
}

void TelemetryStore::Clear() {
  oldest_ = 0;
  count_ = 0;
  dropped_ = 0;
  ++clears_;
}

ApidTable::ApidTable() {
  rows[0].name = "TELEM";
  rows[1].name = "ACS";
  rows[2].name = "EPS-TCS-OBC";
  rows[3].name = "ACS_TM_EXT";
  rows[30].name = "PDH-TELEM";
  rows[31].name = "GPS-TELEM";
}

}  // namespace quorvel
