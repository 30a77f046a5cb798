#pragma once
// The context menu of catalogued items (result rows, grid cells, the device
// browser's outline): the file actions that need the item's volume mounted,
// those that work while its device is on the shelf, navigation, and a
// "Search" submenu that starts or narrows searches from the first item.
//
// `entries` is the menu as data (texts, enabled states, action ids) decided
// from the application state when the menu is built; `trigger` runs one
// action; `build` turns the entries into a QMenu whose actions call
// `trigger`. An empty list of rows gives no entries at all.
#include "CatalogRow.h"

#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace qm {

class AppState;

namespace ResultContextMenu {

enum class Action {
    none,
    reveal,
    open,
    quickLook,
    copyPath,
    addToWanted,
    notify,
    showInDevice,
    showInfo,
    searchInFolder,
    findCopies,
    excludeDevice,
    excludeKind,
    excludeFolder,
};

struct Entry {
    enum class Type { item, divider, submenu };
    Type type = Type::item;
    QString text;
    bool enabled = true;
    Action action = Action::none;
    QList<Entry> children; // submenu only
};

QList<Entry> entries(const AppState& app, const QList<CatalogRow>& rows);
void trigger(AppState& app, const QList<CatalogRow>& rows, Action action);
// A new menu owned by `parent` (null: the caller deletes it).
QMenu* build(AppState& app, const QList<CatalogRow>& rows, QWidget* parent = nullptr);

} // namespace ResultContextMenu
} // namespace qm
