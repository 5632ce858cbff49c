// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/app/qt_file_bytes.h"

namespace quorvel {
namespace {

using testing::FileBytes;
using testing::PutFile;

// The same path is written twice, first with the longer contents, so a passing check on the second
// contents shows that the old file is replaced as a whole and not overwritten in place. The folder
// listing then shows that no temporary file is left beside the target.
TEST(FileWriter, WritesAndReplaces) {
  QTemporaryDir dir;
  const QString path = dir.filePath("pass1.csv");
  WriteOutcome first = WriteFileReplacing(path, QByteArray("a much longer first export\r\n"));
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.message, path + " has been written");

  WriteOutcome second = WriteFileReplacing(path, QByteArray("short\r\n"));
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(FileBytes(path), "short\r\n");  // nothing of the old file is left over
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pass1.csv"});
}

// With the callable form, the caller writes the contents into the given device, and a false return
// counts as a write failure. The outcome must then report failure while the earlier report stays
// byte for byte and the folder holds nothing new.
TEST(FileWriter, FailureLeavesTheOldFileAndNoTemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("pass1.tlm");
  PutFile(path, "the earlier report");

  // The contents fail half-way (as a full disk would).
  const WriteOutcome failed = WriteFileReplacing(path, [](QIODevice& out) {
    // These bytes reach the device before the failure, so the earlier report surviving means the
    // contents never went straight into the target.
    out.write("half of the new report");
    return false;
  });
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.message.startsWith("could not write " + path + ": ")) << failed.message.toStdString();
  EXPECT_EQ(FileBytes(path), "the earlier report");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pass1.tlm"});
}

// The failure message is the fixed prefix naming the path, followed by a reason, and it must be
// non-empty even when nothing could be created.
TEST(FileWriter, UnwritablePlaceGivesTheReason) {
  QTemporaryDir dir;
  // A path below a regular file cannot be created, whoever runs the test.
  PutFile(dir.filePath("plain-file"), "x");
  const QString below_file = dir.filePath("plain-file/pass1.csv");
  WriteOutcome outcome = WriteFileReplacing(below_file, QByteArray("data"));
  EXPECT_FALSE(outcome.ok);
  const QString prefix = "could not write " + below_file + ": ";
  ASSERT_TRUE(outcome.message.startsWith(prefix)) << outcome.message.toStdString();
  EXPECT_GT(outcome.message.size(), prefix.size());  // a reason follows

  // A missing parent folder is a second failing case, and neither attempt may leave any file
  // besides the one the test put there.
  const QString missing_folder = dir.filePath("no such folder/pass1.csv");
  outcome = WriteFileReplacing(missing_folder, QByteArray("data"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.message.startsWith("could not write " + missing_folder + ": "));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain-file"});
}

// The superuser passes permission checks, so this case would see the write succeed and cannot test
// the refusal.
TEST(FileWriter, ReadOnlyFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root; the failure paths are covered above";
  QTemporaryDir dir;
  const QString folder = dir.filePath("read-only");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + "/pass1.csv";
  PutFile(path, "the earlier export");
  // With owner read and execute but no write, the folder can be listed and entered, but no file
  // can be created, renamed or removed in it.
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

  const WriteOutcome outcome = WriteFileReplacing(path, QByteArray("new"));
  // Write permission is given back before the checks, so an early ASSERT return cannot stop the
  // temporary folder from being removed.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.message.startsWith("could not write " + path + ": ")) << outcome.message.toStdString();
  EXPECT_EQ(FileBytes(path), "the earlier export");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"pass1.csv"});
}

}  // namespace
}  // namespace quorvel
