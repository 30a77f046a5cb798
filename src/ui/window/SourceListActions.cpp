/*
 * Builds menu rows from the current state of a device or smart folder, and turns a chosen action
 * back into calls on AppState and its container. The menu builders only read; the run functions
 * and rename make the changes. Nothing is kept between calls, so enabled flags and the check mark
 * are a snapshot from when the menu was built, and the run functions do not test them again.
 */
#include "SourceListActions.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Device.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "ScanFeed.h"

#include <QLocale>

#include <algorithm>

namespace qm::SourceListActions {

namespace {

// Tab needs its own test because Unicode classes it as a control character, not a space separator.
// The no-break space counts as blank here; a line feed does not.
bool isBlankChar(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

SourceMenuEntry entry(SourceMenuEntry::Action action, const char* text, bool enabled = true)
{
    SourceMenuEntry e;
    e.action = action;
    e.text = QString::fromUtf8(text);
    e.enabled = enabled;
    return e;
}

} // namespace

bool isScanning(const ScanFeed& feed, const Device& device)
{
    const QList<ActiveScan*> scans = feed.scans();
    // One live scan of this device is enough. Scans that have ended but are still listed do not
    // count, and an empty list gives false.
    return std::any_of(scans.cbegin(), scans.cend(), [&](const ActiveScan* s) {
        return s->deviceID() == device.id() && s->state().isLive();
    });
}

QList<SourceMenuEntry> deviceMenu(const AppState& app, const ScanFeed& feed, const Device& device)
{
    using A = SourceMenuEntry::Action;
    const bool online = app.onlineDeviceIDs().contains(device.id());
    // While an eject is under way its row is greyed, so the menu cannot start a second one.
    const bool ejecting = app.ejectingDevices().contains(device.id());
    SourceMenuEntry remove = entry(A::remove, "Remove from Catalog...");
    remove.destructive = true;
    // A live scan disables the plain rescan only; the row with options needs just an online
    // device.
    return {
        entry(A::rescan, "Rescan", online && !isScanning(feed, device)),
        entry(A::rescanWithOptions, "Rescan with Options...", online),
        SourceMenuEntry{},
        entry(A::rename, "Rename..."),
        entry(A::getInfo, "Get Info"),
        entry(A::setLocation, "Set Location..."),
        SourceMenuEntry{},
        entry(A::eject, "Eject", app.canEject(device) && !ejecting),
        remove,
    };
}

QList<SourceMenuEntry> smartFolderMenu(const SavedSearch& search)
{
    using A = SourceMenuEntry::Action;
    SourceMenuEntry toggle = entry(A::onlyConnected, "Only Connected Devices");
    toggle.checkable = true;
    toggle.checked = search.onlineOnly();
    SourceMenuEntry del = entry(A::deleteSmartFolder, "Delete Smart Folder");
    del.destructive = true;
    return {entry(A::editSmartFolder, "Edit Smart Folder..."), toggle, SourceMenuEntry{}, del};
}

// Rename and remove fall through to the default and do nothing here, since they need a dialog
// first. The last argument of requestScan is all that separates the two rescans.
void runDeviceAction(AppState& app, Device& device, SourceMenuEntry::Action action)
{
    switch (action) {
    case SourceMenuEntry::Action::rescan:
        app.requestScan(device, nullptr, QString(), false);
        break;
    case SourceMenuEntry::Action::rescanWithOptions:
        app.requestScan(device, nullptr, QString(), true);
        break;
    case SourceMenuEntry::Action::getInfo:
    case SourceMenuEntry::Action::setLocation:
        app.setDeviceInfoID(device.id());
        break;
    case SourceMenuEntry::Action::eject:
        app.eject(device, false);
        break;
    default:
        break;
    }
}

void runSmartFolderAction(AppState& app, SavedSearch& search, SourceMenuEntry::Action action)
{
    switch (action) {
    case SourceMenuEntry::Action::editSmartFolder:
        app.setEditingSavedSearchID(search.id());
        break;
    case SourceMenuEntry::Action::onlyConnected:
        // Flips the value the search has now, not the one the menu showed when it was built.
        search.setOnlineOnly(!search.onlineOnly());
        app.container().save();
        // The new revision comes after the save and is what makes the sidebar recount its badges.
        app.mutateCatalogRevision([](qint64& r) { ++r; });
        break;
    case SourceMenuEntry::Action::deleteSmartFolder:
        // Moves the selection off the folder before removing it, so the sidebar never points at an
        // entry that is gone.
        if (app.sidebarSelection() == SidebarItem::savedSearch(search.id()))
            app.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
        app.container().remove(&search);
        app.container().save();
        break;
    default:
        break;
    }
}

bool rename(AppState& app, Device& device, const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && isBlankChar(text.at(from)))
        ++from;
    // Stopping at `from` keeps an all-blank text in range: three spaces give from = 3 and to = 3,
    // hence false. For two spaces, "NAS" and one space, from = 2 and to = 5, and all six
    // characters become the label.
    while (to > from && isBlankChar(text.at(to - 1)))
        --to;
    if (from == to)
        return false;
    device.setLabel(text);
    app.container().save();
    app.refreshDeviceCache();
    return true;
}

QString removalTitle(const Device* device)
{
    return QStringLiteral("Remove \"") + (device ? device->label() : QString()) + QStringLiteral("\" from the catalog?");
}

// A null device reads as 0 items. The count follows the default locale's digit grouping, so 12500
// shows as 12,500 in US English.
QString removalMessage(const Device* device)
{
    return QStringLiteral("This deletes the catalog entries for this device (") +
           QLocale().toString(qlonglong(device ? device->itemCount() : 0)) +
           QStringLiteral(" items). Nothing on the device itself is touched.");
}

} // namespace qm::SourceListActions
