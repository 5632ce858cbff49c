// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-decoder: the QUORVEL-4 telemetry decoder window.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/artwork.h"
#include "app/installed_layout.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/version.h"

namespace {

// Without a display the toolkit would abort with a message about platform
// plugins; say plainly what is missing and what works instead.
bool HasDisplay() {
#if defined(__linux__) || defined(__FreeBSD__)
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

constexpr char kUsage[] =
    "Usage: quorvel-decoder [--] [FILE...]\n"
    "The QUORVEL-4 telemetry decoder window. The FILEs given are opened in order: .kss is a KISS\n"
    "recording, .txt a hex-dump log or frame list, any other name is told by its content.\n"
    "  --help     show this text\n"
    "  --version  show the program's name and version\n"
    "  --         take every argument after it as a file\n"
    "Settings come from conf.ini beside the program, else from ~/.config/quorvel-decoder/.\n"
    "See quorvel-decoder(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // --version and --help answer without a display; "--" ends them, so a file
  // of that name can still be opened.
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      options_ended = true;
      break;
    }
    if (arg == "--version") {
      std::printf("%s\n", quorvel::VersionLine("quorvel-decoder").c_str());
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (!HasDisplay()) {
    std::fputs(
        "quorvel-decoder: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
        "cannot open.\nThe command-line tool quorvel-tlm, beside this program, decodes the same telemetry "
        "without a window; see quorvel-tlm --help.\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel-decoder"));
  // What the window remembers between runs, beside conf.ini (taken over
  // from where earlier versions kept it).
  quorvel::UseSettingsFile();
  QApplication::setApplicationVersion(QString::fromLatin1(quorvel::kProjectVersion));
  // The desktop matches the window to its entry and icon by this id.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(quorvel::kDesktopId));
  QApplication::setWindowIcon(quorvel::AppIcon());
  quorvel::MainWindow window(QCoreApplication::applicationDirPath());
  window.show();
  // quorvel-decoder FILE...: the recordings given, read in order.
  QStringList files = QApplication::arguments().mid(1);
  if (options_ended) files.removeOne(QStringLiteral("--"));
  if (!files.isEmpty()) window.OpenFiles(files);
  return app.exec();
}
