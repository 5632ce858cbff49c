// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace quorvel {

namespace {

// A satellite body with two solar wings and a whip antenna, centred on c,
// s pixels across.
void DrawSatellite(QPainter& p, QPointF c, double s, bool detailed) {
  const double body = s * 0.22;
  const double wing_w = s * 0.34;
  const double wing_h = s * 0.16;
  // save() and the restore() at the end bracket the translate and rotate, so the caller's painter
  // comes back unchanged; every coordinate below is relative to c and tilted 18 degrees
  // counter-clockwise on screen, because Qt's positive angles turn clockwise with y pointing down.
  p.save();
  p.translate(c);
  p.rotate(-18);

  // Solar wings with their cell grid.
  const QColor cell(40, 70, 160);
  const QColor frame(210, 215, 225);
  for (int side : {-1, 1}) {
    // side -1 puts the wing to the left, ending at the body's left face (-body / 2); side 1 starts
    // at the right face; both are centred on y = 0. For s = 100 the whole span is 34 + 22 + 34 =
    // 90 pixels.
    const QRectF wing(side < 0 ? -body / 2 - wing_w : body / 2, -wing_h / 2, wing_w, wing_h);
    // The 1-pixel floor keeps the frame visible on small icons: s = 15 gives 0.18, which is drawn
    // as 1.
    p.setPen(QPen(frame, std::max(1.0, s * 0.012)));
    p.setBrush(cell);
    p.drawRect(wing);
    if (detailed) {
      p.setPen(QPen(QColor(120, 150, 220), std::max(1.0, s * 0.004)));
      // Three vertical lines at the quarters, together with the horizontal midline below, split
      // each wing into 4 × 2 cells.
      for (int i = 1; i < 4; ++i) {
        const double x = wing.left() + wing.width() * i / 4;
        p.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
      }
      p.drawLine(QPointF(wing.left(), 0), QPointF(wing.right(), 0));
    }
  }

  // The cube body.
  QLinearGradient gold(QPointF(-body / 2, -body / 2), QPointF(body / 2, body / 2));
  // The gradient runs from the body's top-left corner to its bottom-right one, so the lighter gold
  // sits at the top left.
  gold.setColorAt(0, QColor(245, 205, 90));
  gold.setColorAt(1, QColor(180, 130, 40));
  p.setPen(QPen(QColor(110, 80, 20), std::max(1.0, s * 0.01)));
  p.setBrush(gold);
  p.drawRect(QRectF(-body / 2, -body / 2, body, body));

  // Antenna with its tip.
  p.setPen(QPen(QColor(230, 230, 230), std::max(1.0, s * 0.012)));
  // The antenna rises 0.22 s above the body's top face, and the red tip is centred on its end. The
  // tip's radius never drops below 2 pixels.
  p.drawLine(QPointF(0, -body / 2), QPointF(0, -body / 2 - s * 0.22));
  p.setBrush(QColor(230, 60, 50));
  p.setPen(Qt::NoPen);
  const double tip = std::max(2.0, s * 0.03);
  p.drawEllipse(QPointF(0, -body / 2 - s * 0.22), tip, tip);
  p.restore();
}

}  // namespace

QPixmap SatellitePicture(QSize size) {
  QPixmap pixmap(size);
  const double w = size.width();
  const double h = size.height();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  // Night sky.
  QLinearGradient sky(QPointF(0, 0), QPointF(0, h));
  sky.setColorAt(0, QColor(5, 10, 30));
  sky.setColorAt(1, QColor(20, 35, 80));
  // The sky fill covers every pixel of the pixmap before anything else is drawn.
  p.fillRect(pixmap.rect(), sky);

  // A few stars at fixed places, so the picture is the same every time.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 240));
  // Star positions are fractions of the width and height, so they scale with the size, while their
  // 1.2-pixel radius does not.
  const double stars[][2] = {{0.08, 0.10}, {0.22, 0.30}, {0.35, 0.08}, {0.52, 0.22}, {0.66, 0.05},
                             {0.81, 0.18}, {0.92, 0.35}, {0.12, 0.48}, {0.45, 0.40}, {0.74, 0.44}};
  for (const auto& s : stars) p.drawEllipse(QPointF(s[0] * w, s[1] * h), 1.2, 1.2);

  // The Earth's limb with its thin blue atmosphere.
  const QPointF earth(w * 0.5, h * 1.9);
  // The disc's centre is 1.9 h down with a radius of 1.2 h, so its top lies at 0.7 h and only a
  // cap shows along the bottom. The glow disc reaches up to 0.628 h.
  const double radius = h * 1.2;
  QRadialGradient glow(earth, radius * 1.06);
  // Stops from 0.90 to 1.0 fade the glow out at its rim. The land disc drawn next has radius 1 /
  // 1.06 ≈ 0.943 of the glow's and hides the glow's inner part.
  glow.setColorAt(0.90, QColor(80, 160, 255, 200));
  glow.setColorAt(1.0, QColor(80, 160, 255, 0));
  p.setBrush(glow);
  p.drawEllipse(earth, radius * 1.06, radius * 1.06);
  QRadialGradient land(earth, radius);
  land.setColorAt(0.85, QColor(20, 70, 140));
  land.setColorAt(1.0, QColor(60, 130, 200));
  p.setBrush(land);
  p.drawEllipse(earth, radius, radius);

  // The orbit, dashed.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 110), 1.2, Qt::DashLine));
  // The orbit spans from 0.40 h to 0.84 h vertically and is drawn over the Earth's cap.
  p.drawEllipse(QPointF(w * 0.5, h * 0.62), w * 0.46, h * 0.22);

  // The satellite is sized from the shorter side, so a wide picture does not stretch it, and the
  // picture always shows the cell grid.
  DrawSatellite(p, QPointF(w * 0.56, h * 0.38), std::min(w, h) * 0.75, true);
  return pixmap;
}

void DrawAppIcon(QPainter& p, double side, bool detailed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 35, 80));
  // The half-pixel inset keeps the antialiased edge inside the square: for side 16 the patch runs
  // from 0.5 to 15.5.
  p.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
  DrawSatellite(p, QPointF(side / 2.0, side * 0.55), side * 0.95, detailed);
  p.restore();
}

QImage AppIconImage(int side) {
  // Premultiplied ARGB, filled transparent first, so the corners outside the round patch stay
  // see-through.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  DrawAppIcon(p, side, side >= 32);
  // The painter is ended so the image is no longer being painted on when it is returned.
  p.end();
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  // Each of the six sizes is drawn separately, so the small ones get no grid (AppIconImage draws
  // it from 32 pixels up).
  for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(AppIconImage(side)));
  return icon;
}

}  // namespace quorvel
