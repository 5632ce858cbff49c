// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/special_files.h"
#include "tests/temp_files.h"

namespace quorvel {
namespace {

// Each empty optional means the parse left that setting unset; every field is compared below, so a
// case that names nothing asserts that nothing was set.
struct Expected {
  std::optional<std::string> image_directory;
  std::optional<std::string> tcp_server;
  std::optional<int> tcp_port;
  std::optional<bool> screenshot_button;
  std::optional<std::string> link_text;
};

// One table row: a name that SCOPED_TRACE shows on failure, the conf.ini text, and the result; the
// brace lists follow Expected's field order: image directory, server, port, screenshot button,
// link text.
struct Case {
  const char* name;
  std::string text;
  Expected expected;
};

TEST(ParseConfiguration, Settings) {
  const Case cases[] = {
      {"empty file changes nothing", "", {}},
      {"comments and lines without '=' are skipped", "# TCP_PORT=9000\r\nTCP_PORT 9000\r\n\r\n", {}},
      {"lower-case key, blanks around '=', value upper-cased",
       "tcp_server = myhost\r\n",
       {{}, "MYHOST", {}, {}, "[MYHOST:8100]"}},
      {"server then port",
       "TCP_SERVER=myhost\r\nTCP_PORT=8001\r\n",
       {{}, "MYHOST", 8001, {}, "[MYHOST:8001]"}},
      {"port then server",
       "TCP_PORT=8001\r\nTCP_SERVER=myhost\r\n",
       {{}, "MYHOST", 8001, {}, "[MYHOST:8001]"}},
      {"port alone", "Tcp_Port=8001", {{}, {}, 8001, {}, "[127.0.0.1:8001]"}},
      {"the last of two ports wins", "TCP_PORT=8001\r\nTCP_PORT=8002\r\n", {{}, {}, 8002, {}, "[127.0.0.1:8002]"}},
      {"highest port", "TCP_PORT=65535", {{}, {}, 65535, {}, "[127.0.0.1:65535]"}},
      {"port 0 is refused: the text shows the port in use", "TCP_PORT=0", {{}, {}, {}, {}, "[127.0.0.1:8100]"}},
      {"port 65536 is refused", "TCP_PORT=65536", {{}, {}, {}, {}, "[127.0.0.1:8100]"}},
      {"negative port is refused", "TCP_PORT=-1", {{}, {}, {}, {}, "[127.0.0.1:8100]"}},
      {"a port that is no number is refused", "TCP_PORT=80a", {{}, {}, {}, {}, "[127.0.0.1:8100]"}},
      {"a refused port keeps the one before", "TCP_PORT=8001\nTCP_PORT=x", {{}, {}, 8001, {}, "[127.0.0.1:8001]"}},
      {"SCREENSHOT=yes shows the button", "screenshot=yes", {{}, {}, {}, true, {}}},
      {"SCREENSHOT=NO hides it", "SCREENSHOT=NO", {{}, {}, {}, false, {}}},
      {"an empty SCREENSHOT hides it", "SCREENSHOT=", {{}, {}, {}, false, {}}},
      {"IMAGE_PATH keeps its letter case", "image_path = /Data/Shots/", {"/Data/Shots/", {}, {}, {}, {}}},
      {"IMAGE_PATH gets a trailing separator", "IMAGE_PATH=/Data/Shots", {"/Data/Shots/", {}, {}, {}, {}}},
      {"a backslash counts as a separator", "IMAGE_PATH=c:\\shots\\", {"c:\\shots\\", {}, {}, {}, {}}},
      {"IMAGE_PATH may hold '='", "IMAGE_PATH=/a=b/c", {"/a=b/c/", {}, {}, {}, {}}},
      {"an empty IMAGE_PATH is not taken", "IMAGE_PATH=", {}},
      {"a blank before '#' makes no comment; its key matches nothing", " #TCP_PORT=9000", {}},
      {"an empty key is ignored", "=8000\r\n = 8000", {}},
      {"unknown keys are ignored", "TCP_HOST=x\r\nPORT=1", {}},
      {"lone LF ends a line", "TCP_SERVER=a\nTCP_PORT=1\nSCREENSHOT=no", {{}, "A", 1, false, "[A:1]"}},
      {"lone CR ends a line", "TCP_SERVER=a\rTCP_PORT=1\r", {{}, "A", 1, {}, "[A:1]"}},
      {"blanks inside the value stay", "TCP_SERVER=  my host  ", {{}, "MY HOST", {}, {}, "[MY HOST:8100]"}},
      // Keys and values are trimmed of spaces only: a tab stays part of them.
      {"a tab after the key makes another key", "TCP_PORT\t= 8001", {}},
      {"a tab around the value stays in it",
       "TCP_SERVER = \tmyhost\t ",
       {{}, "\tMYHOST\t", {}, {}, "[\tMYHOST\t:8100]"}},
  };
  // SCOPED_TRACE tags every failed EXPECT in this pass with the case's name, so one failing row
  // does not hide behind the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The '/' is the separator appended to IMAGE_PATH when it ends in neither '/' nor '\\', as the
    // "gets a trailing separator" and backslash rows show.
    const Configuration config = ParseConfiguration(c.text, '/');
    EXPECT_EQ(config.image_directory, c.expected.image_directory);
    EXPECT_EQ(config.tcp_server, c.expected.tcp_server);
    EXPECT_EQ(config.tcp_port, c.expected.tcp_port);
    EXPECT_EQ(config.screenshot_button, c.expected.screenshot_button);
    EXPECT_EQ(config.link_text, c.expected.link_text);
  }
}

// Unlike TCP_SERVER, these values keep their letter case and leading zeros ("043017" stays as
// written); only the outer blanks are trimmed, and an empty value leaves the setting unset.
TEST(ParseConfiguration, SatnogsKeysAreKeptAsWritten) {
  const Configuration c = ParseConfiguration(
      "sids_url = https://db.satnogs.org/api/telemetry/\r\nNORAD_ID = 043017\r\nCallsign = dl1abc/p\r\n"
      "LATITUDE = -12.5\r\nLONGITUDE=  0.25 \r\n");
  EXPECT_EQ(c.sids_url, "https://db.satnogs.org/api/telemetry/");
  EXPECT_EQ(c.norad_id, "043017");
  EXPECT_EQ(c.callsign, "dl1abc/p");
  EXPECT_EQ(c.latitude, "-12.5");
  EXPECT_EQ(c.longitude, "0.25");
  EXPECT_EQ(ParseConfiguration("SIDS_URL =\r\nCALLSIGN=\r\n").sids_url, std::nullopt);
}

// The URL keeps its '=' and '&' characters whole, because only the first '=' on a line splits the
// key from the value.
TEST(ParseConfiguration, InfluxUrlAndStationAreKeptAsWritten) {
  const Configuration c = ParseConfiguration(
      "influx_url = http://127.0.0.1:8086/write?db=Quorvel&rp=Pass\r\nSTATION = Delft Roof\r\nTCP_PORT=8001\r\n");
  EXPECT_EQ(c.influx_url, "http://127.0.0.1:8086/write?db=Quorvel&rp=Pass");
  EXPECT_EQ(c.station, "Delft Roof");
  EXPECT_EQ(c.tcp_port, 8001);
  const Configuration none = ParseConfiguration("INFLUX_URL =\r\nSTATION=\r\n");
  EXPECT_EQ(none.influx_url, std::nullopt) << "an empty value sends nowhere";
  EXPECT_EQ(none.station, std::nullopt);
}

// CAPTURE reads YES or NO in any letter case. RECONNECT accepts 0 where CONNECT_TIMEOUT refuses
// it, and any refused value leaves its optional empty rather than set to a default.
TEST(ParseConfiguration, SecondWaveKeysKeepTheirValuesAsWritten) {
  const Configuration c = ParseConfiguration(
      "capture = no\nCAPTURE_PATH = /Data/Pass Captures\nReconnect = 5\nCONNECT_TIMEOUT=3\n", '/');
  EXPECT_EQ(c.capture, false);
  EXPECT_EQ(c.capture_path, "/Data/Pass Captures");
  EXPECT_EQ(c.reconnect_seconds, 5);
  EXPECT_EQ(c.connect_timeout_seconds, 3);
  EXPECT_FALSE(c.link_text) << "no link key, no link text";
  const Configuration refused =
      ParseConfiguration("CAPTURE=maybe\nRECONNECT=-1\nCONNECT_TIMEOUT=0\nCAPTURE_PATH=\n", '/');
  EXPECT_FALSE(refused.capture);
  EXPECT_FALSE(refused.reconnect_seconds);
  EXPECT_FALSE(refused.connect_timeout_seconds);
  EXPECT_FALSE(refused.capture_path);
  EXPECT_EQ(ParseConfiguration("CAPTURE=Yes\nRECONNECT=0", '/').capture, true);
  EXPECT_EQ(ParseConfiguration("RECONNECT=0", '/').reconnect_seconds, 0);
}

// Each refused value adds one message to config.refused, in the order of the lines. An empty value
// is dropped without a message: the fifth case's "ALARM_PERSISTENCE=" and "ALARM_NOTIFY=" add
// nothing. "007" reads as 7.
TEST(ParseConfiguration, AlarmKeysTakeTheirRangeAndSayWhatTheyRefuse) {
  struct AlarmCase {
    const char* text;
    std::optional<int> persistence;
    std::optional<bool> notify;
    std::vector<std::string> refused;
  };
  // The cases are ordered from no text, through both ends of the 1..100 range, to the refusals.
  const AlarmCase cases[] = {
      {"", std::nullopt, std::nullopt, {}},
      {"alarm_persistence = 1\nAlarm_Notify = no", 1, false, {}},
      {"ALARM_PERSISTENCE=100\nALARM_NOTIFY=Yes", 100, true, {}},
      {"ALARM_PERSISTENCE=007", 7, std::nullopt, {}},
      {"ALARM_PERSISTENCE=0",
       std::nullopt,
       std::nullopt,
       {"ALARM_PERSISTENCE = 0 not used: give a whole number from 1 to 100"}},
      {"ALARM_PERSISTENCE=101\r\nALARM_PERSISTENCE=-3\nALARM_PERSISTENCE=2.5\nALARM_PERSISTENCE=\nALARM_NOTIFY=",
       std::nullopt,
       std::nullopt,
       {"ALARM_PERSISTENCE = 101 not used: give a whole number from 1 to 100",
        "ALARM_PERSISTENCE = -3 not used: give a whole number from 1 to 100",
        "ALARM_PERSISTENCE = 2.5 not used: give a whole number from 1 to 100"}},
      {"ALARM_NOTIFY=off", std::nullopt, std::nullopt, {"ALARM_NOTIFY = off not used: give YES or NO"}},
  };
  for (const AlarmCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Configuration config = ParseConfiguration(c.text, '/');
    EXPECT_EQ(config.alarm_persistence, c.persistence);
    EXPECT_EQ(config.alarm_notify, c.notify);
    EXPECT_EQ(config.refused, c.refused);
  }
}

// The separator added is the argument, not the one already in the value: "c:\\shots" with '\\'
// gets a backslash appended.
TEST(ParseConfiguration, SeparatorAddedIsTheOneAskedFor) {
  EXPECT_EQ(ParseConfiguration("IMAGE_PATH=c:\\shots", '\\').image_directory, "c:\\shots\\");
  EXPECT_EQ(ParseConfiguration("IMAGE_PATH=/srv/shots", '/').image_directory, "/srv/shots/");
}

// The last LIMITS_FILE line wins, as with TCP_PORT, and a value of blanks alone counts as empty.
TEST(ParseConfiguration, LimitsFileIsKeptAsWritten) {
  EXPECT_EQ(ParseConfiguration("limits_file = Limits/Pass 1.ini\r\n").limits_file, "Limits/Pass 1.ini");
  EXPECT_EQ(ParseConfiguration("LIMITS_FILE=/a/b.ini\nLIMITS_FILE=c.ini").limits_file, "c.ini");
  EXPECT_EQ(ParseConfiguration("LIMITS_FILE=  \n").limits_file, std::nullopt);
  EXPECT_EQ(ParseConfiguration("TCP_SERVER=x").limits_file, std::nullopt);
}

// The text comes back byte for byte, CRLF and the lone 0xE9 bytes included, so the reader does no
// decoding; once the file is removed, the result is nullopt.
TEST(ReadTextFile, ReadsBytesAndReportsAMissingFile) {
  const test::TempDir dir;
  const auto path = dir / "conf.ini";
  const std::string text = "TCP_PORT=8001\r\n\xE9t\xE9";
  ASSERT_TRUE(test::WriteFile(path, text));
  EXPECT_EQ(ReadTextFile(path.string()), text);
  std::filesystem::remove(path);
  EXPECT_EQ(ReadTextFile(path.string()), std::nullopt);
}

// conf.ini holds a few lines: what is no file is never opened (a FIFO would
// keep the window from appearing, /dev/zero would fill its memory), and a
// file over 1 MiB is not read; each is refused in one line that names it.
TEST(ReadConfigurationFile, RefusesWhatIsNoSettingsFileAndSaysWhy) {
  const test::TempDir dir;
  struct Case {
    std::string name;
    std::string problem;  // after "PATH: "
  };
  std::vector<Case> cases;
  for (const test::SpecialFile& f : test::MakeSpecialFiles(dir.path(), ".ini"))
    cases.push_back({f.name, "is " + f.kind + ", not a settings file"});
  // The special-file helper is expected to make exactly four entries; a different count would
  // shift the cases checked below.
  ASSERT_EQ(cases.size(), 4u);
  // Through the symlink the path reaches /dev/zero, so the problem names a device, not a link: the
  // check goes by what the path opens to.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  cases.push_back({"zero.ini", "is a device, not a settings file"});
  // 300 MB without a line end, taking no room on the disk.
  ASSERT_TRUE(test::WriteFile(dir / "huge.ini", std::string("TCP_PORT=8001")));
  // resize_file extends the file sparsely to 300 MB without writing, so the size check must refuse
  // it before any read that would fill memory.
  std::filesystem::resize_file(dir / "huge.ini", 300'000'000);
  cases.push_back({"huge.ini", "is larger than 1 MiB, too large for a settings file"});
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    // Within bounds each read to 10 s, so a reader that blocks on the FIFO fails the ASSERT
    // instead of hanging the whole test run.
    const std::optional<ConfigurationText> read = test::Within<ConfigurationText>(
        std::chrono::seconds(10), [path] { return ReadConfigurationFile(path); });
    ASSERT_TRUE(read) << path << " kept the reader waiting";
    EXPECT_EQ(read->text, std::nullopt) << path;
    // Each problem is the path, then ": ", then the reason from the table, in one line.
    EXPECT_EQ(read->problem, path + ": " + c.problem);
  }

  // Up to the bound a file is read; a missing one is no problem.
  const std::string full = (dir / "full.ini").string();
  // 14 is the length of "TCP_PORT=8001\n", so the file is exactly kMaxConfigurationFileSize bytes:
  // the bound itself is still read in full.
  ASSERT_TRUE(test::WriteFile(full, "TCP_PORT=8001\n" + std::string(kMaxConfigurationFileSize - 14, '#')));
  const ConfigurationText read = ReadConfigurationFile(full);
  ASSERT_TRUE(read.text) << read.problem;
  EXPECT_EQ(read.text->size(), kMaxConfigurationFileSize);
  // A missing file gives no text and an empty problem, unlike the refused kinds above, so a
  // missing conf.ini is not reported as an error.
  const ConfigurationText missing = ReadConfigurationFile((dir / "missing.ini").string());
  EXPECT_EQ(missing.text, std::nullopt);
  EXPECT_EQ(missing.problem, "");
}

}  // namespace
}  // namespace quorvel
