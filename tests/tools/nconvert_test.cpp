// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "tools/nconvert/convert_options.h"
#include "tools/nconvert/palette.h"
#include "tools/nconvert/png_conversion.h"

namespace quorvel {
namespace {

// The background colour is the one that -transpcolor 240 240 240 turns transparent in the tests.
constexpr QRgb kBackground = 0xFFF0F0F0;  // 240,240,240: the window's background
constexpr QRgb kRed = 0xFFC81E1E;
constexpr QRgb kBlue = 0xFF1E3CC8;

struct ConverterRun {
  int exit_code;
  QString stderr_text;
};

// Runs the built converter as a child process; after 30 s it is killed and a failure is recorded.
ConverterRun RunConverter(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(QUORVEL_NCONVERT_PATH), args);
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(5000);
    ADD_FAILURE() << "converter did not finish";
    return {-1, {}};
  }
  // A crash gives -1 instead of Qt's exit code, so tests that expect a nonzero code still catch
  // it.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromLocal8Bit(p.readAllStandardError())};
}

// A small picture like a screenshot: background with two coloured panels.
QImage ScreenshotLike() {
  // A 40 by 30 image with a 16 by 10 red panel and a 14 by 8 blue panel, so three colours in all.
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(kBackground);
  for (int y = 5; y < 15; ++y)
    for (int x = 4; x < 20; ++x) img.setPixel(x, y, kRed);
  for (int y = 18; y < 26; ++y)
    for (int x = 22; x < 36; ++x) img.setPixel(x, y, kBlue);
  return img;
}

QStringList ScreenshotCommand(const QString& bmp) {
  // -D is the flag that turns on delete_source in the parser test below; the file path comes last,
  // as a single argument.
  return {"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet", "-D", bmp};
}

TEST(NconvertProgram, ScreenshotCommandWritesTransparentPngAndDeletesBmp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Blanks in the folder and name: the path is one argument.
  ASSERT_TRUE(QDir(dir.path()).mkpath("shots of today"));
  const QString bmp = dir.filePath("shots of today/pass 1.bmp");
  const QImage original = ScreenshotLike();
  ASSERT_TRUE(original.save(bmp, "BMP"));

  const ConverterRun run = RunConverter(ScreenshotCommand(bmp));
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text.toStdString();

  const QString png = dir.filePath("shots of today/pass 1.png");
  EXPECT_FALSE(QFile::exists(bmp));
  QImage converted(png, "PNG");
  ASSERT_FALSE(converted.isNull());
  ASSERT_EQ(converted.size(), original.size());
  // The PNG may load as indexed or RGB; converting to ARGB32 makes pixel() return alpha the same
  // way for every pixel.
  converted = converted.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < original.height(); ++y) {
    for (int x = 0; x < original.width(); ++x) {
      const QRgb want = original.pixel(x, y);
      const QRgb got = converted.pixel(x, y);
      // Background pixels must be fully transparent, and every other pixel must keep its exact
      // opaque colour.
      if (want == kBackground) {
        ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
      } else {
        ASSERT_EQ(got, want) << x << "," << y;  // opaque and unchanged
      }
    }
  }
  // No temporary file is left beside the result.
  EXPECT_EQ(QDir(dir.filePath("shots of today")).entryList(QDir::Files), QStringList{"pass 1.png"});
}

TEST(NconvertProgram, WithoutDeleteTheSourceStays) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("keep.bmp");
  ASSERT_TRUE(ScreenshotLike().save(bmp, "BMP"));
  const ConverterRun run = RunConverter({"-out", "png", "-quiet", bmp});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text.toStdString();
  EXPECT_TRUE(QFile::exists(bmp));
  // Without -transpcolor every pixel stays opaque.
  const QImage png(dir.filePath("keep.png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.pixel(0, 0), kBackground);
}

// Three failing inputs: garbage after a "BM" header, a real bitmap cut to 40 bytes, and a path
// that does not exist.
TEST(NconvertProgram, UnreadableInputFailsAndIsKept) {
  QTemporaryDir dir;
  const QString corrupt = dir.filePath("corrupt.bmp");
  {
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM this is not a bitmap at all");
  }
  const QString truncated = dir.filePath("truncated.bmp");
  {
    QImage big(64, 64, QImage::Format_RGB32);
    big.fill(kRed);
    ASSERT_TRUE(big.save(truncated, "BMP"));
    QFile f(truncated);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(40));  // header cut short
  }
  const QString missing = dir.filePath("missing.bmp");

  for (const QString& input : {corrupt, truncated, missing}) {
    SCOPED_TRACE(input.toStdString());
    // Saved first because the missing input must stay missing, while the others must be kept.
    const bool existed = QFile::exists(input);
    const ConverterRun run = RunConverter(ScreenshotCommand(input));
    EXPECT_NE(run.exit_code, 0);
    EXPECT_TRUE(run.stderr_text.contains(input)) << run.stderr_text.toStdString();
    EXPECT_EQ(QFile::exists(input), existed);
    // A failed conversion must not leave a PNG, not even a partial one.
    EXPECT_FALSE(QFile::exists(PngPathFor(input)));
  }
}

