// SPDX-License-Identifier: GPL-3.0-or-later
// InfluxDB output end to end, against a real InfluxDB server (Debian's
// influxd) started by the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "decode/definition.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "output/line_protocol.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/influxd_server.h"
#include "tests/tools/tlm_process.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::InfluxServer;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;

const std::string kSample = std::string(QUORVEL_SAMPLES_DIR) + "/pass-sample.kss";

// The tools run in the test's folder, where an unsent-points file would go.
class InFolder {
 public:
  // Records the current folder before changing to the given one, so the destructor can go back to
  // it; the change is process-wide and lasts until the object leaves scope.
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs on scope exit even when an ASSERT returns early from the test, so a failing test does not
  // leave later tests in a temporary folder.
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// Lists only the folder's own entries, without recursing; rfind with position 0 checks for the
// "quorvel-unsent-" prefix, so a name that only contains it elsewhere does not count.
std::vector<std::filesystem::path> UnsentFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("quorvel-unsent-", 0) == 0) files.push_back(e.path());
  }
  return files;
}

class InfluxDbTest : public ::testing::Test {
 protected:
  // A machine without influxd skips each test instead of failing it; otherwise every test starts
  // with a running server and an existing "quorvel" database, and an ASSERT failure here stops the
  // test body from running.
  void SetUp() override {
    if (!InfluxServer::Installed()) GTEST_SKIP() << test::kInfluxd << " is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(server_.Start()) << "influxd did not answer /ping";
    ASSERT_EQ(server_.Query("CREATE DATABASE quorvel").status, 200);
  }

  // The rows of a query's first series: column name to value, one map a row.
  std::vector<std::map<std::string, QJsonValue>> Rows(const std::string& q) {
    // The answer's first result and first series are read; when the query matches nothing, the
    // missing keys give empty Qt JSON values, so the loops below see no columns and the result is
    // empty rather than a crash.
    const test::HttpAnswer a = server_.Query(q, "quorvel");
    EXPECT_EQ(a.status, 200) << a.body;
    const QJsonObject series = QJsonDocument::fromJson(QByteArray::fromStdString(a.body))
                                   .object()["results"].toArray()[0].toObject()["series"].toArray()[0].toObject();
    std::vector<std::string> columns;
    for (const QJsonValue& c : series["columns"].toArray()) columns.push_back(c.toString().toStdString());
    std::vector<std::map<std::string, QJsonValue>> rows;
    for (const QJsonValue& v : series["values"].toArray()) {
      const QJsonArray row = v.toArray();
      std::map<std::string, QJsonValue> m;
      // Pairs each column name with the value at the same position; for columns ["time","count"]
      // and values [[0,746]] this gives one row {time:0, count:746}.
      for (std::size_t i = 0; i < columns.size(); ++i) m[columns[i]] = row[static_cast<qsizetype>(i)];
      rows.push_back(m);
    }
    return rows;
  }

  std::size_t PointCount() {
    auto rows = Rows("SELECT COUNT(\"Battery #0 (V)\") FROM quorvel4_hk");
    // An empty result, such as when the measurement does not exist yet, counts as zero points.
    return rows.empty() ? 0 : static_cast<std::size_t>(rows[0]["count"].toDouble());
  }

  InfluxServer server_;
};

TEST_F(InfluxDbTest, TheSamplePassReadsBackWithEveryValueAndSendingTwiceKeepsOneCopy) {
  TempDir dir;
  const InFolder in_folder(dir.path());
  // decode runs as a child process in the temporary folder, so any unsent-points file it writes
  // can be found there.
  const test::ToolRun run = RunTlm(
      {"decode", kSample, "--influx-url", server_.WriteUrl("quorvel"), "--station", "Test station"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "") << "without --csv only the points are sent";
  // A busy machine may keep the server from answering within the second
  // after which decode says how many points still wait; that note is all it
  // may add.
  std::string said = run.err;
  // Only a first line with this prefix is removed, up to and including its newline; any other
  // extra output still fails the comparison below.
  if (said.starts_with("quorvel-tlm: waiting for InfluxDB to accept ")) said.erase(0, said.find('\n') + 1);
  EXPECT_EQ(said, "quorvel-tlm: 746 points sent to InfluxDB\n") << run.err;

  // Decodes the same sample in-process to get the expected value of every channel of every record.
  const FixedClock clock(ClockReading{});
  TelemetrySession reference(clock);
  const std::string sample = ReadWholeFile(kSample);
  test::LoadKissFile(test::AsBytes(sample), reference);
  ASSERT_EQ(reference.RecordCount(), 746u);

  auto rows = Rows("SELECT * FROM quorvel4_hk");
  ASSERT_EQ(rows.size(), 746u);
  std::map<long long, std::map<std::string, QJsonValue>> by_time;
  // Rows are keyed by their time, so each record is looked up through its onboard timestamp and
  // not by position in the query result.
  for (auto& row : rows) by_time[static_cast<long long>(row["time"].toDouble())] = row;
  for (std::size_t n = 1; n <= reference.RecordCount(); ++n) {
    const TelemetryRecord& record = reference.store().record(n);
    // The conversion must give a timestamp for every record, because the optional is dereferenced
    // without a check.
    const long long t = *LineProtocolTimestamp(record.values[test::OnboardTimeChannel()]);
    ASSERT_EQ(by_time.count(t), 1u) << "record " << n;
    auto& row = by_time[t];
    EXPECT_EQ(row["station"].toString().toStdString(), "Test station");
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      // Exact equality: each stored value must read back as the same double the in-process decode
      // produced.
      ASSERT_EQ(row[BuiltInDefinition().ChannelName(k)].toDouble(), record.values[static_cast<std::size_t>(k)])
          << "record " << n << ", " << BuiltInDefinition().ChannelName(k);
    }
  }

  // InfluxDB overwrites a point that has the same measurement, tag set and timestamp, so sending
  // the same pass again must leave the count at 746 and write no unsent file.
  const test::ToolRun again = RunTlm(
      {"decode", kSample, "--influx-url", server_.WriteUrl("quorvel"), "--station", "Test station"}, dir.path());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(PointCount(), 746u);
  EXPECT_TRUE(UnsentFiles(dir.path()).empty());
}

