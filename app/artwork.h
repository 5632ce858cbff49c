// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own pictures, drawn in code: the window icon and the picture
// of the about dialog (a small satellite over the Earth's limb).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

class QPainter;

namespace quorvel {

QPixmap SatellitePicture(QSize size);

// The program's icon: the satellite on a round patch of night sky, drawn into
// a square of side pixels from its top left corner. The solar cells' grid is
// drawn where detailed (it blurs into noise below 32 pixels). The desktop's
// icons (PNGs of every size and the SVG) are drawn by this same code.
void DrawAppIcon(QPainter& p, double side, bool detailed);
QImage AppIconImage(int side);
QIcon AppIcon();

}  // namespace quorvel
