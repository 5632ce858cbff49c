// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/definition_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "decode/small_file.h"

namespace quorvel {

namespace {

// Files larger than 4u << 20 bytes (4 MiB) are refused before parsing. ReadWhole's message gives
// the same size.
constexpr std::size_t kMaxDefinitionFileSize = 4u << 20;

// A place in the text, 1-based, as the messages give it.
struct TextPlace {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

TextPlace PlaceOf(const toml::source_region& r) {
  // A 0 line or column from the parser is raised to 1, so every message shows a 1-based place.
  return {std::max(r.begin.line, 1u), std::max(r.begin.column, 1u)};
}

std::string ErrorLine(std::string_view file_name, TextPlace at, std::string_view what) {
  // Builds "file:line:column: message", e.g. "defs.toml:12:3: bits must be 1..32, not 40".
  std::string line(file_name);
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": ";
  // One line, whatever the message holds.
  for (char c : what) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

// The error of a file that does not read, thrown inside the readers and
// turned into DefinitionRead::error at their edge.
struct FileError {
  TextPlace at;
  std::string what;
};

// Names the node's TOML type in the words the messages use, e.g. "a whole number" for an integer.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number with decimals";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date or time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// [[noreturn]] lets TextOf, BoolOf, IntOf and NumberOf end with this call and no return statement.
[[noreturn]] void WrongType(std::string_view key, const toml::node& node, std::string_view wanted) {
  throw FileError{PlaceOf(node.source()),
                  std::string(key) + " must be " + std::string(wanted) + ", not " + TypeName(node)};
}

std::string TextOf(std::string_view key, const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  WrongType(key, node, "a text in double quotes");
}

bool BoolOf(std::string_view key, const toml::node& node) {
  if (const auto* b = node.as_boolean()) return b->get();
  WrongType(key, node, "true or false");
}

int IntOf(std::string_view key, const toml::node& node, std::int64_t low, std::int64_t high) {
  const auto* i = node.as_integer();
  if (!i) WrongType(key, node, "a whole number");
  const std::int64_t v = i->get();
  // The range is checked on the 64-bit value before narrowing, so the cast to int keeps the value
  // as long as the bounds passed fit in int, as every caller's do.
  if (v < low || v > high) {
    throw FileError{PlaceOf(node.source()), std::string(key) + " must be " + std::to_string(low) + ".." +
                                                std::to_string(high) + ", not " + std::to_string(v)};
  }
  return static_cast<int>(v);
}

double NumberOf(std::string_view key, const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return f->get();
  // A whole number is accepted where a number is wanted, so `scale = 2` reads the same as `scale =
  // 2.0`.
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  WrongType(key, node, "a number");
}

// The key of a table that comes first in the file (a toml++ table is sorted
// by name, a message should name the first fault as the reader meets it).
template <typename Pred>
const toml::key* FirstKey(const toml::table& table, Pred pred) {
  const toml::key* first = nullptr;
  // All keys are scanned. Of those `pred` accepts, the one with the lowest line is kept, and on
  // the same line the lowest column; without a match the result is nullptr.
  for (auto&& [key, node] : table) {
    if (!pred(key.str())) continue;
    const auto& a = key.source().begin;
    if (!first || a.line < first->source().begin.line ||
        (a.line == first->source().begin.line && a.column < first->source().begin.column)) {
      first = &key;
    }
  }
  return first;
}

void RefuseUnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                       std::string_view where) {
  // Only the unknown key that comes first in the file is reported, even when there are several.
  const toml::key* unknown = FirstKey(
      table, [&](std::string_view k) { return std::find(known.begin(), known.end(), k) == known.end(); });
  if (unknown) {
    throw FileError{PlaceOf(unknown->source()),
                    "unknown key \"" + std::string(unknown->str()) + "\" in " + std::string(where)};
  }
}

const toml::node& Required(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  // A missing key has no place of its own, so the message points at the table that lacks it.
  if (!node) throw FileError{PlaceOf(table.source()), std::string(where) + " has no " + std::string(key)};
  return *node;
}

struct DisplayName {
  std::string_view name;
  ValueDisplay display;
};
// This single table serves both writing (NameOfDisplay) and reading (DisplayOfName), so the two
// directions always agree.
constexpr std::array<DisplayName, 4> kDisplays{{{"decimals", ValueDisplay::kDecimals},
                                                {"switch", ValueDisplay::kSwitch},
                                                {"onboard_time", ValueDisplay::kOnboardTime},
                                                {"states", ValueDisplay::kStates}}};

std::string_view NameOfDisplay(ValueDisplay d) {
  for (const DisplayName& n : kDisplays) {
    if (n.display == d) return n.name;
  }
  // This is a fallback for a value not in kDisplays.
  return "decimals";
}

std::optional<ValueDisplay> DisplayOfName(std::string_view name) {
  for (const DisplayName& n : kDisplays) {
    if (n.name == name) return n.display;
  }
  return std::nullopt;
}

constexpr std::string_view kDisplayChoices = R"("decimals", "switch", "onboard_time" or "states")";

// A state's value written as a key ("0", "-1"), or nothing when the text is
// not a whole number in decimal digits.
std::optional<std::int64_t> StateValueOf(std::string_view text) {
  std::int64_t v = 0;
  if (text.empty()) return std::nullopt;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // from_chars takes a leading minus but no plus or blanks, and the whole key must be used. "-1"
  // reads, while "+1", "1 " and "0x1" do not. A value past int64 fails with result_out_of_range.
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

// Where each key of one channel lies, for the checks that come after reading.
struct ChannelPlaces {
  TextPlace header;
  std::map<std::string, TextPlace, std::less<>> keys;  // the value's place

  // A key the channel does not hold falls back to the place of its [[channel]] header, e.g. for a
  // problem caused by a default value.
  TextPlace Of(std::string_view key) const {
    const auto it = keys.find(key);
    return it == keys.end() ? header : it->second;
  }
};

ChannelDefinition ReadChannel(const toml::table& table, ChannelPlaces& places) {
  constexpr std::string_view kWhere = "[[channel]]";
  // Unknown keys are refused before anything is read, so a misspelt key is reported ahead of the
  // required key it was meant to be.
  RefuseUnknownKeys(table,
                    {"caption", "unit", "bit", "bits", "signed", "little_endian", "scale", "offset", "poly",
                     "display", "decimals", "states"},
                    kWhere);
  places.header = PlaceOf(table.source());
  // The place of every key's value is recorded before any value is read, so checks made after
  // reading (FindChannelProblem) can point at the faulty value.
  for (auto&& [key, node] : table) places.keys.emplace(std::string(key.str()), PlaceOf(node.source()));

  ChannelDefinition c;
  // caption, bit and bits are required. Every other key keeps ChannelDefinition's default when
  // absent.
  c.caption = TextOf("caption", Required(table, "caption", kWhere));
  c.first_bit = IntOf("bit", Required(table, "bit", kWhere), 1, kPacketBits);
  c.bits = IntOf("bits", Required(table, "bits", kWhere), 1, 32);
  if (const toml::node* n = table.get("unit")) c.unit = TextOf("unit", *n);
  if (const toml::node* n = table.get("signed")) c.is_signed = BoolOf("signed", *n);
  if (const toml::node* n = table.get("little_endian")) c.little_endian = BoolOf("little_endian", *n);
  if (const toml::node* n = table.get("scale")) c.scale = NumberOf("scale", *n);
  if (const toml::node* n = table.get("offset")) c.offset = NumberOf("offset", *n);
  if (const toml::node* n = table.get("poly")) {
    const toml::array* list = n->as_array();
    if (!list) WrongType("poly", *n, "a list of numbers");
    // An empty list would leave poly empty, which means linear calibration, so it is refused
    // instead of being taken silently.
    if (list->empty()) throw FileError{PlaceOf(n->source()), "poly must hold at least one coefficient"};
    for (const toml::node& coefficient : *list) c.poly.push_back(NumberOf("a poly coefficient", coefficient));
    // When both scale and offset stand beside poly, the one written earlier in the file is named.
    const toml::key* other =
        FirstKey(table, [](std::string_view k) { return k == "scale" || k == "offset"; });
    if (other) {
      throw FileError{PlaceOf(other->source()),
                      std::string(other->str()) + " cannot stand beside poly; give one or the other"};
    }
  }
  if (const toml::node* n = table.get("display")) {
    const std::string name = TextOf("display", *n);
    const std::optional<ValueDisplay> display = DisplayOfName(name);
    if (!display) {
      throw FileError{PlaceOf(n->source()),
                      "display must be " + std::string(kDisplayChoices) + ", not \"" + name + "\""};
    }
    c.display = *display;
  }
  if (const toml::node* n = table.get("decimals")) c.decimals = IntOf("decimals", *n, 0, 9);
  if (const toml::node* n = table.get("states")) {
    const toml::table* states = n->as_table();
    if (!states) WrongType("states", *n, R"(a table such as { 0 = "OFF", 1 = "ON" })");
    // The state keys are met in the table's order, not in the order of the file; the sort below
    // restores ascending order of value.
    for (auto&& [key, text_node] : *states) {
      std::string text = TextOf("a state's text", text_node);
      if (text.empty()) {
        throw FileError{PlaceOf(text_node.source()),
                        "the text of state " +
                            (key.str() == "*" ? std::string("\"*\"") : std::string(key.str())) + " is empty"};
      }
      // "*" supplies the text for every value the list lacks; a TOML table cannot give it twice.
      if (key.str() == "*") {
        c.other_state = std::move(text);
      } else if (const std::optional<std::int64_t> value = StateValueOf(key.str())) {
        c.states.push_back({*value, std::move(text)});
      } else {
        throw FileError{PlaceOf(key.source()),
                        "state \"" + std::string(key.str()) + "\" is neither a whole number nor \"*\""};
      }
    }
    std::sort(c.states.begin(), c.states.end(),
              [](const StateText& a, const StateText& b) { return a.value < b.value; });
    // "1" and "01" are two keys to TOML but one value.
    for (std::size_t i = 1; i < c.states.size(); ++i) {
      // After sorting, equal values sit next to each other. The message points at the states table
      // as a whole, since either key could be meant.
      if (c.states[i].value == c.states[i - 1].value) {
        throw FileError{PlaceOf(n->source()),
                        "state " + std::to_string(c.states[i].value) + " is given twice"};
      }
    }
  }
  return c;
}

Definition ReadToml(std::string_view text, std::string_view file_name) {
  toml::table root;
  try {
    // toml::parse throws parse_error on malformed text. The parser's own description and place
    // become a FileError like every other fault.
    root = toml::parse(text, file_name);
  } catch (const toml::parse_error& e) {
    throw FileError{PlaceOf(e.source()), std::string(e.description())};
  }
  RefuseUnknownKeys(root, {"definition", "channel"}, "the file");

  const toml::node* head = root.get("definition");
  // A file without [definition] has no place to point at, so the message uses 1:1.
  if (!head) throw FileError{{1, 1}, "the file has no [definition] table"};
  const toml::table* definition = head->as_table();
  if (!definition) WrongType("definition", *head, "a table, [definition]");
  RefuseUnknownKeys(*definition, {"name", "version"}, "[definition]");
  std::string name = TextOf("name", Required(*definition, "name", "[definition]"));
  std::string version = TextOf("version", Required(*definition, "version", "[definition]"));
  for (const char* key : {"name", "version"}) {
    // key[0] == 'n' picks the name, and anything else picks the version.
    if (!IsDefinitionText(key[0] == 'n' ? name : version)) {
      throw FileError{PlaceOf(definition->get(key)->source()),
                      std::string(key) + " holds a line break or control character"};
    }
  }

  const toml::node* list = root.get("channel");
  if (!list) throw FileError{PlaceOf(definition->source()), "the file has no [[channel]] table"};
  const toml::array* tables = list->as_array();
  // A single [channel] table, or a list of plain values, is refused here. Only an array of
  // [[channel]] tables passes.
  if (!tables || !tables->is_array_of_tables()) WrongType("channel", *list, "tables, each [[channel]]");

  std::vector<ChannelDefinition> channels;
  std::vector<ChannelPlaces> places;
  for (const toml::node& node : *tables) {
    // is_array_of_tables held above, so every element is a table.
    const toml::table& table = *node.as_table();
    // The check fires when the list holds one table more than kMaxChannels, before that table is
    // read; the message gives the whole list's size.
    if (channels.size() == static_cast<std::size_t>(kMaxChannels)) {
      throw FileError{PlaceOf(table.source()), "a definition holds at most " + std::to_string(kMaxChannels) +
                                                   " channels, not " + std::to_string(tables->size())};
    }
    places.emplace_back();
    channels.push_back(ReadChannel(table, places.back()));
    // Each channel is checked as soon as it is read, so the first faulty channel in file order is
    // reported, at the place of the key that holds the fault.
    if (std::optional<DefinitionProblem> p = FindChannelProblem(channels.back())) {
      throw FileError{places.back().Of(p->key), p->message};
    }
  }
  if (std::optional<DefinitionProblem> p = FindDefinitionProblem(channels)) {
    // A problem of the whole definition (channel -1) points at the channel list. Otherwise it
    // points at the faulty key of the named channel, e.g. the unit of a second "Battery #0 (V)".
    if (p->channel < 0) throw FileError{PlaceOf(list->source()), p->message};
    throw FileError{places[static_cast<std::size_t>(p->channel)].Of(p->key), p->message};
  }
  // The constructor runs CheckDefinition again, over the same channels that just passed
  // FindDefinitionProblem.
  return Definition(std::move(name), std::move(version), std::move(channels));
}

// ---- writing ---------------------------------------------------------------

// A TOML basic string: quoted, with `"`, `\` and control characters escaped.
void AppendTomlString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double. A whole number of
// 16 digits or more is written with an exponent, which TOML reads as a
// float: without one it would be a TOML integer, and might not fit in one.
void AppendShortestNumber(std::string& out, double v) {
  char buf[64];
  // Without a format, to_chars writes the shortest text that reads back as the same double,
  // choosing fixed or scientific form, whichever is shorter.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view plain(buf, static_cast<std::size_t>(r.ptr - buf));
  // Example: 1234567890123456.0 comes out as "1234567890123456" with neither point nor exponent,
  // and is rewritten as "1.234567890123456e+15". 1234.0 stays "1234", a TOML integer that NumberOf
  // also reads as a number.
  if (plain.find_first_of(".e") == std::string_view::npos && std::fabs(v) >= 1e15) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  }
  out.append(buf, r.ptr);
}

// ---- the sheet -------------------------------------------------------------

constexpr std::array<std::string_view, 12> kSheetColumns{"caption", "unit",          "bit",      "bits",
                                                         "signed",  "little_endian", "scale",    "offset",
                                                         "poly",    "display",       "decimals", "states"};

// One cell as the sheet writes it: in double quotes, each `"` doubled, when
// it holds the separator, a quote or blanks at an end.
void AppendCell(std::string& out, std::string_view cell) {
  // Example: the caption a;b is written "a;b" in quotes, and say "hi" becomes "say ""hi""". Line
  // breaks never need quoting, as a checked definition holds none.
  const bool quote = cell.find_first_of(";\"") != std::string_view::npos ||
                     (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
  if (!quote) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string ShortestNumber(double v) {
  std::string s;
  AppendShortestNumber(s, v);
  return s;
}

struct Cell {
  std::string text;
  std::uint32_t column = 1;  // where the cell starts in its line, 1-based
};

// The cells of one line, quotes undone.
std::vector<Cell> SplitCells(std::string_view line, std::uint32_t line_number) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  while (true) {
    Cell cell;
    // The column is where the cell starts, including its opening quote, so messages point at the
    // cell's first character.
    cell.column = static_cast<std::uint32_t>(i + 1);
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) throw FileError{{line_number, cell.column}, "a quoted cell is not closed"};
        if (line[i] == '"') {
          // A doubled quote inside a quoted cell stands for one quote. A single quote closes the
          // cell.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell.text += line[i++];
      }
      // After a closing quote, only the separator or the end of the line may follow.
      if (i < line.size() && line[i] != ';') {
        throw FileError{{line_number, static_cast<std::uint32_t>(i + 1)},
                        "text after a quoted cell's closing quote"};
      }
    } else {
      // An unquoted cell runs up to the next ';' or the line's end, and any quote inside it is
      // kept as written.
      const std::size_t end = std::min(line.find(';', i), line.size());
      cell.text.assign(line.substr(i, end - i));
      i = end;
    }
    cells.push_back(std::move(cell));
    if (i >= line.size()) break;
    ++i;  // the ';'
  }
  return cells;
}

bool AllEmpty(const std::vector<Cell>& cells, std::size_t from) {
  // `from` is clamped to the cell count, so a row shorter than `from` counts as all empty.
  return std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(std::min(from, cells.size())), cells.end(),
                     [](const Cell& c) { return c.text.empty(); });
}

std::string Lowered(std::string_view text) {
  std::string s(text);
  // Only ASCII A..Z are lowered, so "TRUE" and "True" read as "true" whatever the locale.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

struct SheetRow {
  // SheetRow holds a reference to the cells, so it must not outlive the vector it was made from.
  std::uint32_t line;
  const std::vector<Cell>& cells;

  TextPlace At(std::size_t column) const { return {line, cells[column].column}; }
  const std::string& Text(std::size_t column) const { return cells[column].text; }

  [[noreturn]] void Fail(std::size_t column, std::string what) const {
    throw FileError{At(column), std::move(what)};
  }

  std::int64_t Integer(std::size_t column, std::string_view text) const {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // An empty text is refused explicitly, since from_chars on it fails with a generic error.
    if (text.empty() || r.ec != std::errc() || r.ptr != end) {
      Fail(column,
           std::string(kSheetColumns[column]) + " must be a whole number, not \"" + std::string(text) + "\"");
    }
    return v;
  }
  int SmallInteger(std::size_t column, std::int64_t low, std::int64_t high) const {
    const std::int64_t v = Integer(column, Text(column));
    if (v < low || v > high) {
      Fail(column, std::string(kSheetColumns[column]) + " must be " + std::to_string(low) + ".." +
                       std::to_string(high) + ", not " + std::to_string(v));
    }
    return static_cast<int>(v);
  }
  double Number(std::size_t column, std::string_view text) const {
    // A decimal comma reads as a point: a spreadsheet in a German locale
    // writes "0,5".
    std::string s(text);
    // A comma is taken as the decimal point only when the text has no point. "0,5" reads as 0.5,
    // while "1.000,5" is left alone and refused because from_chars stops at the comma.
    if (s.find('.') == std::string::npos) std::replace(s.begin(), s.end(), ',', '.');
    double v = 0;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != end) {
      Fail(column,
           std::string(kSheetColumns[column]) + " must be a number, not \"" + std::string(text) + "\"");
    }
    return v;
  }
  bool Bool(std::size_t column) const {
    const std::string s = Lowered(Text(column));
    // An empty cell reads as false, so signed and little_endian may be left blank.
    if (s.empty() || s == "false") return false;
    if (s == "true") return true;
    Fail(column, std::string(kSheetColumns[column]) + " must be true or false, not \"" + Text(column) + "\"");
  }
};

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  // Empty text gives one empty part, and "a|b|" gives "a", "b" and "".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

ChannelDefinition ReadSheetRow(const SheetRow& row) {
  // The enumerators follow the order of kSheetColumns, so each one is also the index of its
  // column's name there.
  enum Column : std::size_t {
    kCaption,
    kUnit,
    kBit,
    kBits,
    kSigned,
    kLittleEndian,
    kScale,
    kOffset,
    kPoly,
    kDisplay,
    kDecimals,
    kStates
  };
  ChannelDefinition c;
  c.caption = row.Text(kCaption);
  c.unit = row.Text(kUnit);
  // bit and bits are the sheet's only required cells; every other empty cell keeps
  // ChannelDefinition's default.
  if (row.Text(kBit).empty()) row.Fail(kBit, "bit is missing");
  c.first_bit = row.SmallInteger(kBit, 1, kPacketBits);
  if (row.Text(kBits).empty()) row.Fail(kBits, "bits is missing");
  c.bits = row.SmallInteger(kBits, 1, 32);
  c.is_signed = row.Bool(kSigned);
  c.little_endian = row.Bool(kLittleEndian);
  if (!row.Text(kScale).empty()) c.scale = row.Number(kScale, row.Text(kScale));
  if (!row.Text(kOffset).empty()) c.offset = row.Number(kOffset, row.Text(kOffset));
  if (!row.Text(kPoly).empty()) {
    // Example: the cell "1|0,5" gives poly [1, 0.5].
    for (std::string_view coefficient : SplitAt(row.Text(kPoly), '|'))
      c.poly.push_back(row.Number(kPoly, coefficient));
  }
  if (!row.Text(kDisplay).empty()) {
    const std::optional<ValueDisplay> display = DisplayOfName(row.Text(kDisplay));
    if (!display)
      row.Fail(kDisplay,
               "display must be " + std::string(kDisplayChoices) + ", not \"" + row.Text(kDisplay) + "\"");
    c.display = *display;
  }
  if (!row.Text(kDecimals).empty()) c.decimals = row.SmallInteger(kDecimals, 0, 9);
  if (!row.Text(kStates).empty()) {
    for (std::string_view pair : SplitAt(row.Text(kStates), '|')) {
      // The pair is split at its first '=', so a state's text may itself hold '='.
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        row.Fail(kStates, "the state \"" + std::string(pair) + "\" is not value=text");
      }
      const std::string_view key = pair.substr(0, eq);
      std::string text(pair.substr(eq + 1));
      if (key == "*") {
        // Unlike the TOML reader, where a table cannot repeat a key, the sheet refuses a second
        // "*" here.
        if (c.other_state) row.Fail(kStates, "state \"*\" is given twice");
        c.other_state = std::move(text);
      } else if (const std::optional<std::int64_t> value = StateValueOf(key)) {
        // An empty text or a repeated value is not refused here; FindChannelProblem reports both
        // once the row is read.
        c.states.push_back({*value, std::move(text)});
      } else {
        row.Fail(kStates, "state \"" + std::string(key) + "\" is neither a whole number nor \"*\"");
      }
    }
    // stable_sort keeps repeated values in their written order, and FindChannelProblem reports
    // them as "given twice".
    std::stable_sort(c.states.begin(), c.states.end(),
                     [](const StateText& a, const StateText& b) { return a.value < b.value; });
  }
  return c;
}

