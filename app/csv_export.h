// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV export ("Write CSV File"): every record of the session's store,
// written beside the opened file as "<stem>.csv", or into the user's
// Documents folder where the opened file's folder cannot be written.
#pragma once

#include <QString>

#include "decode/session.h"

namespace quorvel {

// Writes the header and records 1..RecordCount() to CsvPathFor(current_file)
// as placed by PlaceExport, replacing an earlier export only once the new one
// is complete. Returns the text for the message line: "no input file" when
// current_file is empty, else the path + " has been written" (followed by
// why it is not beside the opened file, where it is not) or why it could not
// be written.
QString WriteCsvFile(const TelemetrySession& session, const QString& current_file, char decimal_separator);

}  // namespace quorvel
