// The program's own pictures, drawn in code: the window icon and the picture
// of the about dialog (a small satellite over the Earth's limb).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace quorvel {

QPixmap SatellitePicture(QSize size);
QIcon AppIcon();

}  // namespace quorvel