// A key that names no column, such as the empty key of a count problem, maps to column 0, the
// caption.
std::size_t SheetColumnOf(std::string_view key) {
  for (std::size_t i = 0; i < kSheetColumns.size(); ++i) {
    if (kSheetColumns[i] == key) return i;
  }
  return 0;
}

Definition ReadSheet(std::string_view text) {
  // A byte-order mark, as some spreadsheets write it, is no part of the name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines = SplitAt(text, '\n');
  for (std::string_view& line : lines) {
    // CR LF line ends are accepted as well as LF alone.
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  // A final line break would leave an empty last line, which is dropped so it is not read as a
  // row.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();

  auto named_row = [&](std::uint32_t n, std::string_view key) {
    if (lines.size() < n) throw FileError{{n, 1}, "the sheet ends before its " + std::string(key) + " row"};
    const std::vector<Cell> cells = SplitCells(lines[n - 1], n);
    // cells[0] always exists, since SplitCells returns at least one cell. The row must be
    // key;VALUE, and any further cells must be empty.
    if (cells[0].text != key || cells.size() < 2 || !AllEmpty(cells, 2)) {
      throw FileError{{n, 1},
                      "row " + std::to_string(n) + " must be " + std::string(key) + ";" +
                          (key == "name" ? "NAME, the definition's name" : "VERSION, its version")};
    }
    if (!IsDefinitionText(cells[1].text)) {
      throw FileError{{n, cells[1].column}, std::string(key) + " holds a control character or is not UTF-8"};
    }
    return cells[1].text;
  };
  std::string name = named_row(1, "name");
  std::string version = named_row(2, "version");

  if (lines.size() < 3) throw FileError{{3, 1}, "the sheet ends before its header row"};
  {
    const std::vector<Cell> header = SplitCells(lines[2], 3);
    for (std::size_t i = 0; i < kSheetColumns.size(); ++i) {
      if (i >= header.size() || header[i].text != kSheetColumns[i]) {
        throw FileError{
            {3, i < header.size() ? header[i].column : static_cast<std::uint32_t>(lines[2].size() + 1)},
            "column " + std::to_string(i + 1) + " of the header must be " + std::string(kSheetColumns[i])};
      }
    }
    // Cells past the 12th are allowed only when empty, as spreadsheets pad rows with separators.
    if (!AllEmpty(header, kSheetColumns.size())) {
      throw FileError{{3, header[kSheetColumns.size()].column}, "the header has more than 12 columns"};
    }
  }

  std::vector<ChannelDefinition> channels;
  std::vector<std::uint32_t> row_lines;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(i + 1);
    std::vector<Cell> cells = SplitCells(lines[i], n);
    // A row of empty cells, such as ";;;;;", is skipped and is not a channel.
    if (AllEmpty(cells, 0)) continue;  // an empty row, as spreadsheets leave them
    // A short row is reported at the end of its line, where the missing cells would be.
    if (cells.size() < kSheetColumns.size()) {
      throw FileError{{n, static_cast<std::uint32_t>(lines[i].size() + 1)},
                      "the row has " + std::to_string(cells.size()) + " cells, not 12"};
    }
    if (!AllEmpty(cells, kSheetColumns.size())) {
      throw FileError{{n, cells[kSheetColumns.size()].column}, "the row has more than 12 cells"};
    }
    if (channels.size() == static_cast<std::size_t>(kMaxChannels)) {
      throw FileError{{n, 1}, "a definition holds at most " + std::to_string(kMaxChannels) + " channels"};
    }
    const SheetRow row{n, cells};
    channels.push_back(ReadSheetRow(row));
    if (std::optional<DefinitionProblem> p = FindChannelProblem(channels.back())) {
      // The place is this row's line at the column of the key FindChannelProblem blamed.
      throw FileError{row.At(SheetColumnOf(p->key)), p->message};
    }
    // row_lines and rows grow in step with channels, so index k of each belongs to channel k even
    // when empty rows were skipped.
    row_lines.push_back(n);
    rows.push_back(std::move(cells));
  }
  if (std::optional<DefinitionProblem> p = FindDefinitionProblem(channels)) {
    // With channel -1, the sheet holds no channel rows, since a sheet that is too long is refused
    // above. The place is the line after the last.
    if (p->channel < 0) throw FileError{{static_cast<std::uint32_t>(lines.size() + 1), 1}, p->message};
    const auto k = static_cast<std::size_t>(p->channel);
    throw FileError{{row_lines[k], rows[k][SheetColumnOf(p->key)].column}, p->message};
  }
  return Definition(std::move(name), std::move(version), std::move(channels));
}

}  // namespace

