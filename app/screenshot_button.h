// SPDX-License-Identifier: GPL-3.0-or-later
// The window's "S" button (Command1) and the screenshot it takes: a picture of
// the client area as the operator sees it, without the button itself, named
// after the file last opened and written into the picture folder (see
// ScreenshotTaker). The window places the button.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/converter_lookup.h"

class QPushButton;
class QWidget;

namespace quorvel {

class ScreenshotTaker;

class ScreenshotButton : public QObject {
  Q_OBJECT

 public:
  // The button is built in client_area, which the picture shows; the box
  // that says the converter is missing opens over window. current_file is
  // the file the picture is named after, say the message line.
  ScreenshotButton(QWidget& client_area, QWidget& window, std::function<QString()> current_file,
                   std::function<void(const QString& text)> say);
  ~ScreenshotButton() override;

  QPushButton* button() const { return button_; }
  // Where pictures go, with a trailing separator.
  const QString& imageFolder() const { return image_folder_; }

  // The folder the program chose (DefaultImageFolder): made at the first
  // picture if it is not there yet.
  void SetDefaultImageFolder(const QString& folder);
  // IMAGE_PATH: a folder conf.ini names must exist already.
  void SetImageFolder(const QString& folder);
  // Where the converter is looked for (its own folder, then the PATH, by default).
  void SetConverterLookup(const ConverterLookup& lookup);

 public slots:
  void Take();

 private:
  QWidget& client_area_;
  QWidget& window_;
  std::function<QString()> current_file_;
  std::function<void(const QString& text)> say_;
  QPushButton* button_ = nullptr;
  QString image_folder_;
  bool image_folder_given_ = false;  // IMAGE_PATH given
  std::unique_ptr<ScreenshotTaker> taker_;
};

}  // namespace quorvel
