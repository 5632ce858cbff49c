// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot_button.h"

#include <QDir>
#include <QPushButton>
#include <utility>

#include "app/screenshot.h"

namespace quorvel {

ScreenshotButton::ScreenshotButton(QWidget& client_area, QWidget& window,
                                   std::function<QString()> current_file,
                                   std::function<void(const QString& text)> say)
    : QObject(&window),
      client_area_(client_area),
      window_(window),
      current_file_(std::move(current_file)),
      say_(std::move(say)) {
  button_ = new QPushButton(QStringLiteral("S"), &client_area);
  button_->setObjectName(QStringLiteral("Command1"));
  connect(button_, &QPushButton::clicked, this, &ScreenshotButton::Take);
  SetConverterLookup(DefaultConverterLookup());
}

ScreenshotButton::~ScreenshotButton() = default;

void ScreenshotButton::SetDefaultImageFolder(const QString& folder) {
  image_folder_ = folder;
  image_folder_given_ = false;
}

void ScreenshotButton::SetImageFolder(const QString& folder) {
  image_folder_ = folder;
  image_folder_given_ = true;
}

void ScreenshotButton::SetConverterLookup(const ConverterLookup& lookup) {
  taker_ = std::make_unique<ScreenshotTaker>(
      lookup, ScreenshotTaker::Hooks{say_, [this] { ShowConverterNotFoundBox(&window_); }});
}

void ScreenshotButton::Take() {
  const QString current_file = current_file_();
  // The Pictures folder an installed program falls back to is made at its
  // first screenshot; a folder conf.ini names must exist already.
  if (!image_folder_given_ && !current_file.isEmpty()) QDir().mkpath(image_folder_);
  // The client area as the operator sees it, the chart's "B" box included,
  // without the "S" button that takes the picture.
  taker_->Take(client_area_, {button_}, current_file, image_folder_);
}

}  // namespace quorvel
