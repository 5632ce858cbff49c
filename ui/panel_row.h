// SPDX-License-Identifier: GPL-3.0-or-later
// One channel as the channel panel shows it: the option's caption, the value
// box's text for the record on view (empty when none is shown) and the unit.
// The panel hands these rows to what reports the panel, so nothing outside it
// reads its widgets.
#pragma once

#include <QString>

namespace quorvel {

struct PanelRow {
  QString caption;
  QString value;
  QString unit;
};

}  // namespace quorvel
