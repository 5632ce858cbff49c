#include "app/screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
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
// button that the configuration hid stays hidden afterwards.
class HiddenWhileGrabbing {
 public:
  explicit HiddenWhileGrabbing(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets) {
      if (w == nullptr) continue;
      saved_.emplace_back(QPointer<QWidget>(w), w->isHidden());
      w->hide();
    }
  }
  ~HiddenWhileGrabbing() {
    for (auto& [widget, was_hidden] : saved_)
      if (widget) widget->setHidden(was_hidden);
  }
  HiddenWhileGrabbing(const HiddenWhileGrabbing&) = delete;
  HiddenWhileGrabbing& operator=(const HiddenWhileGrabbing&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> saved_;
};

}  // namespace

ScreenshotTaker::ScreenshotTaker(ConverterLookup lookup, Hooks hooks)
    : lookup_(std::move(lookup)), hooks_(std::move(hooks)) {}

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
    outcome.status = ScreenshotOutcome::Status::Busy;
    return outcome;
  }
  if (current_file.isEmpty()) {
    outcome.status = ScreenshotOutcome::Status::NoInputFile;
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
    outcome.status = ScreenshotOutcome::Status::WriteFailed;
    Show(outcome, written.message);
    return outcome;
  }
  Show(outcome, outcome.picture_path + QStringLiteral(" saved"));

  // Started as a program with its own argument list, never through a shell,
  // and not waited for: the PNG appears when the converter is done.
  const QString converter = FindConverter(lookup_);
  if (converter.isEmpty() || !QProcess::startDetached(converter, ConverterArguments(outcome.picture_path))) {
    outcome.status = ScreenshotOutcome::Status::ConverterMissing;
    if (hooks_.converter_not_found) hooks_.converter_not_found();
    return outcome;
  }
  outcome.status = ScreenshotOutcome::Status::ConverterStarted;
  Show(outcome, outcome.png_path + QStringLiteral(" converted and saved"));
  return outcome;
}

void ShowConverterNotFoundBox(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace quorvel
