// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on a window: the local files among what is dropped are handed
// on together, to be opened as files given on the command line are.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

namespace quorvel {

class FileDrop : public QObject {
  Q_OBJECT

 public:
  // Makes target take drops; open gets the local files of each drop that has
  // any. The drop lives as long as target.
  FileDrop(QWidget& target, std::function<void(const QStringList& paths)> open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QStringList& paths)> open_;
};

}  // namespace quorvel
