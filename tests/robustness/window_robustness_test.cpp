// SPDX-License-Identifier: GPL-3.0-or-later
// The window's File commands against bad files, and its outputs against the
// file that was opened: whatever the file holds (or whether it is still
// there), the command ends with a message, the window goes on working, memory
// does not follow the file's size, and the opened file is never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"
#include "tests/robustness/heap_usage.h"
#include "tests/temp_files.h"

namespace quorvel::test {
namespace {

using testing::AsBytes;
using testing::PutFile;

// Samples the heap on a thread of its own while a synchronous command runs.
class HeapPeak {
 public:
  HeapPeak() : baseline_(LiveHeapBytes()), peak_(baseline_) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const std::size_t now = LiveHeapBytes();
        if (now > peak_) peak_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~HeapPeak() { Stop(); }
  // Growth over the start, in bytes.
  std::size_t Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return peak_ - baseline_;
  }

 private:
  std::size_t baseline_;
  std::atomic<std::size_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class WindowRobustness : public testing::WindowTest {
 protected:
  void SetUp() override {
    window_ = Start();
    good_ = PutData("good.kss", AsBytes(KissRecording(TestBlocks(1, 3))));
  }

  // The operator picks path in the dialog of the command.
  void Open(bool kiss, const QString& path) {
    Choose(path);
    if (kiss) {
      window_->parts().menus.openKissFile()->trigger();
    } else {
      window_->parts().menus.openTextFile()->trigger();
    }
  }

  QString Message() const { return window_->parts().message_line.text(); }

  // The window still reads a good recording completely.
  void ExpectStillWorking() {
    Open(true, good_);
    EXPECT_EQ(window_->session().RecordCount(), 12u);
    EXPECT_EQ(window_->parts().files.currentPath(), good_);
    EXPECT_EQ(Message(), good_);
  }

  std::unique_ptr<MainWindow> window_;
  QString good_;
};

TEST_F(WindowRobustness, BadFilesEndWithAMessageAndTheWindowGoesOn) {
  const Bytes good = KissRecording(TestBlocks(1, 3));
  const std::string packet = OldStylePacket(TestBlock(9), "\n");
  struct Case {
    const char* name;
    bool kiss;  // opened with Open KISS File, else Open Text File
    QByteArray bytes;
    std::size_t records;
    const char* says;  // what the message line adds after the path
  };
  const std::vector<Case> cases = {
      {"empty.kss", true, {}, 0, "no KISS frame found"},
      {"empty.txt", false, {}, 0, "0 packets decoded, 0 skipped"},
      {"truncated.kss", true, AsBytes(Bytes(good.begin(), good.end() - 250)), 8,
       "the file ends inside a KISS frame"},
      {"random.kss", true, AsBytes(RandomBytes(300000, 1)), 0, "no telemetry record found"},
      {"random.txt", false, AsBytes(RandomBytes(300000, 2)), 0, "0 packets decoded, 0 skipped"},
      {"nul.kss", true, QByteArray(200000, '\0'), 0, "no KISS frame found"},
      {"nul.txt", false, QByteArray(200000, '\0') + QByteArray::fromStdString(packet), 4,
       "1 packet decoded, 0 skipped"},
      {"long-line.txt", false, QByteArray(10 << 20, 'x') + "\n" + QByteArray::fromStdString(packet), 4,
       "1 packet decoded, 0 skipped"},
      {"only-fends.kss", true, QByteArray(200000, char(0xC0)), 0, "no KISS frame found"},
      {"log-as-kiss.kss", true, QByteArray::fromStdString(packet), 0, "no KISS frame found"},
      {"kiss-as-log.txt", false, AsBytes(good), 0, "0 packets decoded, 0 skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = PutData(c.name, c.bytes);
    HeapPeak heap;
    Open(c.kiss, path);
    EXPECT_LT(heap.Stop(), std::size_t{8} << 20) << "heap growth while reading";
    EXPECT_EQ(window_->session().RecordCount(), c.records);
    EXPECT_EQ(window_->parts().files.currentPath(), path);
    EXPECT_TRUE(Message().startsWith(path)) << Message().toStdString();
    EXPECT_TRUE(Message().contains(QString::fromLatin1(c.says))) << Message().toStdString();
    ExpectStillWorking();
  }
}

// A file that is gone by the time it is read (removed between the dialog and
// the read), or that is a folder: the message says why, and the records and
// the file the exports are named after stay those of the file read before.
TEST_F(WindowRobustness, AFileGoneBeforeTheReadChangesNothingButTheMessage) {
  Open(true, good_);
  ASSERT_EQ(window_->session().RecordCount(), 12u);
  const QString doomed = PutData("doomed.kss", AsBytes(KissRecording(TestBlocks(20, 1))));
  before_return_ = [](const QString& path) { QFile::remove(path); };
  for (const bool kiss : {true, false}) {
    SCOPED_TRACE(kiss ? "Open KISS File" : "Open Text File");
    Open(kiss, doomed);
    EXPECT_TRUE(Message().startsWith("could not open " + doomed + ": ")) << Message().toStdString();
    EXPECT_EQ(window_->session().RecordCount(), 12u);
    EXPECT_EQ(window_->parts().files.currentPath(), good_);
  }
  before_return_ = nullptr;
  QDir(data_dir_.path()).mkdir("folder.kss");
  Open(true, data_dir_.filePath("folder.kss"));
  EXPECT_TRUE(Message().startsWith("could not open ")) << Message().toStdString();
  EXPECT_EQ(window_->session().RecordCount(), 12u);
  ExpectStillWorking();
}

// A 1 GB sparse file (no disk used) opened both ways is read in slices: the
// heap does not grow with the file.
TEST_F(WindowRobustness, GigabyteSparseFileIsReadInSlices) {
  const QString path = data_dir_.filePath("sparse.bin");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30));
  }
  for (const bool kiss : {true, false}) {
    SCOPED_TRACE(kiss ? "Open KISS File" : "Open Text File");
    HeapPeak heap;
    Open(kiss, path);
    EXPECT_LT(heap.Stop(), std::size_t{16} << 20) << "heap growth while reading 1 GB";
    EXPECT_EQ(window_->session().RecordCount(), 0u);
    EXPECT_TRUE(Message().startsWith(path)) << Message().toStdString();
  }
  ExpectStillWorking();
}

