/*
 * Builds the tray menu's entries from the application state and keeps a system tray icon in step
 * with them. State signals and scan progress lead to scheduleRebuild, which folds a burst into one
 * rebuild; that reads the state anew, refills the menu and sets the badge and visibility. Choices
 * in the menu go back to the state through closures that look up their device again when they run.
 * Changed tray preferences and a two-second poll of the desktop's tray lead straight to
 * refreshVisibility, without a rebuild.
 */
#include "TrayMenu.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Defaults.h"
#include "Device.h"
#include "ScanCoordinator.h"
#include "AppIcon.h"
#include "Scheduler.h"
#include "ThemeTints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qm {

namespace {

bool isActive(const ActiveScan* scan)
{
    return scan && scan->state().isLive();
}

bool deviceScanActive(const AppState& app, const QUuid& deviceID)
{
    const QList<ActiveScan*>& scans = app.scans().scans();
    return std::any_of(scans.cbegin(), scans.cend(),
                       [&](const ActiveScan* s) { return isActive(s) && s->deviceID() == deviceID; });
}

} // namespace

bool TrayMenu::scanActive(const AppState& app)
{
    const QList<ActiveScan*>& scans = app.scans().scans();
    return std::any_of(scans.cbegin(), scans.cend(), isActive);
}

bool TrayMenu::wanted(const AppState& app)
{
    // Unset settings count as true and false, so the icon is wanted by default; with the first
    // turned off, the second alone still keeps it.
    return app.defaults().boolean(QStringLiteral("showMenuBarExtra"), true)
        || app.defaults().boolean(QStringLiteral("keepRunningInMenuBar"), false);
}

QList<MenuEntry> TrayMenu::entries(AppState& app, const std::function<void()>& openWindow,
                                   const std::function<void()>& quit)
{
    QList<MenuEntry> out;
    if (const ActiveScan* current = app.scans().current()) {
        out << MenuEntry::text(QStringLiteral("Scanning ") + current->deviceLabel() + QStringLiteral(": ")
                               + QLocale().toString(qlonglong(current->progress().filesFound))
                               + QStringLiteral(" files"));
        out << MenuEntry::separator();
    }
    QList<Device*> online;
    for (Device* d : app.devices())
        if (app.onlineDeviceIDs().contains(d->id()))
            online << d;
    if (online.isEmpty())
        out << MenuEntry::text(QStringLiteral("No cataloged drives connected"));
    // The closures outlive this call and may run once the state or a drive is gone. They hold a
    // guarded pointer and the device's id instead of a Device pointer, and do nothing if either
    // turns out to be missing.
    QPointer<AppState> state(&app);
    for (Device* d : online) {
        const QUuid id = d->id();
        MenuEntry rescan = MenuEntry::action(QStringLiteral("rescan:") + id.toString(QUuid::WithoutBraces),
                                             d->label() + QStringLiteral(" - Rescan"), [state, id] {
                                                 if (state)
                                                     if (Device* device = state->device(id))
                                                         state->requestScan(*device, nullptr, QString(), false);
                                             });
        rescan.enabled = !deviceScanActive(app, id);
        out << rescan;
        if (app.canEject(*d)) {
            MenuEntry eject = MenuEntry::action(QStringLiteral("eject:") + id.toString(QUuid::WithoutBraces),
                                                d->label() + QStringLiteral(" - Eject"), [state, id] {
                                                    if (state)
                                                        if (Device* device = state->device(id))
                                                            state->eject(*device, false);
                                                });
            eject.enabled = !app.ejectingDevices().contains(id);
            out << eject;
        }
    }
    if (!app.unknownVolumes().isEmpty()) {
        out << MenuEntry::separator();
        for (const DetectedVolume& v : app.unknownVolumes()) {
            // The volume is captured by value, as the list it comes from can change before the
            // line is chosen.
            out << MenuEntry::action(QStringLiteral("add:") + v.mountPath,
                                     QStringLiteral("Add \"") + v.name + QStringLiteral("\" to Catalog..."),
                                     [state, v, openWindow] {
                                         if (!state)
                                             return;
                                         // The sheet shows on the window, so it comes forward.
                                         if (openWindow)
                                             openWindow();
                                         state->setNewVolumePrompt(v);
                                     });
        }
    }
    out << MenuEntry::separator();
    out << MenuEntry::action(QStringLiteral("open"), QStringLiteral("Open Quillmarsh"), openWindow);
    out << MenuEntry::action(QStringLiteral("preferences"), QStringLiteral("Preferences..."), [state, openWindow] {
        if (!state)
            return;
        // The settings window belongs to the main window: both come forward.
        if (openWindow)
            openWindow();
        // The request is a counter: a choice raises it by one, so a second choice is again a
        // change of value.
        state->mutateSettingsRequest([](qint64& n) { ++n; });
    });
    out << MenuEntry::action(QStringLiteral("quit"), QStringLiteral("Quit Quillmarsh"), quit);
    return out;
}

