// The menu commands: every item's title, shortcut and effect on the core,
// the toggle titles following the fields, and the menu bar as built.
#include "ShellFixture.h"

#include "MenuCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// These tests hold the window's menus to the core state they act on, at two levels. Most read the
// plain model that MenuCommands::sections() builds from the app: they compare it with a written
// list, or pick an entry by id, run its callback and look at the app state or the fixture's
// records. The last test installs the menus in a real QMainWindow and checks that the built
// actions follow the same state. The lookup helper keeps the model in the fixture, because the
// entry it returns is a reference into it.
class MenuCommandsTest : public ShellFixture {
protected:
    const MenuEntry& entry(const QString& id)
    {
        // Rebuilt on each lookup, so the entry reflects the current state. The assignment replaces
        // the previous list, so a reference from an earlier call must not be used after the next
        // one.
        menus = MenuCommands::sections(app());
        for (const MenuSection& s : menus)
            for (const MenuEntry& e : s.entries)
                if (e.id == id)
                    return e;
        ADD_FAILURE() << "no entry " << id.toStdString();
        // Static, so that the reference returned for an unknown id outlives the call.
        static const MenuEntry none;
        return none;
    }
    void choose(const QString& id)
    {
        const MenuEntry& e = entry(id);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(e.run) << id.toStdString();
        e.run();
    }
    QList<MenuSection> menus;
};

