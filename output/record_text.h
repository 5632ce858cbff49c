// SPDX-License-Identifier: GPL-3.0-or-later
// Records as text, for the writers and senders that take many at once: the
// CSV lines of the window's export and InfluxDB line-protocol points. Each
// record the road hands on is appended to a string the owner names; the
// owner writes or sends that text when it likes and clears it.
#pragma once

#include <string>

#include "decode/record_road.h"
#include "output/line_protocol.h"

namespace quorvel {

// CSV lines (decode/csv_format.h), each after an optional lead of its own
// (the command line's ISO times).
class CsvLines final : public RecordOutput {
 public:
  using Lead = void (*)(std::string& out, const TelemetryRecord& record);
  CsvLines(std::string& out, char decimal_separator, Lead lead = nullptr)
      : out_(out), separator_(decimal_separator), lead_(lead) {}
  void TakeRecord(const TelemetryRecord& record) override;

 private:
  std::string& out_;
  char separator_;
  Lead lead_;
};

// One InfluxDB point per record (output/line_protocol.h).
class InfluxPoints final : public RecordOutput {
 public:
  // writer must outlive the output.
  InfluxPoints(std::string& out, const LineProtocolWriter& writer) : out_(out), writer_(writer) {}
  void TakeRecord(const TelemetryRecord& record) override { writer_.Append(record, out_); }

 private:
  std::string& out_;
  const LineProtocolWriter& writer_;
};

}  // namespace quorvel
