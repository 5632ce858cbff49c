// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/record_text.h"

#include "decode/csv_format.h"

namespace quorvel {

// The lead goes first, so it opens the same line as the record's fields.
void CsvLines::TakeRecord(const TelemetryRecord& record) {
  if (lead_ != nullptr) lead_(out_, record);
  AppendCsvRecord(out_, record, separator_);
}

}  // namespace quorvel
