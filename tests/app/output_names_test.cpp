// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/output_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel {
namespace {

TEST(OutputNames, ExportsKeepTheFolderAndCutTheName) {
  struct Case {
    QString opened, csv, report;
  };
  const Case cases[] = {
      {"/data/pass1.kss", "/data/pass1.csv", "/data/pass1.tlm"},
      {"/data/log.txt", "/data/log.csv", "/data/log.tlm"},
      // A dot in a folder name is not the name's dot.
      {"/data.old/pass1.kss", "/data.old/pass1.csv", "/data.old/pass1.tlm"},
      {"/data/pass1.part2.kss", "/data/pass1.csv", "/data/pass1.tlm"},
      {"/data/capture", "/data/capture.csv", "/data/capture.tlm"},
      {"/my data/pass 1.kss", "/my data/pass 1.csv", "/my data/pass 1.tlm"},
      {"pass1.kss", "pass1.csv", "pass1.tlm"},
      // Backslashes separate folders too.
      {"C:\\data.old\\pass1.kss", "C:\\data.old\\pass1.csv", "C:\\data.old\\pass1.tlm"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened.toStdString());
    EXPECT_EQ(CsvPathFor(c.opened), c.csv);
    EXPECT_EQ(ReportPathFor(c.opened), c.report);
  }
}

TEST(OutputNames, PictureGoesIntoTheImageDirectory) {
  struct Case {
    QString opened, image_dir, picture, png;
  };
  const Case cases[] = {
      {"/data/log.txt", "/prog/", "/prog/log.bmp", "/prog/log.png"},
      {"/data/mytxt.txt", "/prog/", "/prog/mytxt.bmp", "/prog/mytxt.png"},
      {"/data/LOG.TXT", "/prog/", "/prog/LOG.bmp", "/prog/LOG.png"},
      {"/data/pass1.kss", "/prog/", "/prog/pass1.bmp", "/prog/pass1.png"},
      {"/data/capture", "/prog/", "/prog/capture.bmp", "/prog/capture.png"},
      {"/data.old/log.txt", "/prog/", "/prog/log.bmp", "/prog/log.png"},
      // Nothing in the folder is replaced or cut.
      {"/data/log.txt", "/txt.shots/", "/txt.shots/log.bmp", "/txt.shots/log.png"},
      {"/data/log.txt", "/my shots/", "/my shots/log.bmp", "/my shots/log.png"},
      // A folder given without its separator still gets one.
      {"/data/log.txt", "/prog", "/prog/log.bmp", "/prog/log.png"},
      {"C:\\data\\log.txt", "C:\\prog\\", "C:\\prog\\log.bmp", "C:\\prog\\log.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.opened + " in " + c.image_dir).toStdString());
    EXPECT_EQ(PicturePathFor(c.opened, c.image_dir), c.picture);
    EXPECT_EQ(PngPathFor(PicturePathFor(c.opened, c.image_dir)), c.png);
  }
  EXPECT_EQ(PicturePathFor("", "/prog/"), "");
}

TEST(OutputNames, NeverTheOpenedFileItself) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path() + "/";
  for (const char* name : {"shot.bmp", "shot.png", "pass1.csv", "pass1.tlm"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A picture that would overwrite the opened picture, or whose PNG would.
  EXPECT_EQ(PicturePathFor(folder + "shot.bmp", folder), folder + "shot-screenshot.bmp");
  EXPECT_EQ(PicturePathFor(folder + "shot.png", folder), folder + "shot-screenshot.bmp");
  EXPECT_EQ(PngPathFor(PicturePathFor(folder + "shot.png", folder)), folder + "shot-screenshot.png");
  // The same file reached through another spelling of its folder.
  EXPECT_EQ(PicturePathFor(folder + "shot.bmp", folder + "./"), folder + "./shot-screenshot.bmp");
  // A file that does not exist (yet) is compared by its path.
  EXPECT_EQ(PicturePathFor("/prog/new.bmp", "/prog/"), "/prog/new-screenshot.bmp");
  // The exports of a file that already bears their extension.
  EXPECT_EQ(CsvPathFor(folder + "pass1.csv"), folder + "pass1-export.csv");
  EXPECT_EQ(ReportPathFor(folder + "pass1.tlm"), folder + "pass1-export.tlm");
  EXPECT_EQ(ReportPathFor(folder + "pass1.csv"), folder + "pass1.tlm");
  // Only the file itself: another file of the same name elsewhere is fine.
  EXPECT_EQ(PicturePathFor(folder + "shot.bmp", "/elsewhere/"), "/elsewhere/shot.bmp");
}

}  // namespace
}  // namespace quorvel
