#pragma once
// The tray menu: the running scan, Rescan and Eject for every catalogued
// device that is online, the mounted volumes not catalogued yet, Open,
// Preferences and Quit. The model is a pure reading of AppState; `TrayIcon` shows it in the
// system tray and rebuilds the menu when any of its inputs signal, once per
// turn of the event loop, as progress arrives up to ten times a second.
//
// The icon shows while "showMenuBarExtra" (on unless turned off) or
// "keepRunningInMenuBar" is on and the desktop has a tray, and follows the
// settings window's changes of either at once; a tray icon cannot be
// removed by the user here, so the settings are only read. It carries a
// badge while a scan is queued, running or paused. The icon is the
// program's own (the name its desktop entry uses). A click on it (or a
// StatusNotifier host's Activate) brings the window back, as "Open
// Quillmarsh" does.
//
// A tray that starts after the program (a panel restarted, a host started
// late) is looked for every two seconds while there is none; its coming
// and going is announced to the settings window through
// AppState::trayPreferencesChanged.
#include "MenuEntry.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace qm {

class AppState;

namespace TrayMenu {
// `openWindow` brings the window back (or shows it again); `quit` ends the
// application.
QList<MenuEntry> entries(AppState& app, const std::function<void()>& openWindow, const std::function<void()>& quit);
// Some scan is queued, running or paused.
bool scanActive(const AppState& app);
// Whether the settings ask for the icon (the tray's presence aside).
bool wanted(const AppState& app);
} // namespace TrayMenu

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `trayAvailable` says whether the desktop has a system tray (Qt's
    // answer when empty; tests replace it).
    TrayIcon(AppState& app, std::function<void()> openWindow, std::function<bool()> trayAvailable = {},
             QObject* parent = nullptr);
    ~TrayIcon() override;

    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* icon() const { return icon_; }
    // The icon as it is drawn now, with or without the scan badge.
    QIcon currentIcon() const { return icon_ ? QIcon(iconFor(badged_)) : QIcon(); }
    bool badged() const { return badged_; }
    // Shows or hides the icon as the settings and the desktop say.
    void refreshVisibility();
    // The icon is asked to show (on a desktop with a tray).
    bool shown() const;

signals:
    // After the menu was rebuilt (tests wait for it).
    void rebuilt();

private:
    void scheduleRebuild();
    void rebuild();
    void watchScans();
    void watchTray();
    static QIcon iconFor(bool badge);

    AppState& app_;
    std::function<void()> openWindow_;
    std::function<bool()> trayAvailable_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    bool pending_ = false;
    bool badged_ = false;
    bool trayThere_ = false; // the desktop's answer when last asked
};

} // namespace qm
