// SPDX-License-Identifier: GPL-3.0-or-later
// The window's settings file: earlier versions kept it in a folder of its
// own; the first run that finds none beside conf.ini takes that one over.
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/ui/qt_test_app.h"

namespace quorvel {
namespace {

TEST(SettingsFile, TheOldFileIsTakenOverOnceAndLeftAsItWas) {
  testing::TestApp();
  QTemporaryDir config;
  const QString old_file = OldSettingsFile(config.path());
  EXPECT_EQ(old_file, config.filePath("quorvel/quorvel-decoder.conf"));
  const QString new_file = config.filePath("quorvel-decoder/quorvel-decoder.conf");
  EXPECT_FALSE(TakeOverSettings(old_file, new_file)) << "nothing to take over";
  EXPECT_FALSE(QFileInfo::exists(new_file));

  const QStringList recent{"/data/pass 1.kss", "/data/pass2.txt"};
  const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03", 6);
  {
    QSettings old(old_file, QSettings::NativeFormat);
    old.setValue("recentFiles", recent);
    old.setValue("plot/channels", QVariantList{4, 52});
    old.setValue("plot/geometry", geometry);
  }
  EXPECT_TRUE(TakeOverSettings(old_file, new_file));
  {
    const QSettings taken(new_file, QSettings::NativeFormat);
    EXPECT_EQ(taken.value("recentFiles").toStringList(), recent);
    const QVariantList channels = taken.value("plot/channels").toList();
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].toInt(), 4);
    EXPECT_EQ(channels[1].toInt(), 52);
    EXPECT_EQ(taken.value("plot/geometry").toByteArray(), geometry);
  }
  EXPECT_TRUE(QFileInfo::exists(old_file)) << "an older version may still read it";

  // Once only: what the old file says later is not taken again, and a new
  // file that stands is never overwritten.
  QSettings(old_file, QSettings::NativeFormat).setValue("recentFiles", QStringList{"/data/other.kss"});
  EXPECT_FALSE(TakeOverSettings(old_file, new_file));
  EXPECT_EQ(QSettings(new_file, QSettings::NativeFormat).value("recentFiles").toStringList(), recent);
}

}  // namespace
}  // namespace quorvel
