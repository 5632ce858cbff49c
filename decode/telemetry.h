// Shared types and constants of the QUORVEL-4 housekeeping telemetry.
//
// A telemetry block is the 600-byte payload of one KISS frame. It carries four
// transfer frames, each led by the sync marker 1A CF FC 1D. A transfer frame
// whose APID byte (frame byte 8) is 0 carries a 126-byte housekeeping packet
// (frame bytes 13..138) that decodes into one TelemetryRecord of 110 channels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr std::size_t kBlockSize = 600;
inline constexpr std::array<std::uint8_t, 4> kSyncMarker{0x1A, 0xCF, 0xFC, 0x1D};
inline constexpr int kChannelCount = 110;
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

using ChannelIndex = int;
using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// One decoded housekeeping packet.
struct TelemetryRecord {
  std::string RxTime;  // "yyyy-MM-dd HH:mm:ss.zzz", UTC, when the packet was received
  // "dd.MM.yyyy HH:mm:ss" from the onboard clock (kOnboardTimeChannel); may be empty
  std::string ObcTime;
  std::array<double, kChannelCount> Values{};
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
  // for a record that will be filled: RecordCount() is raised here.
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
