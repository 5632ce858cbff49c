// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window keeps what it remembers between runs: Recent Files, the
// plot window's channels and place, the window's size and place and the
// chart's mode. It is one file beside conf.ini and limits.ini in the user's
// configuration folder, $XDG_CONFIG_HOME/quorvel-decoder/quorvel-decoder.conf
// (QSettings' file for the organisation and application names set here).
//
// Versions up to 0.5 kept it in $XDG_CONFIG_HOME/quorvel/quorvel-decoder.conf;
// the first run that finds no file in the new place takes that one over.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// The window's size, place and state (maximised or not) between runs: kept
// as it closes, and brought back as it opens (centred on its screen the
// first time, or when what was kept no longer fits).
void KeepWindowPlace(const QWidget& window);
void RestoreWindowPlace(QWidget& window);

// The organisation name the application sets, which names the folder of the
// settings file: the decoder's own folder in the configuration folder.
inline constexpr char kSettingsOrganisation[] = "quorvel-decoder";

// The settings file of a version up to 0.5, in configuration folder `config`.
QString OldSettingsFile(const QString& config);

// Copies every setting of `old_file` into `new_file` when `new_file` does not
// stand yet and `old_file` does; true when it did. The old file is left as it
// is (an older version may still run), and from then on the new one stands,
// so nothing is taken over twice.
bool TakeOverSettings(const QString& old_file, const QString& new_file);

// Sets the application's organisation name (QSettings() names the new file
// from then on) and takes over the old file once. Call after the
// QApplication is made and its name is set. Returns the settings file's path.
QString UseSettingsFile();

}  // namespace quorvel