TEST_F(InfluxDbTest, AWrongDatabaseIsSaidOnceAndThePointsGoToTheUnsentFile) {
  TempDir dir;
  const InFolder in_folder(dir.path());
  const test::ToolRun run =
      RunTlm({"decode", kSample, "--influx-url", server_.WriteUrl("nope"), "--station", "s"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::filesystem::path> files = UnsentFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // The name must be the prefix, eight digits, a dash, six digits and ".lp".
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(quorvel-unsent-\d{8}-\d{6}\.lp)"))) << name;
  EXPECT_EQ(run.err,
            "quorvel-tlm: error: InfluxDB refused the points (HTTP 404: {\"error\":\"database not found: "
            "\\\"nope\\\"\"}); check the URL, database and token\n"
            "quorvel-tlm: error: 746 points not accepted by InfluxDB written to " + name +
                "; send them again with: quorvel-tlm submit " + name + " --influx-url '" + server_.WriteUrl("nope") +
                "'\n");
  // The unsent file must hold exactly the line protocol that --format influx prints for the same
  // station tag.
  EXPECT_EQ(ReadWholeFile(files[0]),
            RunTlm({"decode", kSample, "--format", "influx", "--station", "s"}, dir.path()).out);

  // Sent again, to the database that is there: every point arrives, once.
  const test::ToolRun again = RunTlm({"submit", name, "--influx-url", server_.WriteUrl("quorvel")}, dir.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "746 points accepted\n");
  EXPECT_EQ(PointCount(), 746u);
}

TEST_F(InfluxDbTest, ListenLosesNoPointWhileTheServerIsAwayForAFewSeconds) {
  TempDir dir;
  const InFolder in_folder(dir.path());
  // Port 0 lets serve pick a free port, which WaitForServedPort then reads back; a result of zero
  // or less means it was never announced.
  test::RunningTool serve({"serve", kSample, "--port", "0", "--rate", "10"});
  const int port = test::WaitForServedPort(serve);
  ASSERT_GT(port, 0);
  // 240 records: 60 blocks, six seconds at ten blocks a second.
  test::RunningTool listen({"listen", "--port", std::to_string(port), "--count", "240", "--influx-url",
                            server_.WriteUrl("quorvel"), "--station", "live"});
  // The server goes away 1.5 s into the six-second stream and comes back 3 s later, while blocks
  // are still arriving; listen must report the outage, keep the points and deliver all 240.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  server_.Stop();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(server_.Start());
  // Up to 60 s for listen to finish sending after the server is back.
  const test::ToolRun run = listen.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("InfluxDB not reachable"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("240 points sent to InfluxDB"), std::string::npos) << run.err;
  EXPECT_EQ(PointCount(), 240u);
  EXPECT_TRUE(UnsentFiles(dir.path()).empty());
}

// precision=ms, u or ns in the URL: the server stores each point at its
// onboard time, not at a moment in 1970. (InfluxDB 1.x spells microseconds
// "u"; it would take "us", which 2.x uses, for nanoseconds.)
TEST_F(InfluxDbTest, APrecisionInTheUrlStoresEachPointAtItsOnboardTime) {
  TempDir dir;
  const test::ToolRun reference =
      RunTlm({"decode", kSample, "--format", "influx", "--station", "s"}, dir.path());
  ASSERT_EQ(reference.exit_code, 0);
  std::vector<long long> expected;
  // Takes the last space-separated field of each complete line as that point's timestamp; a final
  // line without a newline would be skipped.
  for (std::size_t at = 0, end; (end = reference.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = reference.out.substr(at, end - at);
    expected.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
  }
  std::sort(expected.begin(), expected.end());
  // Each precision gets its own station tag, so the three runs can share one database and still be
  // queried apart.
  for (const std::string precision : {"ms", "u", "ns"}) {
    const test::ToolRun run = RunTlm({"decode", kSample, "--influx-url", server_.WriteUrl("quorvel") + "&precision=" + precision,
                                      "--station", "p-" + precision},
                                     dir.path(), {}, std::chrono::seconds(120), test::WorkIn(dir.path()));
    ASSERT_EQ(run.exit_code, 0) << precision << ": " << run.err;
    std::vector<long long> stored;
    for (auto& row : Rows("SELECT \"Battery #0 (V)\" FROM quorvel4_hk WHERE station = 'p-" + precision + "'"))
      stored.push_back(static_cast<long long>(row["time"].toDouble()));
    std::sort(stored.begin(), stored.end());
    // The sets are compared after sorting, so every precision must store exactly the timestamps
    // the reference printed.
    EXPECT_EQ(stored, expected) << precision;
  }
}

}  // namespace
}  // namespace quorvel
