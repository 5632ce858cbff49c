// SPDX-License-Identifier: GPL-3.0-or-later
// The window as an installed program: conf.ini and limits.ini from the user's
// configuration folder when none stands beside the program, relative paths
// taken from the folder conf.ini came from, and screenshots in the user's
// Pictures folder when the program's folder is not to be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/live_capture.h"
#include "app/limit_watch.h"
#include "app/program_folders.h"
#include "tests/app/environment_variable.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

using testing::EnvironmentVariable;
using testing::PutFile;

// A program folder under /usr, as installed; it does not exist, so nothing
// can stand beside the program and nothing can be written there.
constexpr char kInstalledProgramFolder[] = "/usr/lib/quorvel-decoder-test-absent/bin";

class WindowFolders : public testing::WindowTest {
 protected:
  WindowFolders() { EXPECT_TRUE(QDir().mkpath(UserConfigFolder())) << UserConfigFolder().toStdString(); }

  // The user's configuration folder, as the program names it in this home.
  static QString UserFile(const QString& name) { return QDir(UserConfigFolder()).filePath(name); }
  static void PutUserFile(const QString& name, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(UserFile(name)).path()));
    PutFile(UserFile(name), text);
  }

  QTemporaryDir home_;
  EnvironmentVariable home_variable_{"HOME", home_.path()};
  EnvironmentVariable config_variable_{"XDG_CONFIG_HOME", std::nullopt};
  EnvironmentVariable data_variable_{"XDG_DATA_HOME", std::nullopt};
};

constexpr char kLimits[] = "# battery #0 voltage\n4 3.30 3.50 4.15 4.25\n";

TEST_F(WindowFolders, ConfIniFromTheUsersFolderWithPathsFromThere) {
  PutUserFile("conf.ini",
              "TCP_PORT = 8001\nSCREENSHOT = NO\nLIMITS_FILE = station/limits.ini\nCAPTURE_PATH = passes/captures\n");
  PutUserFile("station/limits.ini", kLimits);

  auto w = Start();  // nothing beside the program
  EXPECT_EQ(w->parts().settings_folder, UserConfigFolder());
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "[127.0.0.1:8001]");
  EXPECT_TRUE(w->parts().screenshot.button()->isHidden());
  EXPECT_TRUE(w->parts().limits.active()) << w->parts().message_line.text().toStdString();
  EXPECT_EQ(w->parts().live.capture().folder(), UserFile("passes/captures"));
  // The program's folder can be written: screenshots stay beside the program.
  EXPECT_EQ(w->parts().screenshot.imageFolder(), program_dir_.path() + "/");
}

TEST_F(WindowFolders, ConfIniBesideTheProgramComesFirstAndLimitsIniIsLookedForOnItsOwn) {
  PutUserFile("conf.ini", "TCP_PORT = 8001\nSCREENSHOT = NO\n");
  {
    auto w = Start("TCP_PORT = 8002\nCAPTURE_PATH = caps\n");
    EXPECT_EQ(w->parts().settings_folder, program_dir_.path());
    EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "[127.0.0.1:8002]");
    EXPECT_FALSE(w->parts().screenshot.button()->isHidden());  // the user's conf.ini is not read at all
    EXPECT_EQ(w->parts().live.capture().folder(), program_dir_.filePath("caps"));
    EXPECT_FALSE(w->parts().limits.active());
  }
  // limits.ini in the user's folder serves a conf.ini beside the program too,
  // and one beside the program comes first.
  PutUserFile("limits.ini", kLimits);
  {
    auto w = Start();
    EXPECT_TRUE(w->parts().limits.active()) << w->parts().message_line.text().toStdString();
    EXPECT_EQ(w->parts().message_line.text(), "");
  }
  PutFile(program_dir_.filePath("limits.ini"), "4 5 4 3 2\n");  // out of order: said, not used
  {
    auto w = Start();
    EXPECT_FALSE(w->parts().limits.active());
    EXPECT_TRUE(w->parts().message_line.text().contains(program_dir_.filePath("limits.ini")))
        << w->parts().message_line.text().toStdString();
  }
}

// The packaged sample pass lies under /usr, which is never written: its CSV
// export and report go into the user's Documents folder, and the message
// line says where and why.
TEST_F(WindowFolders, ExportsOfAFileInAFolderNotToBeWrittenGoIntoTheDocumentsFolder) {
  auto w = Start();
  for (const Bytes& block : test::TestBlocks(1, 3)) w->session().Ingest(block);
  w->RefreshAfterFile();
  const QString sample = "/usr/share/quorvel-test-absent-pass-sample.kss";
  w->parts().files.setCurrentPath(sample);
  const QString documents = home_.filePath("Documents/quorvel-decoder");
  struct Case {
    QAction* command;
    const char* name;
    int lines;
  };
  for (const Case& c : {Case{w->parts().menus.writeCsvFile(), "quorvel-test-absent-pass-sample.csv", 13},
                        Case{w->parts().menus.writeTlmFile(), "quorvel-test-absent-pass-sample.tlm", 13}}) {
    SCOPED_TRACE(c.name);
    c.command->trigger();
    const QString written = documents + "/" + c.name;
    EXPECT_EQ(w->parts().message_line.text(), written + " has been written (/usr/share cannot be written)");
    EXPECT_EQ(testing::FileBytes(written).count("\r\n"), c.lines);
    EXPECT_FALSE(QFileInfo::exists("/usr/share/" + QString(c.name)));
  }
  // A folder that is gone is no place to move to: that write fails, as before.
  w->parts().files.setCurrentPath(data_dir_.filePath("gone/pass.kss"));
  w->parts().menus.writeCsvFile()->trigger();
  EXPECT_TRUE(w->parts().message_line.text().startsWith("could not write " +
                                                        data_dir_.filePath("gone/pass.csv") + ": "))
      << w->parts().message_line.text().toStdString();
}

#ifdef QUORVEL_NCONVERT_PATH
TEST_F(WindowFolders, AnInstalledProgramSavesScreenshotsInThePicturesFolder) {
  PutUserFile("conf.ini", "SCREENSHOT = YES\n");
  auto w = StartIn(kInstalledProgramFolder);
  const QString pictures = home_.filePath("Pictures/quorvel-decoder");
  EXPECT_EQ(w->parts().screenshot.imageFolder(), pictures + "/");
  EXPECT_EQ(w->parts().live.capture().folder(), QDir(UserDataFolder()).filePath("captures"));
  EXPECT_TRUE(w->parts().live.capture().folder().startsWith(home_.path()))
      << w->parts().live.capture().folder().toStdString();
  ASSERT_FALSE(w->parts().screenshot.button()->isHidden());

  w->parts().screenshot.SetConverterLookup({{QFileInfo(QUORVEL_NCONVERT_PATH).absolutePath()}, false});
  const QString kss = PutData("pass1.kss", testing::AsBytes(test::KissRecording(test::TestBlocks(1, 3))));
  ASSERT_TRUE(w->OpenKissFileAt(kss));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->parts().screenshot.button()->click();  // the Pictures folder is made at the first screenshot
  const QString png = pictures + "/pass1.png";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w->parts().message_line.text() == png + " converted and saved"; }, 20000))
      << w->parts().message_line.text().toStdString();
  EXPECT_TRUE(QFileInfo(png).isFile());
  EXPECT_FALSE(QFileInfo::exists(kInstalledProgramFolder));
  EXPECT_EQ(Names(data_dir_.path()), QStringList({"pass1.kss"}));
}
#endif

}  // namespace
}  // namespace quorvel
