// SPDX-License-Identifier: GPL-3.0-or-later
// The rules and words for opening recordings, without a window: one file
// replaces the records and becomes the current file; several are read into
// one set of records; a file that cannot be read changes nothing but the
// message.
#include "app/opened_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/app/qt_file_bytes.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

class OpenedFilesTest : public ::testing::Test {
 protected:
  // A KISS recording of n blocks (four records each) in the test's folder.
  QString Kss(const QString& name, unsigned seed, std::size_t n) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::AsBytes(test::KissRecording(test::TestBlocks(seed, n))));
    return path;
  }

  QTemporaryDir dir_;
  TelemetrySession session_;
  OpenedFiles files_{session_};
};

TEST_F(OpenedFilesTest, OneFileReplacesTheRecordsAndBecomesTheCurrentFile) {
  const QString first = Kss("first.kss", 1, 3);
  const QString second = Kss("second.kss", 10, 2);
  const FileOpening a = files_.OpenKiss(first);
  EXPECT_TRUE(a.opened && a.one_file);
  EXPECT_EQ(a.message, first) << "a file read without remark is named alone";
  EXPECT_EQ(session_.RecordCount(), 12u);

  const FileOpening b = files_.Open({second});  // by name: as its File command reads it
  EXPECT_TRUE(b.opened && b.one_file);
  EXPECT_EQ(session_.RecordCount(), 8u) << "the records are replaced";
  EXPECT_EQ(files_.currentPath(), second);
  EXPECT_EQ(files_.frameLengths().lengths().size(), 5u) << "the frame lengths of every file read";

  const QString missing = dir_.filePath("missing.kss");
  const FileOpening c = files_.OpenKiss(missing);
  EXPECT_FALSE(c.opened);
  EXPECT_TRUE(c.message.startsWith("could not open " + missing + ": ")) << c.message.toStdString();
  EXPECT_EQ(session_.RecordCount(), 8u) << "a file that cannot be read changes nothing";
  EXPECT_EQ(files_.currentPath(), second);
}

TEST_F(OpenedFilesTest, SeveralFilesMakeOneSetOfRecordsAndTheMessageNamesTheFailures) {
  files_.OpenKiss(Kss("before.kss", 30, 5));
  const QString first = Kss("a.kss", 1, 2);
  const QString last = Kss("b.kss", 10, 3);
  const QString missing = dir_.filePath("gone.kss");
  const FileOpening o = files_.Open({missing, first, last});
  EXPECT_TRUE(o.opened);
  EXPECT_FALSE(o.one_file);
  EXPECT_EQ(session_.RecordCount(), 20u) << "the first readable file replaces the records, the others add";
  EXPECT_EQ(files_.currentPath(), last);
  EXPECT_TRUE(o.message.startsWith(QString("2 of 3 files read, 20 records, last %1; could not open %2: ")
                                       .arg(last, missing)))
      << o.message.toStdString();

  const FileOpening none = files_.Open({missing, dir_.filePath("also-gone.txt")});
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(none.message.count("could not open"), 2);
  EXPECT_EQ(session_.RecordCount(), 20u);
  EXPECT_EQ(files_.currentPath(), last);

  const FileOpening nothing = files_.Open({});
  EXPECT_FALSE(nothing.opened);
  EXPECT_TRUE(nothing.message.isEmpty());
}

}  // namespace
}  // namespace quorvel
