// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry definitions as files: the TOML file a station edits, and the
// spreadsheet sheet it may edit instead (one row per channel).
//
// A file that does not read is refused with one line
// `FILE:LINE:COLUMN: what is wrong`, pointing at the value, the key or (for a
// key that is missing) the `[[channel]]` header at fault. Beside what
// CheckDefinition refuses, the TOML reader refuses a syntax error, a missing
// required key (name and version in [definition]; caption, bit and bits in
// each [[channel]]), an unknown key anywhere, a value of the wrong type, an
// empty poly list, poly together with scale or offset, a display other than
// "decimals", "switch", "onboard_time" and "states", a state key that is
// neither a whole number nor "*", `states` on a channel whose display is not
// "states" and display "states" without `states`. A number where a decimal
// one is asked (scale, offset, poly) may be written as an integer (`scale =
// 10`). `decimals` is kept with any display and used by "decimals" only.
//
// The sheet (`--to-csv`, `--from-csv`) is text, `;`-separated, one line a
// row, LF or CR LF:
//
//   name;QUORVEL-4 housekeeping
//   version;2018-02-25
//   caption;unit;bit;bits;signed;little_endian;scale;offset;poly;display;decimals;states
//   Battery #0;V;16;12;false;false;0.00337252651687956;0;;decimals;2;
//   Satellite mode;;363;8;false;false;1;0;;states;2;0=SAFE|1=STB|2=LEOP|3=ACT
//
// The first two rows carry the definition's name and version (further empty
// cells on them, as spreadsheets add, are fine), the third is the header as
// shown. poly holds the coefficients c0|c1|c2..., states the `value=text`
// pairs separated by `|` (the "other" text as `*=text`); an empty cell is
// the key's default (scale 1, offset 0, no poly, display "decimals",
// decimals 2, no states). signed and little_endian read true/false in any
// case. A number may have a decimal comma (as a spreadsheet in a German
// locale writes it) as well as a point. A cell holding `;`, `"` or leading or
// trailing blanks is written in double quotes with each `"` doubled, as
// spreadsheets do, and read back so. A state text cannot hold `|` (the sheet
// could not tell it from the next state): writing such a definition as a
// sheet fails with a message naming the channel and state. Within a pair
// only the first `=` separates, so a text may hold `=`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "decode/definition.h"

namespace quorvel {

struct DefinitionRead {
  std::optional<Definition> definition;  // empty when the text has an error
  std::string error;                     // "FILE:LINE:COLUMN: what is wrong"; empty on success
  // The file could not be read at all (missing, not a regular file, too
  // large); error is then "FILE: cannot be read (reason)" and the like.
  bool unreadable = false;

  bool ok() const { return definition.has_value(); }
};

// Reads a definition from TOML text. `file_name` is how messages name it.
DefinitionRead ParseDefinitionToml(std::string_view text, std::string_view file_name);
// Reads the TOML file at `path` (a regular file of at most 4 MiB), named in
// messages as `path` is written.
DefinitionRead ReadDefinitionFile(const std::string& path);

// The definition as canonical TOML: keys in the order of the file format,
// defaults left out, every number in the shortest form that reads back to
// the same double. Read back it gives an equal Definition.
std::string WriteDefinitionToml(const Definition& definition);

// The definition as a sheet (see above), or the reason it cannot be one.
struct DefinitionSheet {
  std::string text;
  std::string error;  // empty on success
};
DefinitionSheet WriteDefinitionSheet(const Definition& definition);
// Reads the sheet file at `path` (as ReadDefinitionFile reads a TOML file).
DefinitionRead ReadDefinitionSheetFile(const std::string& path);
// Reads a sheet; errors as `FILE:LINE:COLUMN: what is wrong`, the column
// that of the cell at fault.
DefinitionRead ParseDefinitionSheet(std::string_view text, std::string_view file_name);

}  // namespace quorvel
