/*
 * Describes the menu bar as plain data and turns that data into Qt menus. sections() builds the
 * whole description from AppState's current fields, with a callback in each action that works on
 * AppState when the item is chosen. install() calls it once to fill the bar, and again whenever
 * the inspector or filter bar field changes, this time only to read the new titles. The entry ids
 * tie the two uses together: the existing actions are found again by them.
 */
#include "MenuCommands.h"

#include "AppState.h"
#include "Device.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace qm {

namespace {

// Makes a single chord, not a series of key presses: Qt::CTRL | Qt::Key_1 becomes the one shortcut
// Ctrl+1.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// An entry that switches the sidebar to a fixed kind. The callback holds kind by value, as the
// parameter is gone when the item is chosen, but app by reference, so the AppState must outlive
// every menu built from the entry.
MenuEntry select(AppState& app, const char* id, const char* title, SidebarItem::Kind kind, Qt::Key key)
{
    return MenuEntry::action(QString::fromLatin1(id), QString::fromUtf8(title),
                             [&app, kind] { app.setSidebarSelection(SidebarItem::of(kind)); },
                             keys(Qt::CTRL | key));
}

} // namespace

// Has no side effects on AppState, so it can be called as often as titles are needed. Each call
// returns new entries with new callbacks; nothing is shared between two results.
QList<MenuSection> MenuCommands::sections(AppState& app)
{
    QList<MenuSection> menus;
    // Quit goes straight to QCoreApplication::quit() without asking
    // ApplicationShell::quitsAfterLastWindow, so neither the tray setting nor a live scan holds it
    // back as they do when the last window closes.
    menus.append({QStringLiteral("&File"),
                  {
                      MenuEntry::action(QStringLiteral("addFolder"), QStringLiteral("Add Folder to Catalog..."),
                                        [&app] { app.chooseFolderToCatalog(); }, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O)),
                      MenuEntry::action(QStringLiteral("addDiskImage"), QStringLiteral("Add Disk Image to Catalog..."),
                                        [&app] { app.chooseDiskImageToCatalog(); }),
                      MenuEntry::separator(),
                      MenuEntry::action(QStringLiteral("scanConnected"), QStringLiteral("Scan Connected Drives"),
                                        [&app] { app.scanConnectedDrives(); }, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
                      MenuEntry::action(QStringLiteral("ejectSelected"), QStringLiteral("Eject Selected Device"),
                                        [&app] {
                                            // Read when chosen: only a device the registry still knows.
                                            const std::optional<SidebarItem> s = app.sidebarSelection();
                                            // The selection may be empty or of another kind, such
                                            // as the dashboard; s->id is used as a device id only
                                            // once the kind is known to be device.
                                            if (!s || s->kind != SidebarItem::Kind::device)
                                                return;
                                            // The selection holds an id, not the device itself, so
                                            // it can name one that is gone; the lookup then gives
                                            // null and nothing is ejected.
                                            if (Device* d = app.device(s->id))
                                                app.eject(*d, false);
                                        },
                                        keys(Qt::CTRL | Qt::Key_E)),
                      MenuEntry::separator(),
                      MenuEntry::action(QStringLiteral("exportCatalog"), QStringLiteral("Export Catalog..."),
                                        [&app] { app.requestCatalogExport(); }, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_E)),
                      MenuEntry::action(QStringLiteral("importCatalog"), QStringLiteral("Import Catalog..."),
                                        [&app] { app.importCatalog(); }),
                      MenuEntry::action(QStringLiteral("backUpNow"), QStringLiteral("Back Up Catalog Now"),
                                        [&app] { app.backUpCatalogNow(); }),
                      MenuEntry::action(QStringLiteral("restoreBackup"), QStringLiteral("Restore Catalog from Backup..."),
                                        [&app] { app.backups().chooseAndRestore(); }),
                      MenuEntry::separator(),
                      MenuEntry::action(QStringLiteral("quit"), QStringLiteral("Quit"),
                                        [] { QCoreApplication::quit(); }, keys(Qt::CTRL | Qt::Key_Q)),
                  }});
    // While GlobalHotkey's local filter is installed, it takes a plain Ctrl+K before the shortcut
    // here can fire; choosing the item by mouse still runs this callback. Both open the palette,
    // but only the hotkey also raises the window. Preferences counts a number up instead of
    // setting a flag, so choosing it twice gives two changes, say 3 to 4 and then 4 to 5, with
    // nothing to reset in between.
    menus.append({QStringLiteral("&Edit"),
                  {
                      MenuEntry::action(QStringLiteral("findInCatalog"), QStringLiteral("Find in Catalog"),
                                        [&app] {
                                            // The search view is selected first, so that the field
                                            // is presented in the view it belongs to, whatever was
                                            // selected before.
                                            app.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
                                            // Presented afresh even while the field has the
                                            // focus: the window then selects the query.
                                            app.setSearchPresented(false);
                                            app.setSearchPresented(true);
                                        },
                                        keys(Qt::CTRL | Qt::Key_F)),
                      MenuEntry::action(QStringLiteral("commandPalette"), QStringLiteral("Command Palette..."),
                                        [&app] { app.setShowCommandPalette(true); }, keys(Qt::CTRL | Qt::Key_K)),
                      MenuEntry::action(QStringLiteral("advancedSearch"), QStringLiteral("Advanced Search..."),
                                        [&app] {
                                            // The seed is set before the dialog is asked for, so
                                            // whatever reacts to the show request already finds
                                            // the current search text.
                                            app.setAdvancedSeed(app.searchText());
                                            app.setShowAdvancedSearch(true);
                                        },
                                        keys(Qt::CTRL | Qt::ALT | Qt::Key_F)),
                      MenuEntry::action(QStringLiteral("searchWithin"), QStringLiteral("Search Within Results"),
                                        [&app] { app.refineSearch(); }, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_F)),
                      MenuEntry::separator(),
                      // Where Linux applications keep their settings window.
                      MenuEntry::action(QStringLiteral("preferences"), QStringLiteral("Preferences..."),
                                        [&app] { app.mutateSettingsRequest([](qint64& n) { ++n; }); },
                                        keys(Qt::CTRL | Qt::Key_Comma)),
                  }});
    // A toggle's title names what choosing it would do: with the inspector showing it reads "Hide
    // Inspector". The title is fixed when the entry is built, but the callback reads the field
    // again when it runs, so it flips the present state even if the field has changed since. The
    // six views below take Ctrl+1 to Ctrl+6 in menu order.
    menus.append({QStringLiteral("&View"),
                  {
                      MenuEntry::action(QStringLiteral("toggleInspector"),
                                        app.showInspector() ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector"),
                                        [&app] { app.setShowInspector(!app.showInspector()); },
                                        keys(Qt::CTRL | Qt::ALT | Qt::Key_I)),
                      MenuEntry::action(QStringLiteral("toggleFilterBar"),
                                        app.showFilterBar() ? QStringLiteral("Hide Filter Bar") : QStringLiteral("Show Filter Bar"),
                                        [&app] { app.setShowFilterBar(!app.showFilterBar()); },
                                        keys(Qt::CTRL | Qt::ALT | Qt::Key_L)),
                      MenuEntry::separator(),
                      select(app, "showDashboard", "Dashboard", SidebarItem::Kind::dashboard, Qt::Key_1),
                      select(app, "showAllItems", "All Items", SidebarItem::Kind::search, Qt::Key_2),
                      select(app, "showWanted", "Wanted List", SidebarItem::Kind::wanted, Qt::Key_3),
                      select(app, "showRecents", "Recents", SidebarItem::Kind::recents, Qt::Key_4),
                      select(app, "showDuplicates", "Duplicates", SidebarItem::Kind::duplicates, Qt::Key_5),
                      select(app, "showSpaceMap", "Space Map", SidebarItem::Kind::spaceMap, Qt::Key_6),
                  }});
    menus.append({QStringLiteral("&Help"),
                  {
                      // Shift and "/" on most layouts; Qt matches it either way.
                      MenuEntry::action(QStringLiteral("searchSyntax"), QStringLiteral("Search Syntax"),
                                        [&app] { app.setShowSearchSyntax(true); }, keys(Qt::CTRL | Qt::Key_Question)),
                  }});
    return menus;
}

