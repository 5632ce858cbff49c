// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/converter_lookup.h"
#include "app/output_names.h"
#include "tests/ui/qt_test_app.h"

namespace quorvel {
namespace {

constexpr QRgb kBackground = 0xFFF0F0F0;  // the window's background, 240,240,240
constexpr QRgb kHiddenB = 0xFF00C800;     // a second control the caller leaves out
constexpr QRgb kHiddenS = 0xFF0000C8;     // stands in for the "S" button
constexpr QRgb kPanel = 0xFFC800C8;       // a part of the window that stays

QWidget* Block(QWidget* parent, QRgb colour) {
  auto* w = new QWidget(parent);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QColor::fromRgb(colour));
  w->setPalette(p);
  w->setAutoFillBackground(true);
  w->setFixedSize(40, 20);
  return w;
}

// A small window with the colours of the decoder's: a panel that stays in the
// picture and two controls that must not be in it.
struct TestWindow {
  TestWindow() {
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    window.setPalette(p);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    panel = Block(central, kPanel);
    check_b = Block(central, kHiddenB);
    button_s = Block(central, kHiddenS);
    layout->addWidget(panel);
    layout->addWidget(check_b);
    layout->addWidget(button_s);
    window.setCentralWidget(central);
    window.resize(160, 140);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QMainWindow window;
  QWidget* panel;
  QWidget* check_b;
  QWidget* button_s;
};

// The test window, built once the application exists.
class Screenshot : public testing::WidgetTest {
 protected:
  TestWindow w;
};

struct Recorded {
  QStringList messages;
  int not_found_boxes = 0;
  ScreenshotTaker::Hooks hooks() {
    return {[this](const QString& m) { messages << m; }, [this] { ++not_found_boxes; }};
  }
};

int CountPixels(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      n += (img.pixel(x, y) | 0xFF000000) == colour && qAlpha(img.pixel(x, y)) != 0;
  return n;
}

TEST_F(Screenshot, WithoutConverterTheBmpStaysAndTheBoxIsShown) {
  QTemporaryDir shots, empty;
  Recorded rec;
  ScreenshotTaker taker({{empty.path()}, false}, rec.hooks());

  const auto outcome = taker.Take(w.window, {w.check_b, w.button_s}, "/data/log.txt", shots.path() + "/");

  const QString bmp = shots.path() + "/log.bmp";
  EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::kConverterMissing);
  EXPECT_EQ(outcome.picture_path, bmp);
  EXPECT_EQ(rec.messages, QStringList{bmp + " saved"});
  EXPECT_EQ(rec.not_found_boxes, 1);
  EXPECT_TRUE(w.check_b->isVisible());
  EXPECT_TRUE(w.button_s->isVisible());

  const QImage picture(bmp, "BMP");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), w.window.size() * w.window.devicePixelRatio());
  EXPECT_EQ(CountPixels(picture, kPanel), 40 * 20);
  EXPECT_EQ(CountPixels(picture, kHiddenB), 0);
  EXPECT_EQ(CountPixels(picture, kHiddenS), 0);
  EXPECT_GT(CountPixels(picture, kBackground), 0);
}

#ifdef QUORVEL_NCONVERT_PATH
TEST_F(Screenshot, ConverterTurnsThePictureIntoATransparentPng) {
  QTemporaryDir shots;
  const QString folder = shots.path() + "/pass shots/";  // blanks stay in one argument
  ASSERT_TRUE(QDir().mkpath(folder));
  Recorded rec;
  ScreenshotTaker taker({{QFileInfo(QUORVEL_NCONVERT_PATH).absolutePath()}, false}, rec.hooks());

  const auto outcome = taker.Take(w.window, {w.check_b, w.button_s}, "/data/pass 1.kss", folder);

  const QString bmp = folder + "pass 1.bmp", png = folder + "pass 1.png";
  EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::kConverterStarted);
  EXPECT_EQ(rec.not_found_boxes, 0);

  // The converter runs on its own; it deletes the BMP once the PNG is written,
  // and only then is the PNG said to be there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rec.messages.size() == 2; }, 20000));
  EXPECT_EQ(rec.messages, (QStringList{bmp + " saved", png + " converted and saved"}));
  EXPECT_FALSE(QFile::exists(bmp));
  const QImage converted = QImage(png, "PNG").convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(converted.isNull());
  EXPECT_EQ(CountPixels(converted, kPanel), 40 * 20);
  EXPECT_EQ(CountPixels(converted, kHiddenB), 0);
  EXPECT_EQ(CountPixels(converted, kBackground), 0);  // the background is transparent
  int transparent = 0;
  for (int y = 0; y < converted.height(); ++y)
    for (int x = 0; x < converted.width(); ++x) transparent += qAlpha(converted.pixel(x, y)) == 0;
  EXPECT_GT(transparent, 0);
}
#endif