TrayIcon::TrayIcon(AppState& app, std::function<void()> openWindow, std::function<bool()> trayAvailable,
                   QObject* parent)
    : QObject(parent), app_(app), openWindow_(std::move(openWindow)), trayAvailable_(std::move(trayAvailable)),
      menu_(std::make_unique<QMenu>())
{
    // Calling an empty std::function throws, so the default is set before the first use below.
    if (!trayAvailable_)
        trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    icon_ = new QSystemTrayIcon(this);
    icon_->setToolTip(QStringLiteral("Quillmarsh"));
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && openWindow_)
            openWindow_();
    });
    for (auto signal : {&AppState::deviceBriefsChanged, &AppState::onlineDeviceIDsChanged,
                        &AppState::ejectingDevicesChanged, &AppState::unknownVolumesChanged})
        connect(&app_, signal, this, &TrayIcon::scheduleRebuild);
    connect(&app_, &AppState::trayPreferencesChanged, this, &TrayIcon::refreshVisibility);
    // New scans have to be connected before their progress can be followed, so the watch is
    // renewed when the list changes.
    connect(&app_.scans(), &ScanCoordinator::scansChanged, this, [this] {
        watchScans();
        scheduleRebuild();
    });
    watchScans();
    // The first answer is stored before the poll starts, so the poll reports a change only when
    // the tray has come or gone since.
    trayThere_ = trayAvailable_();
    rebuild();
    watchTray();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::watchScans()
{
    // The whole list is walked again after a change; the unique connection keeps scans already
    // watched from being connected twice.
    for (ActiveScan* scan : app_.scans().scans())
        connect(scan, &ActiveScan::changed, this, &TrayIcon::scheduleRebuild, Qt::UniqueConnection);
}

void TrayIcon::watchTray()
{
    // Asking is cheap (the platform follows the tray's selection itself);
    // only the answer is not announced.
    app_.scheduler().runAfter(2000, this, [this] {
        const bool there = trayAvailable_();
        if (there != trayThere_) {
            trayThere_ = there;
            refreshVisibility();
            emit app_.trayPreferencesChanged();
        }
        // Arms the next wait itself, whether or not a tray is there, so a tray that goes away is
        // noticed too.
        watchTray();
    });
}

void TrayIcon::scheduleRebuild()
{
    if (pending_)
        return;
    // Five signals in one turn of the event loop start one timer; the later four return above.
    pending_ = true;
    QTimer::singleShot(0, this, &TrayIcon::rebuild);
}

void TrayIcon::rebuild()
{
    // Cleared first, so a signal that comes while the menu is being built can schedule another
    // rebuild.
    pending_ = false;
    menu_->clear();
    MenuBuilding::append(*menu_, TrayMenu::entries(app_, openWindow_, [] { QCoreApplication::quit(); }));
    const bool badge = TrayMenu::scanActive(app_);
    // Progress can rebuild the menu many times while the badge stays the same, so the icon is
    // drawn just on a change, or on the first run while it is still null.
    if (badge != badged_ || icon_->icon().isNull()) {
        badged_ = badge;
        icon_->setIcon(iconFor(badge));
    }
    refreshVisibility();
    emit rebuilt();
}

void TrayIcon::refreshVisibility()
{
    icon_->setVisible(TrayMenu::wanted(app_) && trayAvailable_());
}

bool TrayIcon::shown() const
{
    return icon_->isVisible();
}

QIcon TrayIcon::iconFor(bool badge)
{
    QIcon base = AppIcon::icon();
    if (!badge)
        return base;
    // The drive with a dot in the accent colour at its lower right.
    QIcon out;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        if (pixmap.isNull()) {
            // A painter can't draw on a null pixmap, so a size without artwork gets the dot alone
            // on a clear ground.
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 32 the dot's box is 16 wide from (16, 16) and the pen is 2 wide; drawn 1 pixel
        // inside the box, the outline just reaches the icon's edge.
        const qreal d = size * 0.5;
        const QRectF dot(size - d, size - d, d, d);
        p.setPen(QPen(QColor(255, 255, 255), size / 16.0));
        p.setBrush(ThemeTints::color(Tint::Accent, QApplication::palette()));
        p.drawEllipse(dot.adjusted(1, 1, -1, -1));
        out.addPixmap(pixmap);
    }
    return out;
}

} // namespace qm
