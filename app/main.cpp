// quorvel-decoder: the QUORVEL-4 telemetry decoder window.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/artwork.h"
#include "app/main_window.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs(
        "quorvel-decoder: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
        "cannot open.\nThe command-line tool quorvel-tlm, beside this program, decodes the same telemetry "
        "without a window; see quorvel-tlm --help.\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // QSettings (recent files, the plot window) keeps its file under these names.
  QApplication::setOrganizationName(QStringLiteral("quorvel"));
  QApplication::setApplicationName(QStringLiteral("quorvel-decoder"));
  QApplication::setWindowIcon(quorvel::AppIcon());
  quorvel::MainWindow window(QCoreApplication::applicationDirPath());
  window.show();
  // quorvel-decoder FILE...: the recordings given, read in order.
  const QStringList files = QApplication::arguments().mid(1);
  if (!files.isEmpty()) window.OpenFiles(files);
  return app.exec();
}
