// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding core against any byte string as a block: DecodeBlock and
// SummarizeBlock through TelemetrySession::Ingest, then every text the window,
// the CSV and the report make of the records. Properties: a block of another
// length than 600 adds no record, at most four records per block, a summary
// counts exactly four frames or none, and the fast field reader agrees with the
// bit-text reference on the packet bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "decode/csv_format.h"
#include "decode/frame_summary.h"
#include "decode/housekeeping.h"
#include "tests/decode/bit_text_reference.h"
#include "decode/session.h"
#include "decode/value_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/decode/decode_test_support.h"

namespace {

std::uint64_t TotalApidCount(const quorvel::ApidTable& apids) {
  std::uint64_t total = 0;
  for (const quorvel::ApidEntry& row : apids.rows) total += row.count;
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::ByteView block(data, size);
  quorvel::TelemetrySession session(quorvel::fuzz::kClock, {.capacity = 3});

  // Twice, so the second ingest meets a store that is already partly full.
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t frames_before = TotalApidCount(session.apids());
    const std::int64_t blocks_before = session.BlockCount();
    const quorvel::IngestResult r = session.Ingest(block);
    QUORVEL_FUZZ_CHECK(r.records_added <= 4);
    if (size != quorvel::kBlockSize) QUORVEL_FUZZ_CHECK(r.records_added == 0);
    const std::uint64_t counted = TotalApidCount(session.apids()) - frames_before;
    QUORVEL_FUZZ_CHECK(counted == (r.statistics_line ? 4u : 0u));
    QUORVEL_FUZZ_CHECK(session.BlockCount() - blocks_before == (r.statistics_line ? 1 : 0));
  }

  std::string csv;
  quorvel::AppendCsvHeader(csv);
  for (std::size_t n = 1; n <= session.RecordCount(); ++n) {
    const quorvel::TelemetryRecord& record = session.store().record(n);
    QUORVEL_FUZZ_CHECK(quorvel::TimeText(record.rx_time, quorvel::TimeForm::kReceive) ==
                       "2018-02-25 13:03:07.125");
    QUORVEL_FUZZ_CHECK(quorvel::OnboardTimeText(record.obc_time, quorvel::TimeForm::kOnboard).size() ==
                       (record.obc_time ? 19u : 0u));
    quorvel::AppendCsvRecord(csv, record, ',');
    const quorvel::Definition& definition = quorvel::BuiltInDefinition();
    for (quorvel::ChannelIndex k : definition.Channels()) {
      QUORVEL_FUZZ_CHECK(!definition.DisplayText(k, record.values[k], '.').empty() ||
                         definition.channel(k).display == quorvel::ValueDisplay::kOnboardTime);
    }
  }
  const std::vector<std::string> summary = session.AppendApidSummary();
  QUORVEL_FUZZ_CHECK(summary.size() == 34);

  // Any 126 bytes as a packet: the two readers of its fields agree.
  if (size >= quorvel::kPacketSize) {
    const quorvel::ByteView packet = block.first(quorvel::kPacketSize);
    std::vector<double> fast = quorvel::test::NoValues();
    std::vector<double> reference = quorvel::test::NoValues();
    quorvel::DecodePacketValues(packet, fast);
    quorvel::test::DecodePacketValuesViaBitText(packet, reference);
    QUORVEL_FUZZ_CHECK(std::memcmp(fast.data(), reference.data(), fast.size() * sizeof(double)) == 0);
  }

  // The value texts of any number, as an 8-byte pattern from the input.
  for (std::size_t at = 0; at + 8 <= size && at < 64; at += 8) {
    double v;
    std::memcpy(&v, data + at, sizeof v);
    for (quorvel::ChannelIndex k : quorvel::BuiltInDefinition().Channels()) (void)quorvel::BuiltInDefinition().DisplayText(k, v, ',');
    (void)quorvel::GeneralNumberText(v, '.');
  }
  return 0;
}
