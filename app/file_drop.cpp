// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace quorvel {

// The filter's QObject parent is target, so Qt deletes it together with the widget and no owner
// has to keep it.
FileDrop::FileDrop(QWidget& target, std::function<void(const QStringList& paths)> open)
    : QObject(&target), open_(std::move(open)) {
  target.setAcceptDrops(true);
  // As an event filter this object sees the drag and drop events before target's own handlers do.
  target.installEventFilter(this);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    if (enter->mimeData()->hasUrls()) enter->acceptProposedAction();
    // Every DragEnter is consumed here: a drag with no URLs is left unaccepted, so target does not
    // offer to take it.
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    for (const QUrl& url : drop->mimeData()->urls()) {
      // Only local files are passed on; dropping a local file together with a web link hands open_
      // the single path.
      if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    // A drop without any local file is neither accepted nor passed on, yet it is still consumed.
    if (!paths.isEmpty()) {
      drop->acceptProposedAction();
      open_(paths);
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorvel
