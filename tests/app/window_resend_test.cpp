// SPDX-License-Identifier: GPL-3.0-or-later
// The unsent files a window finds beside its captures, sent again: to a
// SatNOGS DB played by the test on 127.0.0.1 and to Debian's influxd.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <string>
#include <vector>

#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/live_sids.h"
#include "decode/block_builder.h"
#include "input/kiss.h"
#include "output/sids_sender.h"
#include "tests/app/qt_file_bytes.h"
#include "tests/app/window_fixture.h"
#include "tests/input/event_wait.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/fake_sids.h"
#include "tests/tools/influxd_server.h"
#include "ui/link_health.h"

namespace quorvel {
namespace {

using testing::AsBytes;

constexpr const char* kSidsStation =
    "NORAD_ID = 98765\r\nCALLSIGN = DL1ABC\r\nLATITUDE = 1\r\nLONGITUDE = 2\r\n";

// A frame-list line of the unsent file and the part of the request body it gives.
std::string FrameLine(int n) { return "2026-12-13T10:15:0" + std::to_string(n) + ".250Z|C0FF0" + std::to_string(n); }
std::string FrameField(int n) { return "&frame=C0FF0" + std::to_string(n) + "&"; }

class WindowResend : public testing::WindowTest {
 protected:
  // The folder the window captures to by default (and writes unsent files to).
  QString Captures() const { return program_dir_.filePath(QStringLiteral("captures")); }
  QString PutCapture(const QString& name, const std::string& text) {
    QDir().mkpath(Captures());
    const QString path = QDir(Captures()).filePath(name);
    testing::PutFile(path, QByteArray::fromStdString(text));
    return path;
  }
  static std::string Text(const QString& path) { return testing::FileBytes(path).toStdString(); }
  // The n-th frame's position among the bodies the server accepted; -1 when absent.
  static std::vector<int> Order(const std::vector<std::string>& bodies, const std::vector<int>& frames) {
    std::vector<int> out;
    for (const std::string& body : bodies) {
      for (int n : frames) {
        if (body.find(FrameField(n)) != std::string::npos) out.push_back(n);
      }
    }
    return out;
  }
};

TEST_F(WindowResend, SatnogsFilesGoOldestFirstAndOnlyWhatWasNotAcceptedStays) {
  // The older file: a frame, a line that is no frame, a frame the server
  // refuses, a blank line, a frame, and a last line cut off as it was written.
  const QString older = PutCapture("quorvel-sids-unsent-20261212-090000.txt",
                                   FrameLine(1) + "\nnot a frame\n" + FrameLine(2) + "\r\n\n" + FrameLine(3) + "\n" +
                                       FrameLine(4).substr(0, 20));
  const QString newer = PutCapture("quorvel-sids-unsent-20261213-101500.txt", FrameLine(5) + "\n" + FrameLine(6) + "\n");
  const QString other = PutCapture("quorvel-unsent-20261212-090000.lp", "m v=1 1\n");  // InfluxDB's: not set up
  test::FakeSids sids({201, 400, 201});
  auto w = Start("SIDS_URL = " + sids.Url() + "\r\n" + kSidsStation);
  ASSERT_TRUE(test::WaitFor([&] { return !QFile::exists(newer); })) << sids.requests() << " requests";

  EXPECT_EQ(Order(sids.Accepted(), {1, 2, 3, 4, 5, 6}), (std::vector<int>{1, 3, 5, 6}));
  EXPECT_EQ(sids.requests(), 5u) << "every frame once; nothing that is no frame";
  EXPECT_EQ(Text(older), "not a frame\n" + FrameLine(2) + "\r\n" + FrameLine(4).substr(0, 20));
  EXPECT_EQ(Text(other), "m v=1 1\n");
  EXPECT_EQ(w->parts().message_line.text(),
            "2 frame(s) from " + newer + " accepted by SatNOGS DB; the file is removed");
  // Nothing else left behind (no file half-written).
  EXPECT_EQ(QDir(Captures()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({QFileInfo(older).fileName(), QFileInfo(other).fileName()}));
}

TEST_F(WindowResend, ClosingPartWayKeepsTheFramesNotYetAcceptedAndTheHealthTextCountsThem) {
  QTcpServer link;
  ASSERT_TRUE(link.listen(QHostAddress::LocalHost, 0));
  std::string text;
  for (int n = 1; n <= 5; ++n) text += FrameLine(n) + "\n";
  const QString path = PutCapture("quorvel-sids-unsent-20261212-090000.txt", text);
  // Two frames are taken, then the server is busy for a long time.
  test::FakeSids sids({201, 201, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503});
  auto w = Start("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(link.serverPort()) +
                 "\r\nSIDS_URL = " + sids.Url() + "\r\n" + kSidsStation);
  w->parts().link_box.tcpClientBox()->click();
  ASSERT_TRUE(test::WaitFor([&] { return sids.requests() >= 3; }));
  w->parts().link_health.Refresh();
  EXPECT_TRUE(w->parts().link_health.label()->text().endsWith(QString::fromUtf8("SatNOGS: 3 waiting")))
      << w->parts().link_health.label()->text().toStdString();
  w.reset();
  EXPECT_EQ(Text(path), FrameLine(3) + "\n" + FrameLine(4) + "\n" + FrameLine(5) + "\n");
  EXPECT_EQ(Order(sids.Accepted(), {1, 2, 3, 4, 5}), (std::vector<int>{1, 2}));
}

// A block whose first frame only is housekeeping (one record).
Bytes ResendRecordBlock(int tag) {
  std::array<FrameFields, 4> frames{};
  for (int i = 0; i < 4; ++i) {
    frames[i].mc = static_cast<std::uint8_t>(i);
    frames[i].apid = i == 0 ? 0 : 1;
  }
  frames[0].raw[test::kTagChannel] = tag;
  return BuildBlock(frames);
}

// The number of rows a query gives.
std::size_t QueryRowCount(const test::InfluxServer& server, const std::string& q) {
  const test::HttpAnswer a = server.Query(q, "q");
  const QJsonObject series = QJsonDocument::fromJson(QByteArray::fromStdString(a.body))
                                 .object()["results"].toArray()[0].toObject()["series"].toArray()[0].toObject();
  return static_cast<std::size_t>(series["values"].toArray().size());
}

TEST_F(WindowResend, InfluxFilesWaitForTheServerAndThoseLeftWhileItWasAwayFollowOnceItAnswers) {
  if (!test::InfluxServer::Installed()) GTEST_SKIP() << test::kInfluxd << " is not installed";
  test::InfluxServer influx;
  ASSERT_TRUE(influx.Start());
  ASSERT_EQ(influx.Query("CREATE DATABASE q").status, 200);
  influx.Stop();  // away for now; its database stays
  ASSERT_EQ(test::Http(influx.http_port(), "GET", "/ping").status, 0);

  const QString earlier = PutCapture("quorvel-unsent-20000101-000000.lp",
                                     "earlier,station=T v=1 946684800\nearlier,station=T v=2 946684801\n");
  QTcpServer link;
  ASSERT_TRUE(link.listen(QHostAddress::LocalHost, 0));
  auto w = Start("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(link.serverPort()) +
                 "\r\nINFLUX_URL = " + influx.WriteUrl("q") + "\r\nSTATION = T\r\n");
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = AcceptLink(link, *w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(ResendRecordBlock(7))) + AsBytes(KissEncode(ResendRecordBlock(8))));
  // The file's points wait with the live ones.
  ASSERT_TRUE(test::WaitFor([&] {
    w->parts().link_health.Refresh();
    return w->parts().link_health.label()->text().endsWith(QString::fromUtf8("InfluxDB: 4 waiting"));
  })) << w->parts().link_health.label()->text().toStdString();

  // The live points go to a file of their own while the server is away.
  w->parts().link_box.tcpClientBox()->click();
  const QStringList left = QDir(Captures()).entryList({"quorvel-unsent-*.lp"}, QDir::Files);
  ASSERT_EQ(left.size(), 2);

  // Events run for a while, as in a window: the first tries find nobody.
  QTest::qWait(2000);
  ASSERT_TRUE(influx.Start());
  ASSERT_TRUE(test::WaitFor([&] { return QDir(Captures()).entryList({"quorvel-unsent-*.lp"}, QDir::Files).empty(); },
                            45000))
      << QDir(Captures()).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_EQ(QueryRowCount(influx, "SELECT v FROM earlier"), 2u);
  // The two live records share their onboard time: one point of the series.
  EXPECT_EQ(QueryRowCount(influx, "SELECT * FROM quorvel4_hk"), 1u);
  EXPECT_FALSE(QFile::exists(earlier));
}

}  // namespace
}  // namespace quorvel
