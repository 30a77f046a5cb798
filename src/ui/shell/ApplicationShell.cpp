#include "ApplicationShell.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Defaults.h"
#include "GlobalHotkey.h"
#include "ScanCoordinator.h"
#include "TrayMenu.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace qm {

ApplicationShell::ApplicationShell(AppState& app, QWidget& mainWindow, QObject* parent,
                                   std::function<bool()> trayAvailable)
    : QObject(parent), app_(app), window_(&mainWindow)
{
    quit = [] { QCoreApplication::quit(); };
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        gui->setQuitOnLastWindowClosed(false);
        connect(gui, &QGuiApplication::lastWindowClosed, this, &ApplicationShell::lastWindowClosed);
    }
    hotkey_ = std::make_unique<GlobalHotkey>(app_);
    hotkey_->setMainWindow(&mainWindow);
    tray_ = std::make_unique<TrayIcon>(app_, [this] { openWindow(); }, std::move(trayAvailable));
    mainWindow.installEventFilter(this);
    shownOnce_ = mainWindow.isVisible();
    app_.setShellHooks({[this] { hotkey_->install(); }, [this] { openWindow(); }});
}

ApplicationShell::~ApplicationShell()
{
    app_.setShellHooks({});
}

bool ApplicationShell::quitsAfterLastWindow(bool keepRunning, bool trayShown, const QList<ActiveScan*>& scans)
{
    if (keepRunning && trayShown)
        return false;
    return std::none_of(scans.cbegin(), scans.cend(), [](const ActiveScan* s) { return s && s->state().isLive(); });
}

void ApplicationShell::lastWindowClosed()
{
    // Asked only now: the end of a scan that kept the process alive does
    // not quit it later. A "keepRunningInMenuBar" stored while a tray
    // existed finds none on this desktop: the icon stays hidden, and the
    // process goes.
    tray_->refreshVisibility();
    if (quitsAfterLastWindow(app_.defaults().boolean(QStringLiteral("keepRunningInMenuBar"), false),
                             tray_->shown(), app_.scans().scans()))
        quit();
}

void ApplicationShell::openWindow()
{
    if (!window_)
        return;
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

bool ApplicationShell::eventFilter(QObject* watched, QEvent* event)
{
    // A spontaneous show is the window manager restoring a minimised
    // window, not a new showing.
    if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
        if (shownOnce_) {
            tray_->refreshVisibility();
            app_.start();
        }
        shownOnce_ = true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm
