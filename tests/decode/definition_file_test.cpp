// SPDX-License-Identifier: GPL-3.0-or-later
// Definition files: the TOML reader's refusals with their exact
// FILE:LINE:COLUMN lines, the canonical TOML and the spreadsheet sheet read
// back to the same definition, and the sheet's own refusals.
#include "decode/definition_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "decode/definition.h"

namespace quorvel {
namespace {

// Lines 1-4; the first [[channel]] is line 5.
constexpr std::string_view kHead = "[definition]\nname = \"Sister\"\nversion = \"3\"\n\n";

DefinitionRead ReadToml(std::string_view channels) {
  return ParseDefinitionToml(std::string(kHead) + std::string(channels), "def.toml");
}

// One file uses every channel key. The states table lists its keys unsorted, has a "*" fallback
// and has a text holding " = ".
TEST(DefinitionToml, ReadsEveryKey) {
  const DefinitionRead r = ReadToml(R"([[channel]]
caption = "Mode"
unit = "m;s"
bit = 9
bits = 16
signed = true
little_endian = true
poly = [1, 0.5, -2e-3]
display = "states"
decimals = 0
states = { 0 = "SAFE", -1 = "LOW", "*" = "other", 7 = "a = b" }

[[channel]]
caption = "Clock"
bit = 1
bits = 32
display = "onboard_time"

[[channel]]
caption = "Flag"
bit = 1008
bits = 1
display = "switch"
scale = 10
offset = -0.5
)");
  // ASSERT rather than EXPECT, because every line below dereferences r.definition.
  ASSERT_TRUE(r.ok()) << r.error;
  const Definition& d = *r.definition;
  EXPECT_EQ(d.name(), "Sister");
  EXPECT_EQ(d.version(), "3");
  ASSERT_EQ(d.channelCount(), 3);
  ChannelDefinition mode;
  mode.caption = "Mode";
  mode.unit = "m;s";
  mode.first_bit = 9;
  mode.bits = 16;
  mode.is_signed = true;
  mode.little_endian = true;
  mode.poly = {1, 0.5, -2e-3};
  mode.display = ValueDisplay::kStates;
  mode.decimals = 0;
  // The parser stores the states sorted by value (-1, 0, 7) whatever order the file gave.
  mode.states = {{-1, "LOW"}, {0, "SAFE"}, {7, "a = b"}};
  // The "*" entry does not join the states list; it becomes other_state.
  mode.other_state = "other";
  // The whole-struct comparison means that a key the parser dropped, or a field it set away from
  // ChannelDefinition's defaults, fails here.
  EXPECT_EQ(d.channel(0), mode);
  EXPECT_EQ(d.channel(1).display, ValueDisplay::kOnboardTime);
  // The channel with display "onboard_time" becomes the definition's onboard-time channel, found
  // at index 1.
  EXPECT_EQ(d.onboardTimeChannel(), ChannelIndex(1));
  // Bit 1008 with one bit is the packet's last bit. With display "switch", scale and offset are
  // kept as given and no states are required.
  EXPECT_EQ(d.channel(2).scale, 10);
  EXPECT_EQ(d.channel(2).offset, -0.5);
  EXPECT_EQ(d.channel(2).display, ValueDisplay::kSwitch);
}

TEST(DefinitionToml, RefusesWithOneLineSayingWhere) {
  struct Case {
    const char* what;
    std::string channels;  // after the four lines of [definition]
    const char* error;
  };
  const std::string ok = "[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 8\n";  // lines 5-8
  const Case cases[] = {
      {"syntax", "[[channel]]\ncaption = \"A\nbit = 1\n", "def.toml:6:"},
      {"missing caption", "[[channel]]\nbit = 1\nbits = 8\n", "def.toml:5:1: [[channel]] has no caption"},
      {"missing bit", "\n[[channel]]\ncaption = \"A\"\nbits = 8\n", "def.toml:6:1: [[channel]] has no bit"},
      {"missing bits", ok + "\n[[channel]]\ncaption = \"B\"\nbit = 1\n",
       "def.toml:10:1: [[channel]] has no bits"},
      {"unknown key", ok + "colour = \"red\"\n", R"(def.toml:9:1: unknown key "colour" in [[channel]])"},
      {"first unknown key in file order", ok + "zebra = 1\napple = 2\n",
       R"(def.toml:9:1: unknown key "zebra" in [[channel]])"},
      {"unknown top key", ok + "[extra]\n", R"(def.toml:9:2: unknown key "extra" in the file)"},
      {"caption not text", "[[channel]]\ncaption = 5\nbit = 1\nbits = 8\n",
       "def.toml:6:11: caption must be a text in double quotes, not a whole number"},
      {"bits as text", "[[channel]]\ncaption = \"A\"\nbit = 1\nbits = \"8\"\n",
       "def.toml:8:8: bits must be a whole number, not a text"},
      {"bits as decimal", "[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 8.0\n",
       "def.toml:8:8: bits must be a whole number, not a number with decimals"},
      {"signed as number", ok + "signed = 1\n",
       "def.toml:9:10: signed must be true or false, not a whole number"},
      {"scale as text", ok + "scale = \"2\"\n", "def.toml:9:9: scale must be a number, not a text"},
      {"bits 0", "[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 0\n",
       "def.toml:8:8: bits must be 1..32, not 0"},
      {"bits 33", "[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 33\n",
       "def.toml:8:8: bits must be 1..32, not 33"},
      {"bit 0", "[[channel]]\ncaption = \"A\"\nbit = 0\nbits = 8\n",
       "def.toml:7:7: bit must be 1..1008, not 0"},
      {"huge bit", "[[channel]]\ncaption = \"A\"\nbit = 99999999999\nbits = 8\n",
       "def.toml:7:7: bit must be 1..1008, not 99999999999"},
      {"past bit 1008", "[[channel]]\ncaption = \"A\"\nbit = 1001\nbits = 9\n",
       "def.toml:8:8: the field ends at bit 1009, past the packet's 1008 bits"},
      {"little-endian unaligned", ok + "little_endian = true\n",
       "def.toml:9:17: little_endian needs a byte-aligned field of 16, 24 or 32 bits (the field starts at "
       "bit 1 "
       "with 8 bits)"},
      {"decimals 10", ok + "decimals = 10\n", "def.toml:9:12: decimals must be 0..9, not 10"},
      {"unknown display", ok + "display = \"hex\"\n",
       R"(def.toml:9:11: display must be "decimals", "switch", "onboard_time" or "states", not "hex")"},
      {"empty poly", ok + "poly = []\n", "def.toml:9:8: poly must hold at least one coefficient"},
      {"poly of texts", ok + "poly = [\"1\"]\n",
       "def.toml:9:9: a poly coefficient must be a number, not a text"},
      {"poly and scale", ok + "scale = 2\npoly = [0, 1]\n",
       "def.toml:9:1: scale cannot stand beside poly; give one or the other"},
      {"poly and offset", ok + "poly = [0, 1]\noffset = 0\n",
       "def.toml:10:1: offset cannot stand beside poly; give one or the other"},
      {"states without display", ok + "states = { 0 = \"OFF\" }\n",
       R"(def.toml:9:10: states are shown only with display = "states")"},
      {"display states without states", ok + "display = \"states\"\n",
       R"(def.toml:9:11: display "states" needs a states table)"},
      {"empty state text", ok + "display = \"states\"\nstates = { 0 = \"OFF\", 1 = \"\" }\n",
       "def.toml:10:27: the text of state 1 is empty"},
      {"empty * text", ok + "display = \"states\"\nstates = { \"*\" = \"\" }\n",
       R"(def.toml:10:18: the text of state "*" is empty)"},
      {"state key not a number", ok + "display = \"states\"\nstates = { on = \"ON\" }\n",
       R"(def.toml:10:12: state "on" is neither a whole number nor "*")"},
      {"state value twice", ok + "display = \"states\"\nstates = { 1 = \"A\", 01 = \"B\" }\n",
       "def.toml:10:10: state 1 is given twice"},
      {"state text not text", ok + "display = \"states\"\nstates = { 1 = 1 }\n",
       "def.toml:10:16: a state's text must be a text in double quotes, not a whole number"},
      {"states not a table", ok + "display = \"states\"\nstates = [\"A\"]\n",
       R"(def.toml:10:10: states must be a table such as { 0 = "OFF", 1 = "ON" }, not a list)"},
      {"two onboard times",
       ok + "display = \"onboard_time\"\n\n[[channel]]\ncaption = \"B\"\nbit = 1\nbits = 8\ndisplay = "
            "\"onboard_time\"\n",
       "def.toml:15:11: a second onboard-time channel (channel 0 is the onboard time)"},
      {"repeated name",
       ok + "unit = \"V\"\n\n[[channel]]\ncaption = \"A\"\nunit = \"V\"\nbit = 9\nbits = 8\n",
       R"x(def.toml:13:8: its name "A (V)" is channel 0's too)x"},
      {"repeated caption without unit", ok + "\n[[channel]]\ncaption = \"A\"\nbit = 9\nbits = 8\n",
       R"(def.toml:11:11: its name "A" is channel 0's too)"},
      {"empty caption", "[[channel]]\ncaption = \"\"\nbit = 1\nbits = 8\n",
       "def.toml:6:11: the caption is empty"},
      {"line break in caption", "[[channel]]\ncaption = \"A\\nB\"\nbit = 1\nbits = 8\n",
       "def.toml:6:11: the caption holds a line break or control character"},
      {"no channel", "", "def.toml:1:1: the file has no [[channel]] table"},
  };
  // SCOPED_TRACE labels any failure with the case's name, since many cases share similar texts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DefinitionRead r = ReadToml(c.channels);
    EXPECT_FALSE(r.ok());
    // An expected error ending in ':' is only the FILE:LINE: prefix, because the rest of a syntax
    // message comes from the TOML reader, so only the prefix is compared.
    if (std::string_view(c.error).ends_with(':')) {
      EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;  // the syntax message is the TOML reader's
    } else {
      EXPECT_EQ(r.error, c.error);
    }
    // Every refusal, including the TOML reader's own, must fit on one line.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// These cases are faults in the [definition] table or at the top level. A missing name or version
// is reported at 1:1, and a value of the wrong type at the value itself.
TEST(DefinitionToml, RefusesAFaultyDefinitionTable) {
  const std::string channel = "\n[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 8\n";
  struct Case {
    std::string text;
    const char* error;
  };
  // A top-level "channel = 5" is reported as a type error at its value, not as a file with no
  // [[channel]] table.
  const Case cases[] = {
      {channel, "def.toml:1:1: the file has no [definition] table"},
      {"[definition]\nname = \"N\"\n" + channel, "def.toml:1:1: [definition] has no version"},
      {"[definition]\nversion = \"1\"\n" + channel, "def.toml:1:1: [definition] has no name"},
      {"[definition]\nname = \"N\"\nversion = 2018\n" + channel,
       "def.toml:3:11: version must be a text in double quotes, not a whole number"},
      {"[definition]\nname = \"N\"\nversion = \"1\"\nissued = \"x\"\n" + channel,
       R"(def.toml:4:1: unknown key "issued" in [definition])"},
      {"channel = 5\n[definition]\nname = \"N\"\nversion = \"1\"\n",
       "def.toml:1:11: channel must be tables, each [[channel]], not a whole number"},
      {"[definition]\nname = \"N\\n2\"\nversion = \"1\"\n" + channel,
       "def.toml:2:8: name holds a line break or control character"},
      {"definition = 1\n" + channel,
       "def.toml:1:14: definition must be a table, [definition], not a whole number"},
  };
  // The whole text is printed on failure, since these cases have no names.
  for (const Case& c : cases) {
    const DefinitionRead r = ParseDefinitionToml(c.text, "def.toml");
    EXPECT_EQ(r.error, c.error) << c.text;
  }
}

std::string ManyChannels(int count) {
  std::string text(kHead);
  for (int i = 0; i < count; ++i) {
    text += "[[channel]]\ncaption = \"C" + std::to_string(i) + "\"\nbit = 1\nbits = 8\n";
  }
  return text;
}

TEST(DefinitionToml, AThousandChannelsAndNoMore) {
  // Exactly kMaxChannels channels must be read without refusal.
  const DefinitionRead full = ParseDefinitionToml(ManyChannels(kMaxChannels), "def.toml");
  ASSERT_TRUE(full.ok()) << full.error;
  EXPECT_EQ(full.definition->channelCount(), kMaxChannels);
  // The 1001st [[channel]] starts at line 5 + 4 * 1000.
  EXPECT_EQ(ParseDefinitionToml(ManyChannels(kMaxChannels + 1), "def.toml").error,
            "def.toml:4005:1: a definition holds at most 1000 channels, not 1001");
}

// The built-in definition's text must parse into an object equal to BuiltInDefinition().
TEST(DefinitionToml, TheBuiltInTextReadsAsTheBuiltInDefinition) {
  const DefinitionRead r = ParseDefinitionToml(BuiltInDefinitionText(), "quorvel4.toml");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.definition, BuiltInDefinition());
  const ChannelDefinition& battery = r.definition->channel(4);
  EXPECT_EQ(battery.caption, "Battery #0");
  // EXPECT_EQ compares doubles exactly, so the text must hold enough digits to read back as this
  // very double.
  EXPECT_EQ(battery.scale, 0.00337252651687956);
  // TX baudrate's "*" text is read into other_state.
  EXPECT_EQ(r.definition->channel(40).other_state, "9600");
}

// A definition with every feature the files carry, and texts a sheet must
// quote.
Definition EveryFeature() {
  // Between them, the six channels use a signed little-endian word, a polynomial with extreme
  // coefficients, state values beyond 32 bits, quoted texts, the packet's last bit, a subnormal
  // scale and non-ASCII units. Each must come back unchanged through both writers and both
  // readers.
  std::vector<ChannelDefinition> channels(6);
  channels[0].caption = "Mode; \"main\"";
  channels[0].unit = " m/s ";
  channels[0].first_bit = 9;
  channels[0].bits = 16;
  channels[0].is_signed = true;
  channels[0].little_endian = true;
  // 1/3 and 0.1 have no short exact decimal form, so each writer must print enough digits for the
  // reader to get back the same double. The values -2e-300 and 1e20 try extreme exponents.
  channels[0].poly = {1.0 / 3, -2e-300, 0.1, 1e20};
  channels[0].display = ValueDisplay::kStates;
  // A state value of 4294967296 on a 16-bit field is accepted: state values are not limited to the
  // field's range. The texts carry " = " and ';'.
  channels[0].states = {{-5, "minus = five"}, {0, "ZERO;0"}, {4294967296, "big"}};
  // The quotes in the "*" text must be escaped in TOML and doubled in the sheet.
  channels[0].other_state = "\"other\"";
  channels[1].caption = "Clock";
  // A 32-bit field starting at bit 977 ends exactly at bit 1008.
  channels[1].first_bit = 977;
  channels[1].bits = 32;
  channels[1].is_signed = true;
  channels[1].display = ValueDisplay::kOnboardTime;
  channels[2].caption = "Fine";
  channels[2].unit = "°C";
  // A one-bit field at bit 1008, with nine decimals, the most the checks allow.
  channels[2].first_bit = 1008;
  channels[2].bits = 1;
  channels[2].scale = 0.00337252651687956;
  channels[2].offset = -50;
  channels[2].decimals = 9;
  channels[3].caption = "Whole";
  channels[3].bits = 13;
  // A scale this small is subnormal, so its written form must still read back as the same double.
  channels[3].scale = 1e-320;  // subnormal
  // A large offset whose text must read back as the same double.
  channels[3].offset = 123456789012345680000.0;
  channels[3].decimals = 0;
  channels[4].caption = "Switch";
  channels[4].display = ValueDisplay::kSwitch;
  channels[4].decimals = 5;
  // A states display with only a "*" text and no states passes the checks.
  channels[5].caption = "Only other";
  channels[5].display = ValueDisplay::kStates;
  channels[5].other_state = "any";
  // The name and version carry quotes, a semicolon and a backslash, which the TOML writer must
  // escape and the sheet writer must quote.
  return Definition("Sister \"B\"; sheet 2", "2026-12-14 \\ draft", std::move(channels));
}

// Both definitions are written to TOML and read back, and written to a sheet and read back, and
// each result must equal the original.
TEST(DefinitionRoundTrip, TomlAndSheetGiveTheSameDefinition) {
  for (const Definition& definition : {BuiltInDefinition(), EveryFeature()}) {
    const Definition* d = &definition;
    SCOPED_TRACE(d->name());
    // The written TOML is printed on failure so the offending text can be seen.
    const std::string toml = WriteDefinitionToml(*d);
    const DefinitionRead from_toml = ParseDefinitionToml(toml, "written.toml");
    ASSERT_TRUE(from_toml.ok()) << from_toml.error << "\n" << toml;
    EXPECT_EQ(*from_toml.definition, *d) << toml;

    // WriteDefinitionSheet reports a definition it cannot write through `error` rather than by
    // throwing. Both definitions here must be writable.
    const DefinitionSheet sheet = WriteDefinitionSheet(*d);
    ASSERT_EQ(sheet.error, "");
    // The sheet is read with the name "sheet.csv", which would prefix any error.
    const DefinitionRead from_sheet = ParseDefinitionSheet(sheet.text, "sheet.csv");
    ASSERT_TRUE(from_sheet.ok()) << from_sheet.error << "\n" << sheet.text;
    EXPECT_EQ(*from_sheet.definition, *d) << sheet.text;
    // TOML -> sheet -> TOML: the same text.
    EXPECT_EQ(WriteDefinitionToml(*from_sheet.definition), toml);
  }
}

TEST(DefinitionSheet, RowsAsWritten) {
  const DefinitionSheet sheet = WriteDefinitionSheet(BuiltInDefinition());
  ASSERT_EQ(sheet.error, "");
  // Every cell is written even when it holds a default value: the flags, scale, offset, display
  // and decimals. An absent poly and an empty states list leave empty cells.
  const std::string expected_start =
      "name;QUORVEL-4 housekeeping\n"
      "version;2018-02-25\n"
      "caption;unit;bit;bits;signed;little_endian;scale;offset;poly;display;decimals;states\n"
      "Solar array bus;V;1;12;false;false;0.001619779146;0;;decimals;2;\n"
      "Antenna release #0;;13;1;false;false;1;0;;switch;2;\n";
  // Only the start of the sheet is compared in full; later rows are looked up by their text.
  EXPECT_EQ(sheet.text.substr(0, expected_start.size()), expected_start);
  // States are written as value=text joined by '|', with the "*" text last.
  EXPECT_NE(sheet.text.find("\nTX baudrate;bps;165;1;false;false;1;0;;states;2;0=4800|*=9600\n"),
            std::string::npos);
  EXPECT_NE(sheet.text.find("\nOnboard time UTC;s;268;32;true;false;1;0;;onboard_time;2;\n"),
            std::string::npos);
  // Satellite mode's four states appear in ascending order of value.
  EXPECT_NE(sheet.text.find("\nSatellite mode;;363;8;false;false;1;0;;states;2;0=SAFE|1=STB|2=LEOP|3=ACT\n"),
            std::string::npos);
  // Quoted where a cell holds the separator, a quote or blanks at its ends.
  const std::string every = WriteDefinitionSheet(EveryFeature()).text;
  // The caption holding ';' and '"' is wrapped in quotes, with inner quotes doubled. The unit with
  // blanks at its ends is quoted too. Scale and offset are left empty because this channel has a
  // poly.
  EXPECT_NE(every.find("\n\"Mode; \"\"main\"\"\";\" m/s \";9;16;true;true;;;"), std::string::npos) << every;
}

TEST(DefinitionSheet, ReadsWhatSpreadsheetsWrite) {
  // CR LF, a byte-order mark, padding cells on the name rows, an empty row,
  // decimal commas, TRUE in capitals, empty cells for defaults.
  const std::string text =
      "\xEF\xBB\xBFname;Sister;;\r\n"
      "version;3;;\r\n"
      "caption;unit;bit;bits;signed;little_endian;scale;offset;poly;display;decimals;states\r\n"
      "Battery;V;1;12;TRUE;;0,5;-1,25;;;;\r\n"
      ";;;;;;;;;;;\r\n"
      "Curve;;13;8;;;;;1|0,5|2e-3;decimals;0;\r\n";
  // The reader must skip the byte-order mark and the empty row, and accept the padded name and
  // version rows.
  const DefinitionRead r = ParseDefinitionSheet(text, "sheet.csv");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.definition->name(), "Sister");
  EXPECT_EQ(r.definition->version(), "3");
  ASSERT_EQ(r.definition->channelCount(), 2);
  const ChannelDefinition& battery = r.definition->channel(0);
  EXPECT_TRUE(battery.is_signed);
  // Decimal commas are read as decimal points, giving 0.5 and -1.25.
  EXPECT_EQ(battery.scale, 0.5);
  EXPECT_EQ(battery.offset, -1.25);
  // Empty display and decimals cells take the defaults the writer prints for them.
  EXPECT_EQ(battery.display, ValueDisplay::kDecimals);
  EXPECT_EQ(battery.decimals, 2);
  // The poly cell is split at '|', and each coefficient may use a decimal comma or an exponent.
  EXPECT_EQ(r.definition->channel(1).poly, (std::vector<double>{1, 0.5, 2e-3}));
  EXPECT_EQ(r.definition->channel(1).decimals, 0);
}

// Each sheet refusal is one line "s.csv:ROW:COLUMN: message". Columns count bytes from 1 and point
// at the start of the offending cell. For "too few cells" the column is just past the row's last
// character.
TEST(DefinitionSheet, RefusesWithOneLineSayingWhere) {
  const std::string head =
      "name;N\nversion;1\ncaption;unit;bit;bits;signed;little_endian;scale;offset;poly;display;decimals;"
      "states\n";
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // In "bits not a number", "A;;1;" takes five bytes, so the bits cell starts at column 6. In the
  // state cases, the states cell starts at column 21. "repeated name" points at row 6, column 3,
  // the unit cell of the third channel.
  const Case cases[] = {
      {"no name row", "version;1\n", "s.csv:1:1: row 1 must be name;NAME, the definition's name"},
      {"no version row", "name;N\n", "s.csv:2:1: the sheet ends before its version row"},
      {"text beside the version", "name;N\nversion;1;x\n",
       "s.csv:2:1: row 2 must be version;VERSION, its version"},
      {"name not UTF-8", "name;N\xFF\n", "s.csv:1:6: name holds a control character or is not UTF-8"},
      {"caption not UTF-8", head + "A\xFF;;1;8;;;;;;;;\n", "s.csv:4:1: the caption is not UTF-8"},
      {"header misspelt", "name;N\nversion;1\ncaption;units;bit\n",
       "s.csv:3:9: column 2 of the header must be unit"},
      {"no channels", head, "s.csv:4:1: a definition needs at least one channel"},
      {"too few cells", head + "A;;1;8;;;;;;;\n", "s.csv:4:14: the row has 11 cells, not 12"},
      {"too many cells", head + "A;;1;8;;;;;;;;;x\n", "s.csv:4:16: the row has more than 12 cells"},
      {"bit missing", head + "A;;;8;;;;;;;;\n", "s.csv:4:4: bit is missing"},
      {"bits not a number", head + "A;;1;eight;;;;;;;;\n",
       R"(s.csv:4:6: bits must be a whole number, not "eight")"},
      {"bits 40", head + "A;;1;40;;;;;;;;\n", "s.csv:4:6: bits must be 1..32, not 40"},
      {"signed yes", head + "A;;1;8;yes;;;;;;;\n", R"(s.csv:4:8: signed must be true or false, not "yes")"},
      {"scale not a number", head + "A;;1;8;;;1.5x;;;;;\n",
       R"(s.csv:4:10: scale must be a number, not "1.5x")"},
      {"poly coefficient", head + "A;;1;8;;;;;1|x;;;\n", R"(s.csv:4:12: poly must be a number, not "x")"},
      {"poly with scale", head + "A;;1;8;;;2;;1|2;;;\n",
       "s.csv:4:13: poly replaces scale and offset; give one or the other"},
      {"display", head + "A;;1;8;;;;;;hex;;\n",
       R"(s.csv:4:13: display must be "decimals", "switch", "onboard_time" or "states", not "hex")"},
      {"state without =", head + "A;;1;8;;;;;;states;;0=OFF|ON\n",
       R"(s.csv:4:21: the state "ON" is not value=text)"},
      {"state key", head + "A;;1;8;;;;;;states;;x=OFF\n",
       R"(s.csv:4:21: state "x" is neither a whole number nor "*")"},
      {"two *", head + "A;;1;8;;;;;;states;;*=a|*=b\n", R"(s.csv:4:21: state "*" is given twice)"},
      {"state twice", head + "A;;1;8;;;;;;states;;1=a|1=b\n", "s.csv:4:21: state 1 is given twice"},
      {"empty state text", head + "A;;1;8;;;;;;states;;1=\n", "s.csv:4:21: the text of state 1 is empty"},
      {"states without display", head + "A;;1;8;;;;;;;;1=ON\n",
       R"(s.csv:4:15: states are shown only with display = "states")"},
      {"little-endian unaligned", head + "A;;2;16;;true;;;;;;\n",
       "s.csv:4:10: little_endian needs a byte-aligned field of 16, 24 or 32 bits (the field starts at bit 2 "
       "with "
       "16 bits)"},
      {"past bit 1008", head + "A;;1000;16;;;;;;;;\n",
       "s.csv:4:9: the field ends at bit 1015, past the packet's 1008 bits"},
      {"unclosed quote", head + "\"A;;1;8;;;;;;;;\n", "s.csv:4:1: a quoted cell is not closed"},
      {"text after a quote", head + "\"A\"x;;1;8;;;;;;;;\n",
       "s.csv:4:4: text after a quoted cell's closing quote"},
      {"repeated name", head + "A;V;1;8;;;;;;;;\nB;;1;8;;;;;;;;\nA;V;1;8;;;;;;;;\n",
       R"x(s.csv:6:3: its name "A (V)" is channel 0's too)x"},
      {"two onboard times", head + "A;;1;32;;;;;;onboard_time;;\nB;;1;32;;;;;;onboard_time;;\n",
       "s.csv:5:14: a second onboard-time channel (channel 0 is the onboard time)"},
  };
  // Unlike the TOML cases, every message is compared in full, because the sheet reader writes all
  // of them itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DefinitionRead r = ParseDefinitionSheet(c.text, "s.csv");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, c.error);
  }
}

// '|' separates states inside the states cell, so a state text holding it cannot be written. The
// writer gives an empty text and a message naming the channel, its caption and the state.
TEST(DefinitionSheet, AStateTextWithTheSeparatorCannotBeWritten) {
  ChannelDefinition c;
  c.caption = "Mode";
  c.bits = 2;
  c.display = ValueDisplay::kStates;
  c.states = {{0, "A|B"}};
  const DefinitionSheet sheet = WriteDefinitionSheet(Definition("N", "1", {c}));
  // On a refusal no partial sheet is returned.
  EXPECT_EQ(sheet.text, "");
  EXPECT_EQ(sheet.error,
            R"(channel 0 ("Mode"): the text of state 0 holds "|", which the sheet uses between states)");
  // With the states cleared, the channel still has a states display through its "*" text, so this
  // part tests that text alone.
  c.states.clear();
  c.other_state = "x|y";
  EXPECT_EQ(WriteDefinitionSheet(Definition("N", "1", {c})).error,
            R"(channel 0 ("Mode"): the text of state "*" holds "|", which the sheet uses between states)");
}

}  // namespace
}  // namespace quorvel