// ---------------------------------------------------------------------------
// The opened file is only read.

TEST_F(WindowRobustness, ALogWithoutCrLfIsNeverRewritten) {
  const QString log = PutData("lf-only.txt", QByteArray::fromStdString(OldStylePacket(TestBlock(1), "\n") +
                                                                       NewStylePacket(TestBlock(2), "\n")));
  const FileState before = StateOf(log.toStdString());
  Open(false, log);
  EXPECT_EQ(window_->session().RecordCount(), 8u);
  Open(false, log);  // and again
  EXPECT_EQ(window_->session().RecordCount(), 8u);
  EXPECT_TRUE(StateOf(log.toStdString()) == before) << "the log was written to";
}

// Recordings that happen to carry the names the outputs would take: the CSV,
// the report and the picture go elsewhere, and the recording stays as it was.
TEST_F(WindowRobustness, ExportsAndScreenshotsNeverReplaceTheOpenedFile) {
  // A converter that does nothing, so the screenshot needs no real one and
  // shows no message box.
  const QString tools = program_dir_.filePath("tools");
  QDir().mkpath(tools);
  PutFile(tools + "/nconvert", "#!/bin/sh\nexit 0\n");
  QFile::setPermissions(tools + "/nconvert", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  window_->parts().screenshot.SetConverterLookup(ConverterLookup{{tools}, false});

  const QByteArray recording = AsBytes(KissRecording(TestBlocks(30, 2)));
  const QString images = window_->parts().screenshot.imageFolder();
  struct Case {
    QString opened;
    std::function<void()> command;
  };
  const std::vector<Case> cases = {
      {data_dir_.filePath("pass.csv"), [this] { window_->parts().menus.writeCsvFile()->trigger(); }},
      {data_dir_.filePath("pass.tlm"), [this] { window_->parts().menus.writeTlmFile()->trigger(); }},
      {QDir(images).filePath("shot.bmp"), [this] { window_->parts().screenshot.Take(); }},
      {QDir(images).filePath("shot.png"), [this] { window_->parts().screenshot.Take(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened.toStdString());
    PutFile(c.opened, recording);
    const FileState before = StateOf(c.opened.toStdString());
    Open(true, c.opened);
    ASSERT_EQ(window_->session().RecordCount(), 8u);
    c.command();
    EXPECT_FALSE(Message().contains("could not")) << Message().toStdString();
    EXPECT_FALSE(Message().startsWith(c.opened + " "))
        << "wrote over the opened file: " << Message().toStdString();
    EXPECT_TRUE(StateOf(c.opened.toStdString()) == before) << "the opened file was replaced";
  }
}

}  // namespace
}  // namespace quorvel::test
