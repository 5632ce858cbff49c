// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/packet_explanation.h"

#include <cstdio>
#include <stdexcept>

#include "decode/bitfield.h"
#include "decode/packet_field.h"
#include "decode/value_text.h"

namespace quorvel {

void AppendPacketTable(std::string& out, std::span<const ChannelDefinition> rows, ByteView packet,
                       std::span<const double> values) {
  // The sizes are checked before anything is appended, so a mismatch throws std::invalid_argument
  // and leaves `out` as it was.
  if (rows.size() != values.size()) throw std::invalid_argument("a value is needed for every channel");
  out += "channel;caption;bit;bits;raw_hex;raw;value\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ChannelDefinition& row = rows[i];
    // The field is read again from the row's own first bit and width, so `raw` comes from the
    // bytes while the value column shows whatever values[i] holds.
    const FieldReading field = ReadChannelField(packet, row);
    out += std::to_string(i);
    out += ';';
    out += row.caption;
    out += ';';
    out += std::to_string(row.first_bit);
    out += ';';
    out += std::to_string(row.bits);
    out += ';';
    // The hex is zero-padded to ceil(bits / 4) digits: a 12-bit field 0xABC gives "ABC", and a
    // 12-bit 0xAB gives "0AB".
    out += FieldHexText(field.bits, row.bits);
    out += ';';
    out += std::to_string(field.raw);
    out += ';';
    AppendGeneralNumber(out, values[i], '.');
    out += '\n';
  }
}

void AppendHexDump(std::string& out, ByteView packet) {
  for (std::size_t at = 0; at < packet.size(); at += 16) {
    char offset[8];
    // The offset is shown as at least four upper-case hex digits: the second line, at offset 16,
    // starts "0010:".
    std::snprintf(offset, sizeof offset, "%04zX:", at);
    out += offset;
    // The last line holds only the bytes that remain, and an empty packet gives no lines at all.
    for (std::size_t i = at; i < at + 16 && i < packet.size(); ++i) {
      out += ' ';
      // The high nibble is written first, so byte 0xAB is written as "AB".
      out += HexDigit(packet[i] >> 4);
      out += HexDigit(packet[i]);
    }
    out += '\n';
  }
}

std::string ExplainRecord(const Definition& definition, const TelemetryRecord& record) {
  std::string out;
  // The definition's channels and the record's values are paired by index, so a record decoded
  // with another definition makes AppendPacketTable throw.
  AppendPacketTable(out, definition.channels(), record.packet, record.values);
  out += '\n';
  AppendHexDump(out, record.packet);
  return out;
}

}  // namespace quorvel
