// SPDX-License-Identifier: GPL-3.0-or-later
// The about dialog "Info": title, version, a short disclaimer and a picture.
// Modeless; the window keeps one instance and builds it afresh after it has
// been closed.
#pragma once

#include <QDialog>

class QLabel;

namespace quorvel {

inline constexpr const char* kVersionLine = "Version 0.5    (25 February 2018)";

class InfoDialog : public QDialog {
  Q_OBJECT

 public:
  explicit InfoDialog(QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* versionLabel() const { return version_; }
  QLabel* disclaimerLabel() const { return disclaimer_; }
  QLabel* picture() const { return picture_; }

 private:
  QLabel* title_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* disclaimer_ = nullptr;
  QLabel* picture_ = nullptr;
};

}  // namespace quorvel
