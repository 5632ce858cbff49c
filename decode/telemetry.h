// SPDX-License-Identifier: GPL-3.0-or-later
// Shared types and constants of the QUORVEL-4 housekeeping telemetry.
//
// A telemetry block is the 600-byte payload of one KISS frame. It carries four
// transfer frames, each led by the sync marker 1A CF FC 1D. A transfer frame
// whose APID byte (frame byte 8) is 0 carries a 126-byte housekeeping packet
// (frame bytes 13..138) that decodes into one TelemetryRecord, with as many
// values as the telemetry definition in use has channels.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "decode/time_services.h"

namespace quorvel {

inline constexpr std::size_t kBlockSize = 600;
inline constexpr std::array<std::uint8_t, 4> kSyncMarker{0x1A, 0xCF, 0xFC, 0x1D};
// The most channels a telemetry definition may describe.
inline constexpr int kMaxChannels = 1000;
inline constexpr int kApidCount = 32;

// Frame byte positions count from 1, the first byte after the sync marker.
inline constexpr std::size_t kMcByte = 3;  // master-channel frame count
inline constexpr std::size_t kVcByte = 4;  // virtual-channel frame count
inline constexpr std::size_t kApidByte = 8;
inline constexpr std::size_t kPacketFirstByte = 13;
inline constexpr std::size_t kPacketLastByte = 138;
inline constexpr std::size_t kPacketSize = kPacketLastByte - kPacketFirstByte + 1;  // 126
// The error field, shown for frame 4 of a block.
inline constexpr std::size_t kErrFirstByte = 142;
inline constexpr std::size_t kErrLastByte = 145;

class ChannelRange;

// One channel of a telemetry definition: its place in the definition's list,
// from 0, which is also its column in the CSV. A ChannelIndex is always in
// range of the definition it was made for. Numbers written in the code are
// checked when compiling against kMaxChannels; a number from outside (a
// limits file, a setting, a click) becomes a channel only through
// FromNumber(number, count), the one place that checks, or
// Definition::FromNumber, which asks it with the definition's count.
class ChannelIndex {
 public:
  // Channel 0.
  constexpr ChannelIndex() = default;
  // A channel number written in the code (ChannelName(4)); outside
  // 0..kMaxChannels-1, it does not compile.
  consteval ChannelIndex(int number) : number_(number) {  // NOLINT(google-explicit-constructor)
    if (number < 0 || number >= kMaxChannels) throw "no channel has this number";
  }

  // The channel of a number from outside among `count` channels (a
  // definition's), or nothing when none of them has it. Any integer type is
  // compared as it is, so a wide or unsigned number never wraps into range.
  template <std::integral N>
  static constexpr std::optional<ChannelIndex> FromNumber(N number, int count) {
    if (std::cmp_less(number, 0) || std::cmp_greater_equal(number, count) ||
        std::cmp_greater_equal(number, kMaxChannels)) {
      return std::nullopt;
    }
    return ChannelIndex(InRange{}, static_cast<int>(number));
  }

  constexpr int number() const { return number_; }
  // Indexes the per-channel arrays (a record's values, the definition's
  // channels, the panel's boxes) as a plain number does, without a check.
  constexpr operator std::size_t() const { return static_cast<std::size_t>(number_); }

  friend constexpr bool operator==(ChannelIndex, ChannelIndex) = default;
  friend constexpr auto operator<=>(ChannelIndex, ChannelIndex) = default;
  // Compared with a plain number as its number is.
  friend constexpr bool operator==(ChannelIndex k, int n) { return k.number_ == n; }
  friend constexpr auto operator<=>(ChannelIndex k, int n) { return k.number_ <=> n; }

 private:
  friend class ChannelRange;
  struct InRange {};
  constexpr ChannelIndex(InRange, int number) : number_(number) {}

  int number_ = 0;
};

// The first `count` channels in order: for (ChannelIndex k : def.Channels()) ...
class ChannelRange {
 public:
  // A count outside 0..kMaxChannels is taken as the nearest bound, so the
  // range never yields a channel no definition can have.
  constexpr explicit ChannelRange(int count)
      : count_(count < 0              ? 0
               : count > kMaxChannels ? kMaxChannels
                                      : count) {}

  class iterator {
   public:
    using value_type = ChannelIndex;
    using difference_type = std::ptrdiff_t;
    constexpr iterator() = default;
    constexpr explicit iterator(int number) : number_(number) {}
    constexpr ChannelIndex operator*() const { return ChannelIndex(ChannelIndex::InRange{}, number_); }
    constexpr iterator& operator++() {
      ++number_;
      return *this;
    }
    constexpr iterator operator++(int) {
      iterator before = *this;
      ++number_;
      return before;
    }
    friend constexpr bool operator==(iterator, iterator) = default;

   private:
    int number_ = 0;
  };
  constexpr iterator begin() const { return iterator(0); }
  constexpr iterator end() const { return iterator(count_); }
  constexpr int size() const { return count_; }

 private:
  int count_ = 0;
};

using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// One decoded housekeeping packet.
// Its times are numbers; views and files write them with WriteTimeText.
struct TelemetryRecord {
  UnixMillis rx_time{};  // when the packet was received
  // The onboard clock (the definition's onboard-time channel) as an instant;
  // none where the definition has no such channel or its value is no date of
  // the years 100..9999.
  std::optional<UnixSeconds> obc_time;
  // One value per channel of the definition the record was decoded with.
  std::vector<double> values;
  // The packet the values were decoded from, as received: what an operator
  // checks a surprising value against, bit by bit.
  std::array<std::uint8_t, kPacketSize> packet{};
};

// The records of the current file or link session, numbered 1..RecordCount().
// The store holds at most capacity() records; once full, appending drops the
// oldest record, so the numbering always runs 1..RecordCount() with record 1
// the oldest still held.
class TelemetryStore {
 public:
  static constexpr std::size_t kCapacity = 10000;

  explicit TelemetryStore(std::size_t capacity = kCapacity);

  std::size_t RecordCount() const { return count_; }
  std::size_t capacity() const { return capacity_; }

  // Record n, 1 <= n <= RecordCount(); throws std::out_of_range otherwise.
  const TelemetryRecord& record(std::size_t n) const;

  // Makes room for one more record and returns it for filling. Only call it
  // for a record that will be filled: RecordCount() is raised here. Its
  // times start empty and its values 0 (a reused place keeps its number of
  // values and their memory, a new one has none: the decoder sizes them for
  // its definition); its packet is the caller's to write whole (the decoder
  // copies every byte in), so a reused place costs no clearing.
  TelemetryRecord& Append();

  // Empties the store (RecordCount() becomes 0); memory is kept for reuse.
  void Clear();

  // Records dropped to make room since the last Clear().
  std::uint64_t dropped() const { return dropped_; }
  // Times the store was emptied: a viewer that keeps its own copy of some
  // records knows by it that they are gone, whatever came in after.
  std::uint64_t clears() const { return clears_; }

 private:
  std::size_t capacity_;
  std::vector<TelemetryRecord> slots_;  // grows up to capacity_, then used as a ring
  std::size_t oldest_ = 0;              // slot of record 1
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t clears_ = 0;
};

struct ApidEntry {
  std::string name;
  std::uint64_t count = 0;
};

// Frames counted per APID over the whole run. Names are fixed: 0 "TELEM",
// 1 "ACS", 2 "EPS-TCS-OBC", 3 "ACS_TM_EXT", 30 "PDH-TELEM", 31 "GPS-TELEM".
struct ApidTable {
  ApidTable();
  std::array<ApidEntry, kApidCount> rows;
};

}  // namespace quorvel
