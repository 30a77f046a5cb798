#pragma once
// What surrounds the main window while the application runs: the process
// does not end when its windows close (the window is only hidden), so the
// last-window rule decides; a later launch with nothing to open, the tray's
// "Open Quillmarsh" and the hotkey bring the window back; every showing of
// the window after the first starts the core again, as the executable
// started it for the first; the tray icon and the hotkeys live here.
//
// Linux has no per-application dock icon, so "hideDockIcon" stays a
// setting that nothing here reads.
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include <QWidget>

namespace qm {

class ActiveScan;
class AppState;
class GlobalHotkey;
class TrayIcon;

class ApplicationShell : public QObject {
    Q_OBJECT
public:
    // The window must outlive the shell (the shell is its child in practice).
    // `trayAvailable` says whether the desktop has a system tray (Qt's
    // answer when empty; tests replace it).
    ApplicationShell(AppState& app, QWidget& mainWindow, QObject* parent = nullptr,
                     std::function<bool()> trayAvailable = {});
    ~ApplicationShell() override;

    // Quit when the last window closed: not while "keepRunningInMenuBar"
    // is on and the tray icon shows, nor while a scan is queued, running or
    // paused. Without the icon nothing could reach a process kept running
    // with no window, so the setting alone keeps nothing.
    static bool quitsAfterLastWindow(bool keepRunning, bool trayShown, const QList<ActiveScan*>& scans);

    // The window shown again (or only raised when it shows already).
    void openWindow();
    // Asked when the last window has closed; quits through `quit` when the rule says so.
    void lastWindowClosed();

    GlobalHotkey& hotkey() const { return *hotkey_; }
    TrayIcon& tray() const { return *tray_; }
    // How the shell ends the application (replaceable for tests).
    std::function<void()> quit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppState& app_;
    QPointer<QWidget> window_;
    std::unique_ptr<GlobalHotkey> hotkey_;
    std::unique_ptr<TrayIcon> tray_;
    bool shownOnce_ = false;
};

} // namespace qm
