// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window reads its settings and writes its files: the user's
// folders as the desktop names them, which program folders may be written,
// and where screenshots go without IMAGE_PATH.
#include "app/program_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "tests/app/environment_variable.h"
#include "tests/app/qt_file_bytes.h"
#include "tests/ui/qt_test_app.h"

namespace quorvel {
namespace {

using testing::EnvironmentVariable;

// The desktop's folders as a user session has them: the test's process
// otherwise runs Qt's test mode, which keeps settings away from the real home.
class RealUserFolders {
 public:
  RealUserFolders() { QStandardPaths::setTestModeEnabled(false); }
  ~RealUserFolders() { QStandardPaths::setTestModeEnabled(true); }
};

class ProgramFolders : public testing::WidgetTest {
 protected:
  RealUserFolders real_;
  QTemporaryDir home_;
  EnvironmentVariable home_variable_{"HOME", home_.path()};
};

TEST_F(ProgramFolders, UserFoldersFollowTheXdgVariablesElseTheHome) {
  {
    EnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    EnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(UserConfigFolder(), home_.filePath(".config/quorvel-decoder"));
    EXPECT_EQ(UserDataFolder(), home_.filePath(".local/share/quorvel-decoder"));
    EXPECT_EQ(SettingsFolders("/opt/q/bin"), QStringList({"/opt/q/bin", home_.filePath(".config/quorvel-decoder")}));
  }
  QTemporaryDir elsewhere;
  EnvironmentVariable config("XDG_CONFIG_HOME", elsewhere.filePath("cfg"));
  EnvironmentVariable data("XDG_DATA_HOME", elsewhere.filePath("data"));
  EXPECT_EQ(UserConfigFolder(), elsewhere.filePath("cfg/quorvel-decoder"));
  EXPECT_EQ(UserDataFolder(), elsewhere.filePath("data/quorvel-decoder"));
}

TEST_F(ProgramFolders, SettingsFilesBesideTheProgramFirstEachOnItsOwn) {
  QTemporaryDir program, user;
  const QStringList folders{program.path(), user.path()};
  EXPECT_EQ(FindSettingsFile(folders, "conf.ini"), "");

  testing::PutFile(user.filePath("conf.ini"), "TCP_PORT=1\n");
  testing::PutFile(user.filePath("limits.ini"), "# none\n");
  EXPECT_EQ(FindSettingsFile(folders, "conf.ini"), user.filePath("conf.ini"));

  testing::PutFile(program.filePath("conf.ini"), "TCP_PORT=2\n");
  EXPECT_EQ(FindSettingsFile(folders, "conf.ini"), program.filePath("conf.ini"));
  // limits.ini is looked for on its own: the user's, though conf.ini is the program's.
  EXPECT_EQ(FindSettingsFile(folders, "limits.ini"), user.filePath("limits.ini"));
}

TEST_F(ProgramFolders, RelativePathsInConfIniAreTakenFromItsFolder) {
  const QString folder = home_.filePath(".config/quorvel-decoder");
  EXPECT_EQ(PathFromSettings(folder, "station/limits.ini"), folder + "/station/limits.ini");
  EXPECT_EQ(PathFromSettings(folder, "../shared/Pass Limits.ini"), folder + "/../shared/Pass Limits.ini");
  EXPECT_EQ(PathFromSettings(folder, "/srv/limits.ini"), "/srv/limits.ini");
}

TEST_F(ProgramFolders, TheProgramWritesBesideItselfOnlyInAWritableFolderOutsideUsr) {
  QTemporaryDir scratch;
  ASSERT_TRUE(QDir(scratch.path()).mkpath("usr/bin"));  // a folder named usr elsewhere is no system folder
  ASSERT_TRUE(QFile::link("/usr/lib", scratch.filePath("into-usr")));
  struct Case {
    QString folder;
    bool writable;
  };
  const Case cases[] = {
      {scratch.path(), true},
      {scratch.filePath("usr/bin"), true},
      {"/usr/bin", false},
      {"/usr", false},
      {"/usr/lib/quorvel-decoder-absent/bin", false},
      {scratch.filePath("into-usr"), false},  // a link into /usr is /usr
      {scratch.filePath("absent"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanWriteBeside(c.folder), c.writable) << c.folder.toStdString();

  if (geteuid() != 0) {  // root writes anywhere: a read-only folder is only read-only to a user
    const QString read_only = scratch.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(read_only));
    ASSERT_TRUE(QFile::setPermissions(read_only, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(CanWriteBeside(read_only));
    QFile::setPermissions(read_only, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

TEST_F(ProgramFolders, ScreenshotsGoBesideTheProgramElseIntoThePicturesFolder) {
  EnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
  QTemporaryDir program;
  EXPECT_EQ(DefaultImageFolder(program.path()), program.path() + "/");
  EXPECT_EQ(DefaultImageFolder("/usr/bin"), home_.filePath("Pictures/quorvel-decoder/"));

  // The desktop's own name for the Pictures folder, as the user's session set it.
  ASSERT_TRUE(QDir(home_.path()).mkpath(".config"));
  testing::PutFile(home_.filePath(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(DefaultImageFolder("/usr/bin"), home_.filePath("Bilder/quorvel-decoder/"));
}

}  // namespace
}  // namespace quorvel
