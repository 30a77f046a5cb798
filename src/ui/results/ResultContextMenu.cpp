/*
 * Decides the context menu of the chosen rows as a list of entries and carries out the picked
 * action on the application state. build asks entries for that list, fill turns it into QActions
 * and nested menus, and each action ends in trigger with its own copy of the rows. Reveal, open,
 * Quick Look and the wanted list work on all rows, while the other actions take the first row
 * only. Because the state may change while the menu is open, trigger checks conditions such as
 * local reachability again.
 */
#include "ResultContextMenu.h"

#include "AppState.h"
#include "Device.h"
#include "QuickLookController.h"
#include "RegistryRecord.h"

#include <QMenu>

namespace qm::ResultContextMenu {

namespace {

Entry item(const QString& text, Action action, bool enabled = true)
{
    Entry e;
    e.text = text;
    e.action = action;
    e.enabled = enabled;
    return e;
}

Entry divider()
{
    Entry e;
    e.type = Entry::Type::divider;
    return e;
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The device that a notify item would watch: a registry device that is not
// connected now.
const Device* notifyDevice(const AppState& app, const CatalogRow& row)
{
    // No device results from an id that is not a UUID, from a UUID the application does not know,
    // or from a device already online. Both entries and trigger ask here, so a device that
    // connects while the menu is open is no longer watched.
    const auto id = RegistryRecord::parseUuid(row.deviceID);
    if (!id)
        return nullptr;
    const Device* d = app.device(*id);
    if (!d || app.onlineDeviceIDs().contains(d->id()))
        return nullptr;
    return d;
}

} // namespace

QList<Entry> entries(const AppState& app, const QList<CatalogRow>& rows)
{
    if (rows.isEmpty())
        return {};
    // One reachable row is enough to enable the file actions, so the search stops at the first.
    bool anyLocal = false;
    for (const CatalogRow& r : rows)
        if (app.localURL(r)) {
            anyLocal = true;
            break;
        }
    const CatalogRow& first = rows.front();

    QList<Entry> out;
    // The file manager's word on this platform.
    out << item(QStringLiteral("Show in File Manager"), Action::reveal, anyLocal)
        << item(QStringLiteral("Open"), Action::open, anyLocal)
        << item(QStringLiteral("Quick Look"), Action::quickLook, anyLocal) << divider()
        << item(QStringLiteral("Copy Path"), Action::copyPath) << item(QStringLiteral("Add to Wanted List"), Action::addToWanted);
    if (const Device* d = notifyDevice(app, first))
        out << item(QStringLiteral("Notify Me When ") + quoted(d->label()) + QStringLiteral(" Connects"), Action::notify);
    out << divider() << item(QStringLiteral("Show in Device"), Action::showInDevice)
        << item(QStringLiteral("Show Info"), Action::showInfo) << divider();

    Entry search;
    search.type = Entry::Type::submenu;
    search.text = QStringLiteral("Search");
    search.children << item(QStringLiteral("Search in This Folder"), Action::searchInFolder);
    // A hash can be absent or present but empty; both leave the item out, since there would be
    // nothing to search for.
    if (first.hash && !first.hash->isEmpty())
        search.children << item(QStringLiteral("Find All Copies by Hash"), Action::findCopies);
    // A device id without a brief is labelled "This Device".
    const auto brief = app.deviceBriefs().constFind(first.deviceID);
    const QString label = brief == app.deviceBriefs().constEnd() ? QStringLiteral("This Device") : brief->label;
    // Excluding the folder is disabled only for a file whose parent is empty, as it has no folder
    // to name; a directory with an empty parent can still be excluded itself.
    search.children << divider() << item(QStringLiteral("Exclude ") + quoted(label), Action::excludeDevice)
                    << item(QStringLiteral("Exclude Kind ") + quoted(first.kindName()), Action::excludeKind)
                    << item(QStringLiteral("Exclude This Folder"), Action::excludeFolder,
                            !(first.parent.isEmpty() && !first.isDir));
    out << search;
    return out;
}

void trigger(AppState& app, const QList<CatalogRow>& rows, Action action)
{
    if (rows.isEmpty())
        return;
    const CatalogRow first = rows.front();
    switch (action) {
    case Action::none: break;
    case Action::reveal:
        // The item is enabled when any row is reachable, so in a mixed selection the unreachable
        // ones are skipped here.
        for (const CatalogRow& r : rows)
            if (app.localURL(r))
                app.reveal(r);
        break;
    case Action::open:
        for (const CatalogRow& r : rows)
            app.open(r);
        break;
    case Action::quickLook: {
        QStringList paths;
        for (const CatalogRow& r : rows)
            if (const auto local = app.localURL(r))
                paths << *local;
        QuickLookController::shared().preview(paths);
        break;
    }
    case Action::copyPath: app.copyPath(first); break;
    case Action::addToWanted: app.addToWanted(rows); break;
    case Action::notify:
        // The pointer refers to the local copy of the row and is valid only until trigger returns.
        if (const Device* d = notifyDevice(app, first))
            app.watchDevice(*d, &first);
        break;
    case Action::showInDevice:
        if (const auto id = RegistryRecord::parseUuid(first.deviceID)) {
            // The target is stored before the sidebar changes, so whatever reacts to the new
            // selection already finds it.
            app.setPendingBrowseTarget(first);
            app.setSidebarSelection(SidebarItem::device(*id));
        }
        break;
    case Action::showInfo:
        app.setInspectedItem(first);
        if (!app.showInspector())
            app.setShowInspector(true);
        break;
    case Action::searchInFolder: app.searchInFolder(first); break;
    case Action::findCopies:
        if (first.hash && !first.hash->isEmpty()) {
            // The text goes in before the switch to the search page; a hash of abc123 becomes the
            // query hash:abc123.
            app.setSearchText(QStringLiteral("hash:") + *first.hash);
            app.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
        }
        break;
    case Action::excludeDevice: app.excludeDevice(first); break;
    case Action::excludeKind: app.appendToSearch(QStringLiteral("-kind:") + ItemKinds::toRaw(first.kind)); break;
    case Action::excludeFolder: app.excludeFolder(first); break;
    }
}

namespace {

// Calls itself for submenus, so a submenu's entries are connected exactly like those at the top
// level.
void fill(QMenu& menu, AppState& app, const QList<CatalogRow>& rows, const QList<Entry>& list)
{
    for (const Entry& e : list) {
        switch (e.type) {
        case Entry::Type::divider: menu.addSeparator(); break;
        case Entry::Type::submenu: fill(*menu.addMenu(e.text), app, rows, e.children); break;
        case Entry::Type::item: {
            QAction* a = menu.addAction(e.text);
            a->setEnabled(e.enabled);
            const Action action = e.action;
            // The rows are captured by value because the caller's list may be gone by the time of
            // the click. The application is captured by reference and must outlive the menu, which
            // as the context object ends the connection when it is destroyed.
            QObject::connect(a, &QAction::triggered, &menu, [&app, rows, action] { trigger(app, rows, action); });
            break;
        }
        }
    }
}

} // namespace

QMenu* build(AppState& app, const QList<CatalogRow>& rows, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Enabled states are fixed at this point, so a fresh menu is needed to show later changes.
    fill(*menu, app, rows, entries(app, rows));
    return menu;
}

} // namespace qm::ResultContextMenu
