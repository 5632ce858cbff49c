// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot command ("S"): a BMP picture of the window, written into the
// image folder and handed to the converter, which turns it into a PNG with the
// window background transparent.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/converter_lookup.h"

class QWidget;

namespace quorvel {

struct ScreenshotOutcome {
  enum class Status {
    kNoInputFile,       // nothing opened yet: no name for the picture
    kWriteFailed,       // the BMP could not be written
    kConverterMissing,  // BMP written; no converter found or it would not start
    kConverterStarted,  // BMP written and the converter started (its end is told later)
    kBusy,              // a screenshot was already being taken
  };
  Status status = Status::kNoInputFile;
  QString picture_path;
  QString png_path;
  QString message;  // the last text given to the message line
};

class ScreenshotTaker {
 public:
  struct Hooks {
    std::function<void(const QString&)> show_message;  // the message line
    std::function<void()> converter_not_found;         // the "nconvert.exe not found" box
  };

  ScreenshotTaker(ConverterLookup lookup, Hooks hooks);
  ~ScreenshotTaker();

  // Hides the widgets in hide (the window's "S" button), lets
  // pending events run so the window repaints without them, grabs window,
  // writes the picture, restores each hidden widget to what it was (also when
  // writing fails), then starts the converter without waiting for it: the
  // window stays responsive while it runs.
  // Messages: "no input file"; picture + " saved"; "could not write " +
  // picture + ": " + reason; and once the converter has ended, PNG +
  // " converted and saved" when it ended with status 0 and the PNG is there,
  // otherwise "could not convert " + picture + ": " + reason.
  // The converter is stopped if the taker goes first.
  ScreenshotOutcome Take(QWidget& window, const QList<QWidget*>& hide, const QString& current_file,
                         const QString& image_directory);

 private:
  void Show(ScreenshotOutcome& outcome, const QString& message);
  void ConverterEnded(const QString& picture_path, const QString& png_path, const QString& failure);

  ConverterLookup lookup_;
  Hooks hooks_;
  bool busy_ = false;
  // The parent of running converters, so none outlives the taker.
  std::unique_ptr<QObject> converters_;
};

// The message box shown when the converter cannot be started: "nconvert.exe
// not found", titled "Error", information icon, OK.
void ShowConverterNotFoundBox(QWidget* parent);

}  // namespace quorvel
