// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file of the records: one header line of channel captions, then one
// line per record with its onboard time of day and its values, one column per
// channel of the definition in use (110 with the built-in one).
//
//   utc;<caption 0>;<caption 1>;...;<caption 109>;
//   14:03:07;<value 0>;...;<value 109>;
//
// The time is empty where a record has no onboard time.
//
// Every field is followed by ";" (the last one too), nothing is quoted, and
// every line ends with CR LF. Values are written in the general number form
// (value_text.h) with the decimal separator passed in. The window's export and
// the command-line tool both build their files from these lines.
#pragma once

#include <string>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel {

inline constexpr char kCsvSeparator = ';';
inline constexpr const char* kCsvLineEnd = "\r\n";

// Appends the header line: the definition's captions.
void AppendCsvHeader(std::string& out, const Definition& definition);
// Appends the line of one record.
void AppendCsvRecord(std::string& out, const TelemetryRecord& record, char decimal_separator);

// The whole file: the header, then records 1..RecordCount() of the store,
// which were decoded with `definition`.
std::string CsvText(const TelemetryStore& store, const Definition& definition, char decimal_separator);

}  // namespace quorvel