TEST_F(MenuCommandsTest, TitlesAndShortcutsInMenuOrder)
{
    // A section is its bare title, a separator is "-", and an action is "title|shortcut", so
    // "Import Catalog...|" has no shortcut. The two toggle titles depend on the starting state:
    // inspector shown, filter bar hidden.
    const QStringList expected = {
        "&File",
        "Add Folder to Catalog...|Ctrl+Shift+O", "Add Disk Image to Catalog...|", "-",
        "Scan Connected Drives|Ctrl+Shift+R", "Eject Selected Device|Ctrl+E", "-",
        "Export Catalog...|Ctrl+Shift+E", "Import Catalog...|", "Back Up Catalog Now|",
        "Restore Catalog from Backup...|", "-", "Quit|Ctrl+Q",
        "&Edit",
        "Find in Catalog|Ctrl+F", "Command Palette...|Ctrl+K", "Advanced Search...|Ctrl+Alt+F",
        "Search Within Results|Ctrl+Shift+F", "-", "Preferences...|Ctrl+,",
        "&View",
        "Hide Inspector|Ctrl+Alt+I", "Show Filter Bar|Ctrl+Alt+L", "-", "Dashboard|Ctrl+1", "All Items|Ctrl+2",
        "Wanted List|Ctrl+3", "Recents|Ctrl+4", "Duplicates|Ctrl+5", "Space Map|Ctrl+6",
        "&Help",
        "Search Syntax|Ctrl+?",
    };
    QStringList seen;
    for (const MenuSection& s : MenuCommands::sections(app())) {
        seen << s.title;
        for (const MenuEntry& e : s.entries) {
            if (e.kind == MenuEntry::Kind::separator) {
                seen << "-";
                continue;
            }
            EXPECT_TRUE(e.enabled) << e.title.toStdString();
            EXPECT_EQ(e.kind, MenuEntry::Kind::action);
            // PortableText spells the keys the same on every platform and in every language, which
            // a fixed list needs.
            seen << e.title + "|" + e.shortcut.toString(QKeySequence::PortableText);
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(MenuCommandsTest, EveryItemSetsItsFieldOrCallsItsOperation)
{
    // Created before the loop, since a spy records only what is emitted after it is attached.
    QSignalSpy exports(&app(), &AppState::catalogExportRequested);
    struct Case {
        const char* id;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The returned check runs long after this call has ended, so it takes kind by value.
    const auto selected = [this](SidebarItem::Kind kind) {
        return [this, kind] { EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(kind)); };
    };
    // The cases share one app and run in this order, so records add up: the three chooser cases
    // expect 1, 2 and then 3 choosers. A new case that opens a chooser shifts the counts after it.
    // From showDashboard to showSpaceMap, each expected selection differs from the one before, so
    // an item that did nothing would fail.
    const QList<Case> cases = {
        {"addFolder", {}, [&] {
             ASSERT_EQ(fakeDesktop().choosers.size(), 1);
             EXPECT_TRUE(fakeDesktop().choosers.last().folders);
             EXPECT_FALSE(fakeDesktop().choosers.last().files);
         }},
        {"addDiskImage", {}, [&] {
             ASSERT_EQ(fakeDesktop().choosers.size(), 2);
             EXPECT_TRUE(fakeDesktop().choosers.last().files);
         }},
        {"importCatalog", {}, [&] {
             ASSERT_EQ(fakeDesktop().choosers.size(), 3);
             EXPECT_EQ(fakeDesktop().choosers.last().nameFilters, QStringList{"*.json"});
         }},
        {"scanConnected", [&] { mount({mounted("Stranger", mp("Stranger"), "STRANGER")}); app().refreshOnlineState(); },
         [&] {
             ASSERT_TRUE(app().newVolumePrompt());
             EXPECT_EQ(app().newVolumePrompt()->name, "Stranger");
         }},
        {"exportCatalog", {}, [&] { EXPECT_EQ(exports.count(), 1); }},
        {"backUpNow", {}, [&] { EXPECT_EQ(backupCalls, QList<bool>{true}); }},
        {"restoreBackup", {}, [&] { EXPECT_EQ(restores, 1); }},
        {"findInCatalog", {}, [&] {
             EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
             EXPECT_TRUE(app().searchPresented());
         }},
        {"commandPalette", {}, [&] { EXPECT_TRUE(app().showCommandPalette()); }},
        {"advancedSearch", [&] { app().setSearchText("kind:pdf tax"); }, [&] {
             // The seed is the search text as it stood when the item was chosen.
             EXPECT_EQ(app().advancedSeed(), "kind:pdf tax");
             EXPECT_TRUE(app().showAdvancedSearch());
         }},
        {"searchWithin", [&] { app().setSearchText("tax"); }, [&] { EXPECT_EQ(app().searchText(), "tax "); }},
        {"preferences", [&] { app().setSettingsRequest(4); }, [&] { EXPECT_EQ(app().settingsRequest(), 5); }},
        {"toggleInspector", {}, [&] { EXPECT_FALSE(app().showInspector()); }},
        {"toggleFilterBar", {}, [&] { EXPECT_TRUE(app().showFilterBar()); }},
        {"showDashboard", [&] { app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::wanted)); },
         selected(SidebarItem::Kind::dashboard)},
        {"showAllItems", {}, selected(SidebarItem::Kind::search)},
        {"showWanted", {}, selected(SidebarItem::Kind::wanted)},
        {"showRecents", {}, selected(SidebarItem::Kind::recents)},
        {"showDuplicates", {}, selected(SidebarItem::Kind::duplicates)},
        {"showSpaceMap", {}, selected(SidebarItem::Kind::spaceMap)},
        {"searchSyntax", {}, [&] { EXPECT_TRUE(app().showSearchSyntax()); }},
    };
    // Fixes the starting point, so the toggleInspector case must end with the inspector hidden.
    app().setShowInspector(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Many cases need no preparation, and calling an empty std::function would throw.
        if (c.before)
            c.before();
        choose(QString::fromLatin1(c.id));
        c.check();
    }
    // The model's only items without a case: eject (its own test) and quit.
    int items = 0;
    for (const MenuSection& s : MenuCommands::sections(app()))
        for (const MenuEntry& e : s.entries)
            items += e.kind == MenuEntry::Kind::action ? 1 : 0;
    // 21 cases plus the two exceptions make 23 actions. An action added to the menus without a
    // case here makes 24 and fails.
    EXPECT_EQ(items, cases.size() + 2);
}

TEST_F(MenuCommandsTest, EjectActsOnlyOnASelectedKnownDevice)
{
    Device* d = onlineDevice("Travel", "TRAVEL");
    const QUuid gone = QUuid::createUuid();
    // Four selections that must eject nothing: another page, a tag that shares the device's name,
    // a device id that belongs to no known device, and no selection. The tag shows that matching
    // by name is not enough. The optional type is spelled out because a braced list in a range-for
    // needs one common element type.
    for (const std::optional<SidebarItem>& s :
         {std::optional<SidebarItem>(SidebarItem::dashboard()), std::optional<SidebarItem>(SidebarItem::tagged("Travel")),
          std::optional<SidebarItem>(SidebarItem::device(gone)), std::optional<SidebarItem>()}) {
        app().setSidebarSelection(s);
        choose("ejectSelected");
        EXPECT_TRUE(app().ejectingDevices().isEmpty());
    }
    EXPECT_TRUE(ejected.isEmpty());
    app().setSidebarSelection(SidebarItem::device(d->id()));
    choose("ejectSelected");
    // The eject finishes later, so the wait covers both the recorded path and the device leaving
    // the ejecting set.
    ASSERT_TRUE(waitUntil([&] { return !ejected.isEmpty() && app().ejectingDevices().isEmpty(); }));
    EXPECT_EQ(ejected, QStringList{mp("Travel")});
}

TEST_F(MenuCommandsTest, TheInstalledMenusFollowTheTogglesAndHaveNoNewWindowItem)
{
    QMainWindow window;
    MenuCommands::install(window, app());
    QStringList menus;
    for (QAction* a : window.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Help"}));
    QMenu* file = window.menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    for (QAction* a : file->actions())
        EXPECT_FALSE(a->text().contains("New", Qt::CaseInsensitive)) << a->text().toStdString();
    // Installed actions are found by object name, which equals the entry's id.
    auto* inspector = window.menuBar()->findChild<QAction*>("toggleInspector");
    auto* filterBar = window.menuBar()->findChild<QAction*>("toggleFilterBar");
    ASSERT_TRUE(inspector && filterBar);
    // Compared with the current state, so either starting value passes.
    EXPECT_EQ(inspector->text(), app().showInspector() ? "Hide Inspector" : "Show Inspector");
    // Set on the app and not through the menu: the existing actions must retitle themselves
    // without being installed again.
    app().setShowInspector(false);
    app().setShowFilterBar(true);
    EXPECT_EQ(inspector->text(), "Show Inspector");
    EXPECT_EQ(filterBar->text(), "Hide Filter Bar");
    // Chosen from the built menu, the toggle flips and retitles itself.
    inspector->trigger();
    // The inspector was hidden above, so one trigger shows it.
    EXPECT_TRUE(app().showInspector());
    EXPECT_EQ(inspector->text(), "Hide Inspector");
    EXPECT_EQ(window.menuBar()->findChild<QAction*>("commandPalette")->shortcut(), QKeySequence("Ctrl+K"));
}

} // namespace
} // namespace qm::test
