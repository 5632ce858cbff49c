// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window reads its settings and writes its files.
//
// The portable build keeps everything beside the program: conf.ini,
// limits.ini, screenshots and captures in build/bin/. An installed program
// lives in a folder the user cannot (or, in /usr, must not) write, so it
// reads its settings from the user's configuration folder,
// ~/.config/quorvel-decoder/ ($XDG_CONFIG_HOME/quorvel-decoder), and writes
// screenshots into the user's Pictures folder and captures into the user's
// data folder. Whatever stands beside the program always comes first.
// Exports go beside the file opened, or, where that folder cannot be written
// (the installed sample pass), into the user's Documents folder.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace quorvel {

// The name of the decoder's folders in the user's configuration and Pictures
// folders.
inline constexpr char kProgramFolderName[] = "quorvel-decoder";

// The folder of the converter and other helper programs, relative to the
// folder of the decoder's executable in an installed tree
// (bin/ -> libexec/quorvel-decoder/).
QString HelperFolderFrom(const QString& program_directory);

// The user's configuration folder of the decoder,
// $XDG_CONFIG_HOME/quorvel-decoder (by default ~/.config/quorvel-decoder).
QString UserConfigFolder();

// The user's data folder of the decoder, $XDG_DATA_HOME/quorvel-decoder (by
// default ~/.local/share/quorvel-decoder): captures of an installed program.
QString UserDataFolder();

// The folders conf.ini and limits.ini are looked for in, in this order: the
// program's folder, then the user's configuration folder.
QStringList SettingsFolders(const QString& program_directory);

// The path of name in the first of folders that holds it; empty when none
// does. Each file is looked for on its own: conf.ini may come from one folder
// and limits.ini from the other.
QString FindSettingsFile(const QStringList& folders, const QString& name);

// A path written in conf.ini: an absolute path as it is, a relative one taken
// from the folder conf.ini was read from.
QString PathFromSettings(const QString& settings_folder, const std::string& written);

// True for /usr and everything inside it (symbolic links followed).
bool LiesUnderUsr(const QString& folder);

// True when the program may put its files beside itself: its folder can be
// written and does not lie under /usr (an installed program never writes
// there, even when run by root).
bool CanWriteBeside(const QString& program_directory);

// The folder screenshots go to when conf.ini names none (with a trailing
// separator): the program's folder, or, where that cannot be written,
// quorvel-decoder/ in the user's Pictures folder.
QString DefaultImageFolder(const QString& program_directory);

// quorvel-decoder/ in the user's Documents folder (by default
// ~/Documents/quorvel-decoder): exports of files whose own folder cannot be
// written.
QString UserDocumentsFolder();

// Where an export is written whose place beside the opened file is `path`:
// there where its folder can be written (CanWriteBeside) or does not stand as
// a folder (the write then fails and says why), else the same name in
// UserDocumentsFolder(), which is made then. `note` says the move for the
// message line (" (<folder> cannot be written)"); empty when not moved.
struct ExportPlace {
  QString path;
  QString note;
};
ExportPlace PlaceExport(const QString& path);

}  // namespace quorvel
