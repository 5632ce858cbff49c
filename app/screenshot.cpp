// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QWidget>
#include <utility>
#include <vector>

#include "app/file_writer.h"
#include "app/output_names.h"

namespace quorvel {
namespace {

// Hides widgets for the life of the guard and puts each back as it was, so a
// button that the configuration hid stays hidden afterwards. A hidden widget
// that has the focus lets go of it first: Qt would otherwise hand the focus
// on to the next control, the message line, which selects all of its text on
// taking it, and the picture and the window after it would show the text
// highlighted. The focus comes back when the widget does.
class HiddenWhileGrabbing {
 public:
  explicit HiddenWhileGrabbing(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets) {
      if (w == nullptr) continue;
      saved_.emplace_back(QPointer<QWidget>(w), w->isHidden());
      if (w->hasFocus()) {
        focused_ = w;
        w->clearFocus();
      }
      w->hide();
    }
  }
  ~HiddenWhileGrabbing() {
    for (auto& [widget, was_hidden] : saved_)
      if (widget) widget->setHidden(was_hidden);
    if (focused_ && focused_->isVisible()) focused_->setFocus(Qt::OtherFocusReason);
  }
  HiddenWhileGrabbing(const HiddenWhileGrabbing&) = delete;
  HiddenWhileGrabbing& operator=(const HiddenWhileGrabbing&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> saved_;
  QPointer<QWidget> focused_;
};

}  // namespace

ScreenshotTaker::ScreenshotTaker(ConverterLookup lookup, Hooks hooks)
    : lookup_(std::move(lookup)), hooks_(std::move(hooks)), converters_(std::make_unique<QObject>()) {}

ScreenshotTaker::~ScreenshotTaker() {
  // A converter still running is stopped without a word: nobody is left to tell.
  for (QProcess* p : converters_->findChildren<QProcess*>()) {
    p->disconnect();
    p->kill();
    p->waitForFinished(1000);
  }
}

void ScreenshotTaker::ConverterEnded(const QString& picture_path, const QString& png_path,
                                     const QString& failure) {
  const QString message = failure.isEmpty() ? png_path + QStringLiteral(" converted and saved")
                                            : QStringLiteral("could not convert ") + picture_path +
                                                  QStringLiteral(": ") + failure;
  if (hooks_.show_message) hooks_.show_message(message);
}

void ScreenshotTaker::Show(ScreenshotOutcome& outcome, const QString& message) {
  outcome.message = message;
  if (hooks_.show_message) hooks_.show_message(message);
}

ScreenshotOutcome ScreenshotTaker::Take(QWidget& window, const QList<QWidget*>& hide,
                                        const QString& current_file, const QString& image_directory) {
  ScreenshotOutcome outcome;
  // The pause for repainting runs other events; one of them must not start a
  // second screenshot inside this one.
  if (busy_) {
    outcome.status = ScreenshotOutcome::Status::kBusy;
    return outcome;
  }
  if (current_file.isEmpty()) {
    outcome.status = ScreenshotOutcome::Status::kNoInputFile;
    Show(outcome, QStringLiteral("no input file"));
    return outcome;
  }
  busy_ = true;
  outcome.picture_path = PicturePathFor(current_file, image_directory);
  outcome.png_path = PngPathFor(outcome.picture_path);

  WriteOutcome written;
  {
    HiddenWhileGrabbing hidden(hide);
    QCoreApplication::processEvents();
    // The client area's own rendering, without the frame and the menu bar:
    // panel, chart and bottom row, as the operator sees them.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "BMP")) {
      written = {false, CouldNotWriteMessage(outcome.picture_path,
                                             QStringLiteral("the window could not be copied"))};
    } else {
      written = WriteFileReplacing(outcome.picture_path, bmp);
    }
  }
  busy_ = false;

  if (!written.ok) {
    outcome.status = ScreenshotOutcome::Status::kWriteFailed;
    Show(outcome, written.message);
    return outcome;
  }
  Show(outcome, outcome.picture_path + QStringLiteral(" saved"));

  // Started as a program with its own argument list, never through a shell,
  // and not waited for: its end is told when it comes, and success only
  // when the PNG is really there.
  const QString converter = FindConverter(lookup_);
  auto* process = converter.isEmpty() ? nullptr : new QProcess(converters_.get());
  if (process != nullptr) {
    process->setProgram(converter);
    process->setArguments(ConverterArguments(outcome.picture_path));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
      delete process;
      process = nullptr;
    }
  }
  if (process == nullptr) {
    outcome.status = ScreenshotOutcome::Status::kConverterMissing;
    if (hooks_.converter_not_found) hooks_.converter_not_found();
    return outcome;
  }
  outcome.status = ScreenshotOutcome::Status::kConverterStarted;
  QObject::connect(process, &QProcess::finished, process,
                   [this, process, picture = outcome.picture_path, png = outcome.png_path](
                       int code, QProcess::ExitStatus status) {
                     QString failure;
                     if (status != QProcess::NormalExit) {
                       failure = QStringLiteral("the converter stopped before it was done");
                     } else if (code != 0) {
                       failure = QStringLiteral("the converter ended with status %1").arg(code);
                     } else if (!QFileInfo(png).isFile()) {
                       failure = QStringLiteral("the converter made no ") + png;
                     }
                     process->deleteLater();
                     ConverterEnded(picture, png, failure);
                   });
  return outcome;
}

void ShowConverterNotFoundBox(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace quorvel