// Only a FileError becomes an error line in the result; any other exception leaves the function.
DefinitionRead ParseDefinitionToml(std::string_view text, std::string_view file_name) {
  DefinitionRead result;
  try {
    result.definition.emplace(ReadToml(text, file_name));
  } catch (const FileError& e) {
    result.error = ErrorLine(file_name, e.at, e.what);
  }
  return result;
}

namespace {

// The text of the file at `path`, or a DefinitionRead with the reason it
// cannot be read.
std::optional<std::string> ReadWhole(const std::string& path, DefinitionRead& failure) {
  const SmallFileRead file = ReadSmallFile(path, kMaxDefinitionFileSize);
  switch (file.problem) {
    case SmallFileRead::Problem::kNone:
      return file.text;
    case SmallFileRead::Problem::kNotRegular:
      failure.error = path + ": is " + file.what + ", not a definition file";
      break;
    case SmallFileRead::Problem::kTooLarge:
      failure.error = path + ": is larger than 4 MiB, too large for a definition file";
      break;
    case SmallFileRead::Problem::kMissing:
    case SmallFileRead::Problem::kUnreadable:
      failure.error = path + ": cannot be read (" + file.what + ")";
      break;
  }
  // Every failure to read the file sets `unreadable`, which tells it apart from a text that does
  // not parse.
  failure.unreadable = true;
  return std::nullopt;
}

}  // namespace

