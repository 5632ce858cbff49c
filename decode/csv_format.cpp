// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/csv_format.h"

#include "decode/time_services.h"
#include "decode/value_text.h"

namespace quorvel {

void AppendCsvHeader(std::string& out, const Definition& definition) {
  out += "utc";
  out += kCsvSeparator;
  // There is one caption column per channel of the definition, each followed by the separator, so
  // the header ends in ";" just as every record line does.
  for (const ChannelDefinition& channel : definition.channels()) {
    out += channel.caption;
    out += kCsvSeparator;
  }
  out += kCsvLineEnd;
}

void AppendCsvRecord(std::string& out, const TelemetryRecord& record, char decimal_separator) {
  // A record without onboard time leaves the time field empty but still writes its separator, so
  // each value stays under its caption's column.
  if (record.obc_time) AppendTimeText(out, *record.obc_time, TimeForm::kTimeOfDay);
  out += kCsvSeparator;
  // The values are written in their stored order, which lines up with the header only when the
  // record was decoded with the same definition.
  for (double v : record.values) {
    AppendGeneralNumber(out, v, decimal_separator);
    out += kCsvSeparator;
  }
  out += kCsvLineEnd;
}

std::string CsvText(const TelemetryStore& store, const Definition& definition, char decimal_separator) {
  std::string out;
  AppendCsvHeader(out, definition);
  for (std::size_t n = 1; n <= store.RecordCount(); ++n)
    AppendCsvRecord(out, store.record(n), decimal_separator);
  return out;
}

}  // namespace quorvel
