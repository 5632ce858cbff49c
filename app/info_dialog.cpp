// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/info_dialog.h"

#include <QFrame>
#include <QLabel>

#include "app/artwork.h"
#include "ui/twips.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// Rectangles in twips as x, y, width, height, turned into pixels by one Twips; kDialogClient gives
// only the client area's size.
constexpr TwipsRect kDialogClient{0, 0, 8865, 4245};
constexpr TwipsRect kTitle{120, 240, 3975, 375};
constexpr TwipsRect kVersionFrame{120, 1560, 3375, 615};
// Relative to the frame, because version_ is a child of the frame and not of the dialog.
constexpr TwipsRect kVersionLabel{120, 240, 3135, 255};  // inside the frame
constexpr TwipsRect kDisclaimer{120, 2400, 3975, 1200};
constexpr TwipsRect kPicture{4200, 120, 4500, 3480};

constexpr const char* kDisclaimerText =
    "Decodes the housekeeping telemetry of QUORVEL-4 for receiving stations. "
    "It is offered as it is, without any warranty: check decoded values "
    "before you act on them.";

}  // namespace

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  // A fixed single border with only the close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);
  SetBackground(this, Qt::white);

  // One conversion made for parent scales every rectangle below alike, so the layout keeps its
  // proportions.
  const Twips twips = Twips::ForWidget(parent);
  // A fixed size, together with the fixed-size window hint above, leaves the dialog unable to be
  // resized.
  setFixedSize(twips.Size(kDialogClient.width, kDialogClient.height));

  title_ = new QLabel(QStringLiteral("QUORVEL-4 Telemetry Decoder"), this);
  title_->setObjectName(QStringLiteral("Label1"));
  title_->setFont(DialogFont(13.5));
  title_->setGeometry(twips.Rect(kTitle));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  SetBackground(frame, Qt::white);
  frame->setGeometry(twips.Rect(kVersionFrame));

  // Loading the dialog writes the version line and the disclaimer.
  version_ = new QLabel(frame);
  version_->setObjectName(QStringLiteral("Label2"));
  version_->setFont(DialogFont());
  version_->setAlignment(Qt::AlignCenter);
  // Placed in frame coordinates: 120 twips from the frame's left edge and 240 from its top.
  version_->setGeometry(twips.Rect(kVersionLabel));
  version_->setText(QLatin1String(kVersionLine));

  disclaimer_ = new QLabel(this);
  disclaimer_->setObjectName(QStringLiteral("Label3"));
  disclaimer_->setFont(DialogFont());
  // Word wrap spreads the disclaimer over the 1200 twips height of kDisclaimer instead of one
  // clipped line.
  disclaimer_->setWordWrap(true);
  disclaimer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColour(disclaimer_, kQuietGrey);
  disclaimer_->setGeometry(twips.Rect(kDisclaimer));
  disclaimer_->setText(QLatin1String(kDisclaimerText));

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("Picture1"));
  const QRect picture_rect = twips.Rect(kPicture);
  picture_->setGeometry(picture_rect);
  // The pixmap is built at the label's pixel size, so the picture fills the rectangle exactly.
  picture_->setPixmap(SatellitePicture(picture_rect.size()));

  setWindowIcon(AppIcon());

  // Centred last, once the fixed size is set, so the final size is what gets centred.
  CentreOnScreen(this);
}

}  // namespace quorvel