DefinitionRead ReadDefinitionFile(const std::string& path) {
  DefinitionRead failure;
  const std::optional<std::string> text = ReadWhole(path, failure);
  // The path doubles as the file name in parse messages.
  return text ? ParseDefinitionToml(*text, path) : failure;
}

DefinitionRead ReadDefinitionSheetFile(const std::string& path) {
  DefinitionRead failure;
  const std::optional<std::string> text = ReadWhole(path, failure);
  return text ? ParseDefinitionSheet(*text, path) : failure;
}

std::string WriteDefinitionToml(const Definition& definition) {
  // The [definition] table is written first, then one [[channel]] table per channel in channel
  // order, matching what ReadToml expects.
  std::string out = "[definition]\nname = ";
  AppendTomlString(out, definition.name());
  out += "\nversion = ";
  AppendTomlString(out, definition.version());
  out += '\n';
  for (const ChannelDefinition& c : definition.channels()) {
    out += "\n[[channel]]\ncaption = ";
    AppendTomlString(out, c.caption);
    out += '\n';
    // An empty unit is left out and reads back as the default, which is empty.
    if (!c.unit.empty()) {
      out += "unit = ";
      AppendTomlString(out, c.unit);
      out += '\n';
    }
    out += "bit = " + std::to_string(c.first_bit) + "\nbits = " + std::to_string(c.bits) + '\n';
    if (c.is_signed) out += "signed = true\n";
    if (c.little_endian) out += "little_endian = true\n";
    // A scale of 1 is left out, since reading then restores the default 1.
    if (c.scale != 1 || std::signbit(c.scale)) {
      out += "scale = ";
      AppendShortestNumber(out, c.scale);
      out += '\n';
    }
    // -0.0 compares equal to 0, so signbit makes sure a negative zero offset is still written.
    if (c.offset != 0 || std::signbit(c.offset)) {
      out += "offset = ";
      AppendShortestNumber(out, c.offset);
      out += '\n';
    }
    if (!c.poly.empty()) {
      out += "poly = [";
      for (std::size_t i = 0; i < c.poly.size(); ++i) {
        if (i > 0) out += ", ";
        AppendShortestNumber(out, c.poly[i]);
      }
      out += "]\n";
    }
    // kDecimals is the default display and decimals 2 the default count, so both are left out when
    // they hold these values.
    if (c.display != ValueDisplay::kDecimals) {
      out += "display = \"";
      out += NameOfDisplay(c.display);
      out += "\"\n";
    }
    if (c.decimals != 2) out += "decimals = " + std::to_string(c.decimals) + '\n';
    if (!c.states.empty() || c.other_state) {
      out += "states = { ";
      bool first = true;
      for (const StateText& s : c.states) {
        if (!first) out += ", ";
        first = false;
        // A negative value is no bare key; quoted, every value reads the same.
        out += s.value < 0 ? "\"" + std::to_string(s.value) + "\"" : std::to_string(s.value);
        out += " = ";
        AppendTomlString(out, s.text);
      }
      if (c.other_state) {
        if (!first) out += ", ";
        // "*" is no bare TOML key, so it is written quoted.
        out += "\"*\" = ";
        AppendTomlString(out, *c.other_state);
      }
      out += " }\n";
    }
  }
  return out;
}