TEST(NconvertProgram, UnwritableOutputKeepsTheSource) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("shot.bmp");
  ASSERT_TRUE(ScreenshotLike().save(bmp, "BMP"));
  // A folder stands where the PNG would go, so it cannot be written even as root.
  ASSERT_TRUE(QDir(dir.path()).mkdir("shot.png"));
  const ConverterRun run = RunConverter(ScreenshotCommand(bmp));
  EXPECT_NE(run.exit_code, 0);
  EXPECT_TRUE(QFile::exists(bmp));
}

TEST(ConvertArguments, CommandLines) {
  const auto ok = ParseConvertArguments(ScreenshotCommand("/tmp/a b.bmp"));
  ASSERT_TRUE(std::holds_alternative<ConvertOptions>(ok));
  const auto& o = std::get<ConvertOptions>(ok);
  EXPECT_EQ(o.transparent, std::optional<QRgb>(qRgb(240, 240, 240)));
  EXPECT_EQ(o.colors, 256);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.delete_source);
  EXPECT_EQ(o.files, QStringList{"/tmp/a b.bmp"});

  // Each of these argument lists must give the error-message alternative instead of options.
  const QList<QStringList> refused = {
      {},
      {"-out", "png"},                                         // no file
      {"x.bmp"},                                               // no format
      {"-out", "jpeg", "x.bmp"},                               // unsupported format
      {"-out", "png", "-transpcolor", "240", "240", "x.bmp"},  // two components
      {"-out", "png", "-transpcolor", "240", "256", "0", "x.bmp"},
      {"-out", "png", "-colors", "1", "x.bmp"},
      {"-out", "png", "-colors", "257", "x.bmp"},
      {"-out", "png", "-colors", "many", "x.bmp"},
      {"-out", "png", "-rotate", "x.bmp"},
  };
  for (const QStringList& args : refused) {
    EXPECT_TRUE(std::holds_alternative<QString>(ParseConvertArguments(args))) << args.join(' ').toStdString();
  }
}

TEST(ConvertArguments, PngNames) {
  // Only the file name's last extension is replaced; a name without an extension gets ".png"
  // appended, and a leading-dot name counts as having no extension.
  const QList<std::pair<QString, QString>> cases = {
      {"/p/log.bmp", "/p/log.png"},         {"/p/capture", "/p/capture.png"},
      {"/p.d/capture", "/p.d/capture.png"},  // the dot of a folder is no extension
      {"/p/a.b.bmp", "/p/a.b.png"},         {"/p/.hidden", "/p/.hidden.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PngPathFor(in), out) << in.toStdString();
}

TEST(ReduceColors, KeepsFewColoursExactly) {
  // Three opaque colours plus one fully transparent pixel make exactly four colours, so a
  // four-entry palette must reproduce the image exactly.
  QImage img = ScreenshotLike().convertToFormat(QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(240, 240, 240, 0));
  const QImage reduced = ReduceColors(img, 4);
  ASSERT_EQ(reduced.format(), QImage::Format_Indexed8);
  EXPECT_LE(reduced.colorCount(), 4);
  EXPECT_EQ(reduced.convertToFormat(QImage::Format_ARGB32), img);
}

TEST(ReduceColors, ManyColoursStayCloseWithinTheLimit) {
  // A smooth 64 x 64 gradient: 4096 colours.
  QImage img(64, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 4, 128));
  for (int limit : {2, 16, 256}) {
    SCOPED_TRACE(limit);
    const QImage reduced = ReduceColors(img, limit);
    ASSERT_LE(reduced.colorCount(), limit);
    const QImage back = reduced.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> distinct;
    double error = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const QRgb a = img.pixel(x, y), b = back.pixel(x, y);
        distinct.insert(b);
        error +=
            std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    }
    // With 4096 inputs, the reduced image must use every palette entry, not just stay under the
    // limit.
    EXPECT_EQ(distinct.size(), limit);  // every entry is used
    // Median cut over a 256 x 256 square: each of n boxes spans about 256/sqrt(n)
    // per axis, so the mean error per channel stays well under that.
    const double mean_per_channel = error / (64 * 64 * 2);
    EXPECT_LT(mean_per_channel, 128.0 / std::sqrt(double(limit))) << mean_per_channel;
  }
}

}  // namespace
}  // namespace quorvel
