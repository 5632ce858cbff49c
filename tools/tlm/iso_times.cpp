// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/iso_times.h"

#include "decode/csv_format.h"

namespace quorvel::tlm {

void AppendIsoTimesHeader(std::string& out) {
  out += "rx_utc";
  out += kCsvSeparator;
  out += "onboard_utc";
  out += kCsvSeparator;
}

void AppendIsoTimes(std::string& out, const TelemetryRecord& record) {
  AppendTimeText(out, record.rx_time, TimeForm::kIsoMillis);
  out += kCsvSeparator;
  // An absent onboard time leaves its field empty, but the separator is still appended, so every
  // line keeps the same columns.
  if (record.obc_time) AppendTimeText(out, *record.obc_time, TimeForm::kIsoSeconds);
  out += kCsvSeparator;
}

}  // namespace quorvel::tlm