// A state text holding '|' cannot be written, as '|' separates the states in a cell. Then the text
// is cleared and `error` names the channel and state.
DefinitionSheet WriteDefinitionSheet(const Definition& definition) {
  DefinitionSheet sheet;
  std::string& out = sheet.text;
  out += "name;";
  AppendCell(out, definition.name());
  out += "\nversion;";
  AppendCell(out, definition.version());
  out += '\n';
  for (std::size_t i = 0; i < kSheetColumns.size(); ++i) {
    if (i > 0) out += ';';
    out += kSheetColumns[i];
  }
  out += '\n';
  for (ChannelIndex k : definition.Channels()) {
    const ChannelDefinition& c = definition.channel(k);
    std::string states;
    for (const StateText& s : c.states) {
      if (s.text.find('|') != std::string::npos) {
        sheet.error = "channel " + std::to_string(k.number()) + " (\"" + c.caption +
                      "\"): the text of state " + std::to_string(s.value) +
                      " holds \"|\", which the sheet uses between states";
        sheet.text.clear();
        return sheet;
      }
      if (!states.empty()) states += '|';
      // Example: states 0=OFF and 1=ON with "*" = "?" give the cell "0=OFF|1=ON|*=?".
      states += std::to_string(s.value) + '=' + s.text;
    }
    if (c.other_state) {
      if (c.other_state->find('|') != std::string::npos) {
        sheet.error = "channel " + std::to_string(k.number()) + " (\"" + c.caption +
                      "\"): the text of state \"*\" holds \"|\", which the sheet uses between states";
        sheet.text.clear();
        return sheet;
      }
      if (!states.empty()) states += '|';
      states += "*=" + *c.other_state;
    }
    std::string poly;
    for (double coefficient : c.poly) {
      if (!poly.empty()) poly += '|';
      AppendShortestNumber(poly, coefficient);
    }
    // With a poly, the scale and offset cells are left empty, so reading them back keeps the
    // defaults 1 and 0 that FindChannelProblem requires beside poly.
    const bool linear = c.poly.empty();
    // The cells are in kSheetColumns order, the order ReadSheetRow's Column enum reads them in.
    const std::string cells[] = {c.caption,
                                 c.unit,
                                 std::to_string(c.first_bit),
                                 std::to_string(c.bits),
                                 c.is_signed ? "true" : "false",
                                 c.little_endian ? "true" : "false",
                                 linear ? ShortestNumber(c.scale) : "",
                                 linear ? ShortestNumber(c.offset) : "",
                                 poly,
                                 std::string(NameOfDisplay(c.display)),
                                 std::to_string(c.decimals),
                                 states};
    for (std::size_t i = 0; i < std::size(cells); ++i) {
      if (i > 0) out += ';';
      // Each cell is quoted only when it holds ';', '"' or a blank at an end, so most rows are
      // written bare.
      AppendCell(out, cells[i]);
    }
    out += '\n';
  }
  return sheet;
}

// file_name serves only the messages; ReadSheet works on the text alone.
DefinitionRead ParseDefinitionSheet(std::string_view text, std::string_view file_name) {
  DefinitionRead result;
  try {
    result.definition.emplace(ReadSheet(text));
  } catch (const FileError& e) {
    result.error = ErrorLine(file_name, e.at, e.what);
  }
  return result;
}

}  // namespace quorvel