// Meant to run once per window: addMenu() adds a new menu each time, so a second call would double
// the menus and leave two actions under each id. The callbacks and the retitling keep a reference
// to app, which must therefore outlive the window's menus.
void MenuCommands::install(QMainWindow& window, AppState& app)
{
    // QMainWindow creates the bar on first request, so this is not null even for a window that had
    // none.
    QMenuBar* bar = window.menuBar();
    for (const MenuSection& section : sections(app)) {
        QMenu* menu = bar->addMenu(section.title);
        MenuBuilding::append(*menu, section.entries);
    }
    // Only the titles change, in place: the action that was chosen may be
    // the one whose field just changed.
    const auto retitle = [bar, &app] {
        // Rebuilds the full description but uses only ids and titles; the fresh callbacks are
        // dropped and the installed actions keep theirs. Entries without an id are passed over,
        // and so is an id with no action in the bar. For findChild() to hit the right action, an
        // id must be unique across all the menus.
        for (const MenuSection& section : sections(app))
            for (const MenuEntry& e : section.entries)
                if (!e.id.isEmpty())
                    if (auto* action = bar->findChild<QAction*>(e.id))
                        action->setText(e.title);
    };
    // The bar is the connection's context object: when it is destroyed Qt drops the connection, so
    // the captured pointer is not used after that.
    QObject::connect(&app, &AppState::showInspectorChanged, bar, retitle);
    QObject::connect(&app, &AppState::showFilterBarChanged, bar, retitle);
}

} // namespace qm