// Converters that fail, played by small scripts: success is said only when
// the converter ended with status 0 and the PNG is there, and Take does not
// wait for the converter meanwhile.
TEST_F(Screenshot, AConverterThatFailsIsSaidAndTheBmpIsKept) {
  struct Case {
    const char* name;
    const char* script;
    const char* reason;  // after "could not convert <bmp>: "
  };
  const Case cases[] = {
      {"a failing status", "#!/bin/sh\nsleep 1\nexit 3\n", "the converter ended with status 3"},
      {"status 0 without a PNG", "#!/bin/sh\nexit 0\n", "the converter made no %1"},
      {"killed", "#!/bin/sh\nkill -9 $$\n", "the converter stopped before it was done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir shots, tools;
    {
      QFile script(tools.filePath("nconvert"));
      ASSERT_TRUE(script.open(QIODevice::WriteOnly));
      script.write(c.script);
    }
    QFile::setPermissions(tools.filePath("nconvert"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Recorded rec;
    ScreenshotTaker taker({{tools.path()}, false}, rec.hooks());
    QElapsedTimer timer;
    timer.start();
    const auto outcome = taker.Take(w.window, {w.check_b, w.button_s}, "/data/log.txt", shots.path() + "/");
    EXPECT_LT(timer.elapsed(), 900) << "Take waited for the converter";
    const QString bmp = shots.path() + "/log.bmp", png = shots.path() + "/log.png";
    EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::kConverterStarted);
    EXPECT_EQ(rec.messages, QStringList{bmp + " saved"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.messages.size() == 2; }, 20000));
    EXPECT_EQ(rec.messages[1], "could not convert " + bmp + ": " + QString(c.reason).arg(png));
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_EQ(rec.not_found_boxes, 0);
  }
}

TEST_F(Screenshot, NoInputFileWritesNothing) {
  QTemporaryDir shots;
  Recorded rec;
  ScreenshotTaker taker({{shots.path()}, false}, rec.hooks());
  const auto outcome = taker.Take(w.window, {w.check_b, w.button_s}, "", shots.path() + "/");
  EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::kNoInputFile);
  EXPECT_EQ(rec.messages, QStringList{"no input file"});
  EXPECT_TRUE(QDir(shots.path()).isEmpty());
  EXPECT_TRUE(w.check_b->isVisible());
}

TEST_F(Screenshot, FailedWriteRestoresTheControlsAndStartsNothing) {
  QTemporaryDir shots;
  {
    QFile plain(shots.filePath("not-a-folder"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  // A control the configuration had hidden stays hidden.
  w.button_s->hide();
  Recorded rec;
  ScreenshotTaker taker({{QCoreApplication::applicationDirPath()}, true}, rec.hooks());
  const auto outcome =
      taker.Take(w.window, {w.check_b, w.button_s}, "/data/log.txt", shots.filePath("not-a-folder") + "/");
  EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::kWriteFailed);
  ASSERT_EQ(rec.messages.size(), 1);
  EXPECT_TRUE(rec.messages[0].startsWith("could not write " + shots.filePath("not-a-folder") + "/log.bmp: "))
      << rec.messages[0].toStdString();
  EXPECT_EQ(rec.not_found_boxes, 0);
  EXPECT_TRUE(w.check_b->isVisible());
  EXPECT_TRUE(w.button_s->isHidden());
}

// A stand-in converter: a shell script that does nothing.
void MakeExecutable(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nexit 0\n");
  f.close();
  ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

TEST(ConverterLookup, OwnFolderFirstThenPath) {
  testing::TestApp();
  QTemporaryDir own, on_path, empty;
  MakeExecutable(own.filePath("nconvert"));
  MakeExecutable(on_path.filePath("nconvert"));

  const QByteArray saved_path = qgetenv("PATH");
  qputenv("PATH", on_path.path().toLocal8Bit());
  EXPECT_EQ(FindConverter({{own.path()}, true}), own.filePath("nconvert"));
  EXPECT_EQ(FindConverter({{empty.path()}, true}), on_path.filePath("nconvert"));
  EXPECT_EQ(FindConverter({{empty.path()}, false}), "");
  qputenv("PATH", empty.path().toLocal8Bit());
  EXPECT_EQ(FindConverter({{empty.path()}, true}), "");
  qputenv("PATH", saved_path);

#ifdef QUORVEL_NCONVERT_PATH
  // The program's own folder is where the build puts the converter.
  EXPECT_EQ(FindConverter(DefaultConverterLookup()), QFileInfo(QUORVEL_NCONVERT_PATH).absoluteFilePath());
#endif
  EXPECT_EQ(ConverterArguments("/my shots/log.bmp"),
            (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet", "-D",
                         "/my shots/log.bmp"}));
}

// An installed decoder (usr/bin/quorvel-decoder) finds the converter in
// usr/libexec/quorvel-decoder/, never on the PATH under its name; one beside
// the program (the portable build, or another converter of that name put
// there) still comes first.
TEST(ConverterLookup, InstalledTreeHelperFolderAfterOwnFolder) {
  testing::TestApp();
  QTemporaryDir root, on_path;
  ASSERT_TRUE(QDir(root.path()).mkpath("usr/bin"));
  ASSERT_TRUE(QDir(root.path()).mkpath("usr/libexec/quorvel-decoder"));
  const QString bin = root.filePath("usr/bin");
  const QString helper = root.filePath("usr/libexec/quorvel-decoder/nconvert");
  MakeExecutable(helper);
  MakeExecutable(on_path.filePath("nconvert"));
  const QByteArray saved_path = qgetenv("PATH");
  qputenv("PATH", on_path.path().toLocal8Bit());

  EXPECT_EQ(FindConverter(ConverterLookupFor(bin)), helper);
  MakeExecutable(bin + "/nconvert");
  EXPECT_EQ(FindConverter(ConverterLookupFor(bin)), bin + "/nconvert");
  QFile::remove(helper);
  QFile::remove(bin + "/nconvert");
  EXPECT_EQ(FindConverter(ConverterLookupFor(bin)), on_path.filePath("nconvert"));
  qputenv("PATH", saved_path);
}

}  // namespace
}  // namespace quorvel
