// SPDX-License-Identifier: GPL-3.0-or-later
// A record spelled out against its packet: for every channel where its field
// lies, the field's raw bits and the value made of them, then the packet as a
// hex dump. quorvel-tlm explain prints it.
//
//   channel;caption;bit;bits;raw_hex;raw;value
//   0;Solar array bus;1;12;ABC;2748;4.451153093208
//   ...
//   <blank line>
//   0000: AB C0 00 ...      (16 bytes a line)
//
// Lines end with LF. Values are written as the CSV writes them, with '.'.
#pragma once

#include <span>
#include <string>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel {

// The table: its header line, then one line per row, values[i] being the
// value the record holds for rows[i] (rows and values of the same length).
void AppendPacketTable(std::string& out, std::span<const ChannelDefinition> rows, ByteView packet,
                       std::span<const double> values);

// The packet as hex, 16 bytes a line: "0000: 15 97 33 ...".
void AppendHexDump(std::string& out, ByteView packet);

// The whole explanation of a record decoded with `definition`: the table, a
// blank line, the hex dump.
std::string ExplainRecord(const Definition& definition, const TelemetryRecord& record);

}  // namespace quorvel
