// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_menus.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include "app/info_dialog.h"
#include "app/pass_list_dialog.h"
#include "app/recent_files.h"
#include "ui/ui_style.h"

namespace quorvel {
namespace {

// The menu bar underlines its mnemonics only while the operator reaches for
// them (Alt held, or the bar in use), as desktops do; the rest of the time
// it reads as it always has.
class MenuBarMnemonicStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == QStyle::SH_UnderlineShortcut) {
      const auto* bar = qobject_cast<const QMenuBar*>(widget);
      if (bar != nullptr && bar->activeAction() == nullptr &&
          !(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier))
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

// The desktop's keys for a standard command; `usual` where the platform names
// none (a bare X11 session, the offscreen platform).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const char* usual) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  if (keys.isEmpty()) keys.append(QKeySequence(QLatin1String(usual)));
  return keys;
}

}  // namespace

WindowMenus::WindowMenus(QMainWindow& window, Hooks hooks)
    : QObject(&window), window_(window), hooks_(std::move(hooks)) {
  QMenuBar* bar = window.menuBar();
  bar->setFont(DialogFont());
  // Each menu and command has its mnemonic (Alt+F opens File), and the
  // commands the desktop's usual keys where it has them (Ctrl+O to open,
  // Ctrl+Q to quit), shown beside them in the menus.
  auto* bar_style = new MenuBarMnemonicStyle;
  bar_style->setParent(this);
  bar->setStyle(bar_style);

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  open_kiss_ = file->addAction(QStringLiteral("&Open KISS File"));
  open_kiss_->setShortcuts(StandardKeys(QKeySequence::Open, "Ctrl+O"));
  open_kiss_->setObjectName(QStringLiteral("MnOpenKISSFile"));
  open_text_ = file->addAction(QStringLiteral("Open &Text File"));
  open_text_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  open_text_->setObjectName(QStringLiteral("MenuFileOpen"));
  passes_ = file->addAction(QStringLiteral("&Passes\u2026"));
  passes_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  passes_->setObjectName(QStringLiteral("MnuPasses"));
  recent_files_ = std::make_unique<RecentFiles>();
  recent_menu_ = file->addMenu(QStringLiteral("&Recent Files"));
  recent_menu_->setObjectName(QStringLiteral("MnuRecentFiles"));
  connect(recent_menu_, &QMenu::aboutToShow, this, &WindowMenus::FillRecentFilesMenu);
  FillRecentFilesMenu();
  // Exit stays the File menu's last item, as in every desktop program.
  exit_ = file->addAction(QStringLiteral("E&xit"));
  exit_->setShortcuts(StandardKeys(QKeySequence::Quit, "Ctrl+Q"));
  exit_->setObjectName(QStringLiteral("MenuFileExit"));

  QMenu* tlm = bar->addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  write_csv_ = tlm->addAction(QStringLiteral("Write &CSV File"));
  write_csv_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  write_csv_->setObjectName(QStringLiteral("WriteCSVFile"));
  write_tlm_ = tlm->addAction(QStringLiteral("Write T&LM File"));
  write_tlm_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  write_tlm_->setObjectName(QStringLiteral("WriteTLMFile"));

  // "Info" is a command on the menu bar itself, not a menu.
  info_ = bar->addAction(QStringLiteral("&Info"));
  info_->setObjectName(QStringLiteral("MnuInfo"));

  // View comes last, so the menus that were there before keep their places.
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("MnuView"));
  packet_bytes_ = view->addAction(QStringLiteral("Packet &Bytes"));
  packet_bytes_->setObjectName(QStringLiteral("MnuPacketBytes"));
  alarms_ = view->addAction(QStringLiteral("&Alarms"));
  alarms_->setObjectName(QStringLiteral("MnuAlarms"));
  connect(info_, &QAction::triggered, this, &WindowMenus::ShowInfo);
  connect(passes_, &QAction::triggered, this, &WindowMenus::ShowPasses);
}

WindowMenus::~WindowMenus() = default;

InfoDialog* WindowMenus::infoDialog() const { return info_dialog_.data(); }
PassListDialog* WindowMenus::passListDialog() const { return pass_list_.data(); }

void WindowMenus::AddPlotMenu(QMenu* plot) { window_.menuBar()->insertMenu(info_, plot); }

void WindowMenus::OpenRecentFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    recent_files_->Remove(path);
    FillRecentFilesMenu();
    hooks_.say(path + QStringLiteral(" no longer exists; it has been removed from Recent Files"));
    return;
  }
  hooks_.open_files({path});
}

void WindowMenus::FillRecentFilesMenu() {
  recent_menu_->clear();
  for (const QString& path : recent_files_->paths()) {
    // A '&' in a path is shown as it is, not taken for a mnemonic.
    QAction* action = recent_menu_->addAction(QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
    connect(action, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
  }
}

void WindowMenus::ShowPasses() {
  if (pass_list_.isNull()) {
    pass_list_ = new PassListDialog(hooks_.definition(), hooks_.limits(), &window_);
    pass_list_->setAttribute(Qt::WA_DeleteOnClose);
    // One pass opens as Open KISS File opens it (a .txt one as Open Text
    // File); several are read together, as files given on the command line.
    connect(pass_list_, &PassListDialog::openRequested, this,
            [this](const QStringList& paths) { hooks_.open_files(paths); });
    pass_list_->ScanFolder(hooks_.pass_folder());
  } else {
    pass_list_->SetLimits(hooks_.definition(), hooks_.limits());
    pass_list_->ScanFolder(pass_list_->folder());
  }
  pass_list_->show();
  pass_list_->raise();
  pass_list_->activateWindow();
}

void WindowMenus::ShowInfo() {
  if (info_dialog_.isNull()) {
    info_dialog_ = new InfoDialog(&window_);
    info_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  info_dialog_->show();
  info_dialog_->raise();
  info_dialog_->activateWindow();
}

}  // namespace quorvel
