// SPDX-License-Identifier: GPL-3.0-or-later
// The text report: a fixed-layout snapshot of channels 0 to 19 exactly as the
// channel panel shows them, two channels to a line, for pasting into a pass
// log. The file is Latin-1 with CR LF line ends, so every character (the
// degree sign of "°C" included) takes one column.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <span>

#include "ui/panel_row.h"

namespace quorvel {

inline constexpr int kReportChannelCount = 20;

// Channels 0 to 19 as the panel shows them (ChannelPanel::ShownRows).
using ReportChannels = std::array<PanelRow, kReportChannelCount>;

// text followed by blanks up to width characters; a longer text is returned whole.
QString PadRight(const QString& text, int width);

// The 13 lines of the report, each ending in CR LF: title line, a rule of 55
// '=', an empty line, and one line per channel pair (0,1) .. (18,19) in the
// columns 32 + 10 + 10, " |  ", 32 + 10 + 8. rows: channels 0, 1, ... as
// the panel shows them; the first kReportChannelCount are reported, a missing
// one as an empty row.
QByteArray BuildReport(std::span<const PanelRow> rows);

// Writes the report of the opened file's panel to ReportPathFor(current_file),
// as placed by PlaceExport (app/program_folders.h), and returns the text for
// the message line: "no input file" when current_file is empty, else the
// path + " has been written" (followed by why it is not beside the opened
// file, where it is not) or why it could not be.
QString WriteReport(const QString& current_file, std::span<const PanelRow> rows);

}  // namespace quorvel
