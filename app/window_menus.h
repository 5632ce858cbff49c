// SPDX-License-Identifier: GPL-3.0-or-later
// The window's menu bar: File (Open KISS File, Open Text File, Passes…, Exit,
// Recent Files), TLM File (Write CSV File, Write TLM File), a place for the
// Plot menu, the "Info" command, and View (Packet Bytes, Alarms) after it; the Recent Files list behind its
// menu, and the two dialogs the menus open without blocking the window (the about dialog and the pass list,
// one of each).
//
// The window connects the commands to what they do; the menus only hold them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "decode/definition.h"

class QAction;
class QMainWindow;
class QMenu;

namespace quorvel {

class InfoDialog;
class PassListDialog;
class RecentFiles;
class LimitsTable;

class WindowMenus : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(const QStringList& paths)> open_files;  // a recent file, passes from the list
    std::function<void(const QString& text)> say;              // the message line
    std::function<const LimitsTable*()> limits;                // for the pass list
    std::function<QString()> pass_folder;                      // where the pass list first looks
    // The definition in use, for the pass list.
    std::function<std::shared_ptr<const Definition>()> definition;
  };

  WindowMenus(QMainWindow& window, Hooks hooks);
  ~WindowMenus() override;

  QAction* openKissFile() const { return open_kiss_; }    // File > Open KISS File
  QAction* openTextFile() const { return open_text_; }    // File > Open Text File
  QAction* passes() const { return passes_; }             // File > Passes…
  QAction* exit() const { return exit_; }                 // File > Exit
  QAction* writeCsvFile() const { return write_csv_; }    // TLM File > Write CSV File
  QAction* writeTlmFile() const { return write_tlm_; }    // TLM File > Write TLM File
  QAction* info() const { return info_; }                 // Info
  QAction* packetBytes() const { return packet_bytes_; }  // View > Packet Bytes
  QAction* alarms() const { return alarms_; }             // View > Alarms
  QMenu* recentFilesMenu() const { return recent_menu_; }
  RecentFiles& recentFiles() const { return *recent_files_; }

  // The Plot menu, after "TLM File".
  void AddPlotMenu(QMenu* plot);

  // File > Passes…: the pass list of the capture folder; showing it again
  // lists afresh. Info: the about dialog.
  void ShowPasses();
  void ShowInfo();
  InfoDialog* infoDialog() const;
  PassListDialog* passListDialog() const;

 private:
  void FillRecentFilesMenu();
  // Opens path, or takes it off the list with a message when it no longer exists.
  void OpenRecentFile(const QString& path);

  QMainWindow& window_;
  Hooks hooks_;
  std::unique_ptr<RecentFiles> recent_files_;
  QAction* open_kiss_ = nullptr;
  QAction* open_text_ = nullptr;
  QAction* passes_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* write_csv_ = nullptr;
  QAction* write_tlm_ = nullptr;
  QAction* info_ = nullptr;
  QAction* packet_bytes_ = nullptr;
  QAction* alarms_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QPointer<InfoDialog> info_dialog_;
  QPointer<PassListDialog> pass_list_;
};

}  // namespace quorvel
