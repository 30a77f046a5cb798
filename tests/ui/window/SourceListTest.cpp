// The source list's rules offscreen: its rows and sections, the device and
// smart-folder menus and their actions, the scan rows with a fixed clock, the
// scan report's texts and the command palette's entries.
#include "SourceListFixture.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "ByteCountFormat.h"
#include "CommandPalette.h"
#include "PaletteModel.h"
#include "SavedSearch.h"
#include "ScanReportSheet.h"
#include "ScanRowModel.h"
#include "ScanStatusPanel.h"
#include "SidebarModel.h"
#include "SidebarView.h"
#include "SourceListActions.h"
#include "TestItems.h"
#include "WantedEntry.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using RowKind = SidebarModel::RowKind;

// Tests the list's models, menus, dialogs and panels directly, without building the main window.
// The model fixtures create their model on first use and attach a QAbstractItemModelTester, so a
// test that asks for the model before changing the registry also checks the updates, not just the
// first build. Menu actions are run through SourceListActions and judged by the core's state, the
// rows or a registry reopened from disk. Scan tests set states on real scan records in the fake
// feed and read the resulting texts at the fake clock's time.
QStringList childTitles(const QAbstractItemModel& m, const QModelIndex& parent)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(parent); ++i)
        out << m.index(i, 0, parent).data().toString();
    return out;
}

// Base for the model and device menu tests. Its helpers read titles and badges through the public
// model interface, as a view would.
class SidebarModelTest : public SourceListFixture {
protected:
    // The moment of the first call matters: called at the start of a test, the model has to follow
    // the later changes, while called afterwards it is built from the finished registry.
    SidebarModel& model()
    {
        if (!model_) {
            model_ = std::make_unique<SidebarModel>(app(), feed);
            // In fatal mode an inconsistent row signal stops the run at the change that caused it,
            // rather than showing up later as a wrong title.
            tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *model_;
    }
    QStringList sections() { return childTitles(model(), {}); }
    QStringList devicesIn(DeviceGroup g)
    {
        // The validity check is needed because an invalid parent means the root: without it, a
        // missing group would return the section titles instead of an empty list.
        const QModelIndex at = model().groupIndex(g);
        return at.isValid() ? childTitles(model(), at) : QStringList();
    }
    // A missing row also gives 0, since data() of an invalid index is an empty variant. A test
    // that expects 0 therefore does not prove that the row exists.
    qint64 badgeOf(const SidebarItem& item) { return model().indexOf(item).data(SidebarModel::BadgeRole).toLongLong(); }

    // Declared after the feed: gone before it.
    std::unique_ptr<SidebarModel> model_;
    // Declared after the model so that it is destroyed first, while the model it watches still
    // exists.
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SidebarModelTest, AnEmptyRegistryShowsTheLibraryAndNoDevicesYet)
{
    // Sections for smart folders and tags are left out while they have no rows. Devices stays and
    // shows a placeholder.
    EXPECT_EQ(sections(), (QStringList{"Library", "Devices"}));
    const QModelIndex library = model().sectionIndex("Library");
    EXPECT_EQ(childTitles(model(), library),
              (QStringList{"Dashboard", "All Items", "Wanted List", "Recents", "Duplicates", "Space Map"}));
    const QModelIndex devices = model().sectionIndex("Devices");
    // The placeholder is an ordinary row as far as the count goes, so it needs its flags to keep
    // it from being selected.
    ASSERT_EQ(model().rowCount(devices), 1);
    const QModelIndex none = model().index(0, 0, devices);
    EXPECT_EQ(none.data().toString(), QString("No devices yet"));
    EXPECT_FALSE(model().flags(none) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model().flags(library) & Qt::ItemIsSelectable);
    EXPECT_EQ(model().selectionAt(model().index(5, 0, library)), SidebarItem::of(SidebarItem::Kind::spaceMap));
}

TEST_F(SidebarModelTest, DevicesFallIntoTheirGroupsInLabelOrderAndEmptyGroupsGo)
{
    // Built while the registry is empty, so that the additions, the rename and the removal below
    // must reach a living model.
    model();
    Device* zeta = addDevice("Zeta", "externalHDD");
    addDevice("alpha card", "sdCard");
    addDevice("Floppy", "floppyDisk"); // no such kind
    addDevice("Share", "networkSMB");
    // Case is ignored: by character codes "Zeta" would come first, as Z is 90 and a is 97.
    EXPECT_EQ(devicesIn(DeviceGroup::external), (QStringList{"alpha card", "Zeta"}));
    EXPECT_EQ(devicesIn(DeviceGroup::other), QStringList{"Floppy"});
    EXPECT_EQ(childTitles(model(), model().sectionIndex("Devices")), (QStringList{"External", "Network", "Other"}));
    const QModelIndex header = model().groupIndex(DeviceGroup::external);
    EXPECT_FALSE(model().flags(header) & Qt::ItemIsSelectable);
    // A label typed elsewhere shows before any save.
    zeta->setLabel("Aardvark");
    // The unsaved label must also move the row: "Aardvark" now sorts before "alpha card", where
    // "Zeta" stood after it.
    EXPECT_EQ(devicesIn(DeviceGroup::external), (QStringList{"Aardvark", "alpha card"}));
    app().container().save();
    Device* share = app().container().fetch<Device>([](const Device& d) { return d.label() == "Share"; }).first();
    // Share is the sole network device, so its removal must take the group's header with it.
    app().removeDevice(share);
    EXPECT_FALSE(model().groupIndex(DeviceGroup::network).isValid());
    EXPECT_EQ(childTitles(model(), model().sectionIndex("Devices")), (QStringList{"External", "Other"}));
}

TEST_F(SidebarModelTest, CollapsingAndExpandingAGroupLeavesTheCollapsedSetEmpty)
{
    addDevice("Share", "networkNFS");
    addDevice("Stick", "usbStick");
    SidebarView view(app(), &feed);
    QAbstractItemModelTester tester(view.model());
    // Good only until the rows change. After the next device is added, the group is looked up
    // again instead of reusing this index.
    const QModelIndex network = view.model()->groupIndex(DeviceGroup::network);
    ASSERT_TRUE(view.tree()->isExpanded(network));
    view.tree()->collapse(network);
    // The model, not the tree, remembers closed groups, by a text key. That is how the state
    // survives a rebuild in which the tree's own indexes are lost.
    EXPECT_EQ(view.model()->collapsed(), QSet<QString>{"network"});
    EXPECT_TRUE(view.tree()->isExpanded(view.model()->groupIndex(DeviceGroup::external)));
    // A rebuilt list keeps the group closed.
    addDevice("Another Share", "networkSMB");
    EXPECT_FALSE(view.tree()->isExpanded(view.model()->groupIndex(DeviceGroup::network)));
    view.tree()->expand(view.model()->groupIndex(DeviceGroup::network));
    EXPECT_TRUE(view.model()->collapsed().isEmpty());
}

// Five entries with two done give 3. The second half marks the rest done without saving, so the
// badge must follow the objects and not wait for a save.
TEST_F(SidebarModelTest, TheWantedBadgeCountsOpenEntries)
{
    model();
    QList<WantedEntry*> entries;
    for (int i = 0; i < 5; ++i) {
        entries << new WantedEntry(i + 1, QUuid::createUuid(), "v", QString("f%1").arg(i), "f", 10, false);
        app().container().insert(entries.last());
    }
    entries[0]->setDone(true);
    entries[1]->setDone(true);
    ASSERT_TRUE(app().container().save());
    EXPECT_EQ(badgeOf(SidebarItem::of(SidebarItem::Kind::wanted)), 3);
    for (WantedEntry* e : entries)
        e->setDone(true);
    EXPECT_EQ(badgeOf(SidebarItem::of(SidebarItem::Kind::wanted)), 0);
}

TEST_F(SidebarModelTest, SmartFoldersSortByNameAsPeopleDoAndShowTheirBadges)
{
    model();
    auto* ten = new SavedSearch("Folder 10", "kind:image");
    auto* two = new SavedSearch("folder 2", "kind:video");
    app().container().insert(ten);
    app().container().insert(two);
    ASSERT_TRUE(app().container().save());
    EXPECT_EQ(sections(), (QStringList{"Library", "Smart Folders", "Devices"}));
    // Digits compare as numbers and case is ignored. Compared character by character, "Folder 10"
    // would come first, both for its capital F and because 1 sorts before 2.
    EXPECT_EQ(childTitles(model(), model().sectionIndex("Smart Folders")), (QStringList{"folder 2", "Folder 10"}));
    EXPECT_EQ(model().indexOf(SidebarItem::savedSearch(two->id())).data(Qt::ToolTipRole).toString(), QString("kind:video"));
    // No count has been set for either folder yet, and a folder without one reads 0. The same
    // holds below for the folder left out of the map.
    EXPECT_EQ(badgeOf(SidebarItem::savedSearch(two->id())), 0);
    app().setSmartFolderBadges({{ten->id(), 7}});
    EXPECT_EQ(badgeOf(SidebarItem::savedSearch(ten->id())), 7);
    EXPECT_EQ(badgeOf(SidebarItem::savedSearch(two->id())), 0);
}

TEST_F(SidebarModelTest, TheListRecountsBadgesWhenShownAndAfterEveryRevision)
{
    auto [d, v] = catalogued("Photos", {"uuid:P"});
    // The pointers are copied in by name because C++17 does not let a lambda capture structured
    // bindings directly.
    auto write = [&, d = d, v = v](const QStringList& paths) {
        QList<ItemRecord> batch;
        for (const QString& p : paths)
            batch << itemRecord(d->idText(), v->idText(), p, ItemKind::image, 1000);
        // The items are written at the real time, which the test needs to be later than the moment
        // at which the folder is marked as viewed on the fake clock.
        app().store().writeBatch(batch, {}, {}, app().store().newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
    };
    write({"a.jpg", "b.jpg"});
    auto* s = new SavedSearch("Images", "kind:image");
    app().container().insert(s);
    ASSERT_TRUE(app().container().save());
    app().markSmartFolderViewed(s->id()); // at the fake clock's 2024, before the items
    SidebarView view(app(), &feed);
    QAbstractItemModelTester tester(view.model());
    // The spy has to exist before the view is shown, because showing it starts the first count.
    QSignalSpy badges(&app(), &AppState::smartFolderBadgesChanged);
    // A count that ends before its continuation is attached assigns at
    // once, so the change may be in before the spy starts waiting.
    const auto changed = [&] { return !badges.isEmpty() || badges.wait(5000); };
    view.show();
    ASSERT_TRUE(changed());
    const QModelIndex row = view.model()->indexOf(SidebarItem::savedSearch(s->id()));
    EXPECT_EQ(row.data(SidebarModel::BadgeRole).toLongLong(), 2);
    write({"c.jpg"});
    // Cleared after the write and before the revision is raised: the wait must not be satisfied by
    // the first count's signal, nor lose a signal that is sent at once.
    badges.clear();
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    ASSERT_TRUE(changed());
    EXPECT_EQ(view.model()->indexOf(SidebarItem::savedSearch(s->id())).data(SidebarModel::BadgeRole).toLongLong(), 3);
}

// Covers both cases: deleting A, which is not selected, leaves the selection on B, and deleting B
// itself moves it to the All Items row, whose kind is search.
TEST_F(SidebarModelTest, DeletingTheSelectedSmartFolderSelectsAllItems)
{
    model();
    auto* a = new SavedSearch("A", "a");
    auto* b = new SavedSearch("B", "b");
    app().container().insert(a);
    app().container().insert(b);
    ASSERT_TRUE(app().container().save());
    const QUuid bID = b->id();
    app().setSidebarSelection(SidebarItem::savedSearch(bID));
    SourceListActions::runSmartFolderAction(app(), *a, SourceMenuEntry::Action::deleteSmartFolder);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::savedSearch(bID));
    SourceListActions::runSmartFolderAction(app(), *b, SourceMenuEntry::Action::deleteSmartFolder);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
    EXPECT_TRUE(app().container().fetch<SavedSearch>().isEmpty());
    EXPECT_EQ(sections(), (QStringList{"Library", "Devices"}));
}

TEST_F(SidebarModelTest, OnlyConnectedDevicesRaisesTheRevisionByOne)
{
    auto* s = new SavedSearch("A", "a");
    app().container().insert(s);
    ASSERT_TRUE(app().container().save());
    const QList<SourceMenuEntry> menu = SourceListActions::smartFolderMenu(*s);
    QStringList texts;
    for (const SourceMenuEntry& e : menu)
        texts << e.text;
    // The empty text is the divider. It takes a place in the list, which is why the delete entry
    // is at index 3.
    EXPECT_EQ(texts, (QStringList{"Edit Smart Folder...", "Only Connected Devices", "", "Delete Smart Folder"}));
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[3].destructive);
    const qint64 before = app().catalogRevision();
    SourceListActions::runSmartFolderAction(app(), *s, SourceMenuEntry::Action::onlyConnected);
    // The option changes which items the folder finds, so counts must be redone, and the raised
    // revision is what triggers that. Exactly one step shows that the action does not trigger it
    // twice.
    EXPECT_EQ(app().catalogRevision(), before + 1);
    EXPECT_TRUE(s->onlineOnly());
    // No pending changes means the action has saved by itself, without a call from the test.
    EXPECT_FALSE(app().container().hasChanges());
    SourceListActions::runSmartFolderAction(app(), *s, SourceMenuEntry::Action::editSmartFolder);
    EXPECT_EQ(app().editingSavedSearchID(), s->id());
}

TEST_F(SidebarModelTest, AFailedSaveReachesTheAlertAndKeepsTheChange)
{
    auto* s = new SavedSearch("A", "a");
    app().container().insert(s);
    Device* d = addDevice("Old", "externalHDD");
    // From here on saves fail while objects in memory can still be changed. The folder and the
    // device are created before this because addDevice expects its own save to succeed.
    app().container().setQueryOnlyForTesting(true);
    SourceListActions::runSmartFolderAction(app(), *s, SourceMenuEntry::Action::onlyConnected);
    ASSERT_TRUE(app().alert().has_value());
    EXPECT_EQ(app().alert()->title, QString(AppState::saveFailedTitle));
    EXPECT_TRUE(s->onlineOnly());
    // The first alert is cleared so that the one checked after the rename can only come from the
    // rename.
    app().setAlert(std::nullopt);
    // The result tells whether the name was accepted, not whether it was stored: it is true here
    // although the save failed.
    EXPECT_TRUE(SourceListActions::rename(app(), *d, "New"));
    EXPECT_TRUE(app().alert().has_value());
    EXPECT_EQ(d->label(), QString("New"));
    // The next save that can write takes both changes.
    app().container().setQueryOnlyForTesting(false);
    ASSERT_TRUE(app().container().save());
    RegistryStore reopened(folder, RegistryStore::OpenMode::readOnly);
    EXPECT_EQ(reopened.fetch<Device>().first()->label(), QString("New"));
    EXPECT_TRUE(reopened.fetch<SavedSearch>().first()->onlineOnly());
}

TEST_F(SidebarModelTest, TagRowsSelectTheirTextUnchanged)
{
    addDevice("Disk", "externalHDD");
    SidebarView view(app(), &feed);
    QAbstractItemModelTester tester(view.model());
    // The leading space and the capitals are part of the tag. If the row trimmed or lowercased it,
    // the selection would name a tag that no item has.
    app().setTagList({{" Mixed Case", 4}, {"b", 1}});
    const QModelIndex tag = view.model()->indexOf(SidebarItem::tagged(" Mixed Case"));
    ASSERT_TRUE(tag.isValid());
    EXPECT_EQ(tag.data(SidebarModel::BadgeRole).toLongLong(), 4);
    // Moves the highlight the way a click or an arrow key would, which must change the core's
    // selection. The lines after it test the opposite direction.
    view.tree()->selectionModel()->setCurrentIndex(tag, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::tagged(" Mixed Case"));
    // And a selection made elsewhere moves the highlight, or clears it.
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::recents));
    EXPECT_EQ(view.tree()->selectionModel()->selectedIndexes(),
              QModelIndexList{view.model()->indexOf(SidebarItem::of(SidebarItem::Kind::recents))});
    // A new id matches no row, so the tree has nothing to highlight and must not keep the old row
    // marked.
    app().setSidebarSelection(SidebarItem::device(QUuid::createUuid()));
    EXPECT_TRUE(view.tree()->selectionModel()->selectedIndexes().isEmpty());
    app().setTagList({});
    EXPECT_FALSE(view.model()->sectionIndex("Tags").isValid());
}

// ---- device rows and their menu ----

class DeviceMenuTest : public SidebarModelTest {
protected:
    // Maps entry texts to their enabled state. Dividers are left out because they share the empty
    // text and would fall on one key. The map drops the order, which the test of the built menu
    // checks, and asking it for a missing entry with [] gives false.
    QMap<QString, bool> enabled(const Device& d)
    {
        QMap<QString, bool> out;
        for (const SourceMenuEntry& e : SourceListActions::deviceMenu(app(), feed, d))
            if (!e.isDivider())
                out[e.text] = e.enabled;
        return out;
    }
    bool busy(const Device& d) { return model().indexOf(SidebarItem::device(d.id())).data(SidebarModel::BusyRole).toBool(); }
};

TEST_F(DeviceMenuTest, AnOfflineDeviceCannotBeRescanned)
{
    Device* d = addDevice("Backup A", "externalHDD");
    EXPECT_EQ(model().indexOf(SidebarItem::device(d->id())).data(Qt::AccessibleTextRole).toString(),
              QString("Backup A, offline"));
    EXPECT_FALSE(model().indexOf(SidebarItem::device(d->id())).data(SidebarModel::OnlineRole).toBool());
    // Rescanning and ejecting need the device itself, which is offline without a mounted volume.
    // The other entries work on the catalog alone and stay enabled.
    const QMap<QString, bool> expected{{"Rescan", false},          {"Rescan with Options...", false},
                                       {"Rename...", true},        {"Get Info", true},
                                       {"Set Location...", true},  {"Eject", false},
                                       {"Remove from Catalog...", true}};
    EXPECT_EQ(enabled(*d), expected);
}

TEST_F(DeviceMenuTest, ScanStatesDecideTheIndicatorAndRescan)
{
    Device* d = addOnlineDevice("Photos", "externalSSD");
    EXPECT_EQ(model().indexOf(SidebarItem::device(d->id())).data(Qt::AccessibleTextRole).toString(),
              QString("Photos, online"));
    EXPECT_TRUE(enabled(*d)["Rescan"]);
    EXPECT_TRUE(enabled(*d)["Eject"]);
    // The model already exists by now, so the spy counts just the changes that the scan causes.
    QSignalSpy busyChanges(&model(), &SidebarModel::anyBusyChanged);
    ActiveScan* scan = feed.add(*d, ActiveScan::State::paused());
    // A paused scan still counts as busy and blocks a plain rescan, though the entry with options
    // stays enabled.
    EXPECT_TRUE(busy(*d));
    EXPECT_TRUE(model().anyBusy());
    EXPECT_FALSE(enabled(*d)["Rescan"]);
    EXPECT_TRUE(enabled(*d)["Rescan with Options..."]);
    // The scan stays in the feed after it ends, so the indicator must go by the scan's state and
    // not by its presence in the list.
    scan->setState(ActiveScan::State::finished(ScanStatus::completed));
    EXPECT_FALSE(busy(*d));
    EXPECT_FALSE(model().anyBusy());
    EXPECT_TRUE(enabled(*d)["Rescan"]);
    // One signal for becoming busy and one for becoming idle. The ejection below is not part of
    // this count.
    EXPECT_EQ(busyChanges.count(), 2);
    // Ejecting shows the indicator and holds "Eject" back.
    app().mutateEjectingDevices([&](QSet<QUuid>& s) { s.insert(d->id()); });
    EXPECT_TRUE(busy(*d));
    EXPECT_FALSE(enabled(*d)["Eject"]);
}

TEST_F(DeviceMenuTest, MenuActionsReachTheCore)
{
    Device* d = addDevice("Disk", "externalHDD");
    SourceListActions::runDeviceAction(app(), *d, SourceMenuEntry::Action::getInfo);
    EXPECT_EQ(app().deviceInfoID(), d->id());
    // Both actions open the same device info, so the id is reset in between. Otherwise the second
    // check would pass on the first action's result.
    app().setDeviceInfoID(std::nullopt);
    SourceListActions::runDeviceAction(app(), *d, SourceMenuEntry::Action::setLocation);
    EXPECT_EQ(app().deviceInfoID(), d->id());
    // Offline between the menu and the request: the core explains.
    SourceListActions::runDeviceAction(app(), *d, SourceMenuEntry::Action::rescan);
    ASSERT_TRUE(app().alert().has_value());
    EXPECT_EQ(app().alert()->title, QString("Device is offline"));
    Device* online = addOnlineDevice("Photos", "externalHDD");
    SourceListActions::runDeviceAction(app(), *online, SourceMenuEntry::Action::rescanWithOptions);
    ASSERT_TRUE(app().scanOptionsRequest().has_value());
    // This action just leaves a request with the device's id in the core; the scan itself waits
    // for the options.
    EXPECT_EQ(app().scanOptionsRequest()->deviceID, online->id());
}

// A name that is blank after trimming is refused, and a no-break space counts as blank. An
// accepted name is stored as typed, so " Photos " keeps its spaces. The cases share one device and
// run in order: the refused ones must leave "Old", and the last one leaves "Disk 2" for the checks
// below.
TEST_F(DeviceMenuTest, RenamingTrimsOnlyToDecide)
{
    Device* d = addDevice("Old", "externalHDD");
    struct Case {
        const char* typed;
        bool renames;
        const char* label;
    } cases[] = {{"   ", false, "Old"}, {"\t \u00A0", false, "Old"}, {" Photos ", true, " Photos "}, {"Disk 2", true, "Disk 2"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SourceListActions::rename(app(), *d, QString::fromUtf8(c.typed)), c.renames) << c.typed;
        EXPECT_EQ(d->label(), QString::fromUtf8(c.label)) << c.typed;
    }
    EXPECT_FALSE(app().container().hasChanges());
    // The briefs are a separate lookup by id text, so they have to follow the rename too.
    EXPECT_EQ(app().deviceBriefs().value(d->idText()).label, QString("Disk 2"));
}

TEST_F(DeviceMenuTest, TheRemovalConfirmationGroupsTheItemCount)
{
    Device* d = addDevice("Archive", "externalHDD");
    d->setItemCount(1234);
    EXPECT_EQ(SourceListActions::removalTitle(d), QString("Remove \"Archive\" from the catalog?"));
    EXPECT_EQ(SourceListActions::removalMessage(d),
              QString("This deletes the catalog entries for this device (1,234 items). Nothing on the device itself is touched."));
    // Without a device the name between the quotes is empty.
    EXPECT_EQ(SourceListActions::removalTitle(nullptr), QString("Remove \"\" from the catalog?"));
}

TEST_F(DeviceMenuTest, TheBuiltMenuCarriesTheEntries)
{
    Device* d = addDevice("Disk", "externalHDD");
    SidebarView view(app(), &feed);
    // The view needs a size and must be shown for the tree to lay out its rows, as the menu is
    // opened at a position and not for an item.
    view.resize(260, 500);
    view.show();
    const QRect row = view.tree()->visualRect(view.model()->indexOf(SidebarItem::device(d->id())));
    ASSERT_TRUE(row.isValid());
    view.showContextMenu(row.center());
    ASSERT_NE(view.contextMenu(), nullptr);
    QStringList texts;
    for (QAction* a : view.contextMenu()->actions())
        texts << (a->isSeparator() ? QString("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(texts, (QStringList{"Rescan (off)", "Rescan with Options... (off)", "-", "Rename...", "Get Info",
                                  "Set Location...", "-", "Eject (off)", "Remove from Catalog..."}));
    view.contextMenu()->close();
    // Cancelling either dialog changes nothing.
    view.openRemove(*d);
    ASSERT_NE(view.removeDialog(), nullptr);
    view.removeDialog()->reject();
    view.openRename(*d);
    ASSERT_NE(view.renameDialog(), nullptr);
    view.renameDialog()->reject();
    EXPECT_EQ(d->label(), QString("Disk"));
    EXPECT_EQ(app().container().fetch<Device>().size(), 1);
    // Confirming the removal takes the row away.
    view.openRemove(*d);
    QPushButton* remove = nullptr;
    // The button is found by its text because the message box gives no direct access to it. If the
    // text is not there, the pointer stays null and the assertion stops the test before the click.
    for (QAbstractButton* b : view.removeDialog()->buttons())
        if (b->text() == "Remove from Catalog")
            remove = qobject_cast<QPushButton*>(b);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(view.removeDialog()->buttonRole(remove), QMessageBox::DestructiveRole);
    // click() runs the connected handlers before it returns, so the device and its row can be
    // checked on the next lines.
    remove->click();
    EXPECT_TRUE(app().container().fetch<Device>().isEmpty());
    EXPECT_EQ(childTitles(*view.model(), view.model()->sectionIndex("Devices")), QStringList{"No devices yet"});
}

// A queued scan already counts as busy, before it has started, and a failed one no longer does.
TEST_F(DeviceMenuTest, TheBusyIndicatorAnimatesOnlyWhileSomeRowIsBusy)
{
    Device* d = addDevice("Disk", "externalHDD");
    SidebarView view(app(), &feed);
    EXPECT_FALSE(view.isAnimating());
    ActiveScan* scan = feed.add(*d, ActiveScan::State::queued());
    EXPECT_TRUE(view.isAnimating());
    scan->setState(ActiveScan::State::failed("gone"));
    EXPECT_FALSE(view.isAnimating());
}

// ---- scan rows, the panel and the report ----

class ScanRowTest : public SourceListFixture {
protected:
    // The same clock that gives the scans their start, so the elapsed time is exactly what a test
    // has advanced.
    QDateTime now() { return scheduler->now(); }
};

TEST_F(ScanRowTest, RateAndElapsedFollowTheCoreClock)
{
    Device* d = addDevice("Photos", "externalHDD");
    ActiveScan* scan = feed.add(*d, ActiveScan::State::running(), now());
    ScanProgress p = scan->progress();
    p.filesFound = 1200;
    p.dirsFound = 34;
    p.bytes = 1'500'000;
    p.phase = "Scanning";
    p.currentPath = "Pictures/2023";
    scan->setProgress(p);
    // 150 ms is below the quarter second from which a rate is shown, so it reads 0 although 1234
    // items have been found.
    scheduler->advance(150);
    ScanRowText t = ScanRowModel::describe(*scan, now());
    EXPECT_EQ(t.rateLine, QString("0 items/s - 0:00"));
    // Just files are counted here, 1,200, while the rate adds the 34 folders and uses 1234.
    EXPECT_EQ(t.countLine, QString("1,200 files, ") + ByteCountFormat::format(1'500'000));
    EXPECT_EQ(t.phaseLine, QString("Scanning"));
    scheduler->advance(2350); // 2.5 s in: 1234 / 2.5 = 493.6
    t = ScanRowModel::describe(*scan, now());
    // Both values are cut off, not rounded: 493.6 gives 493 and 2.5 s gives 0:02.
    EXPECT_EQ(t.rateLine, QString("493 items/s - 0:02"));
    scheduler->advance(72'500); // 75 s
    // 1234 / 75 is 16.45, cut to 16, and 75 s is 1:15.
    EXPECT_EQ(ScanRowModel::describe(*scan, now()).rateLine, QString("16 items/s - 1:15"));
    scan->setState(ActiveScan::State::paused());
    t = ScanRowModel::describe(*scan, now());
    EXPECT_EQ(t.phaseLine, QString("Paused - Scanning"));
    EXPECT_EQ(t.controls[0].symbol, QString("play.fill"));
    EXPECT_EQ(t.controls[0].help, QString("Resume"));
    EXPECT_EQ(t.controls[1].help, QString("Cancel scan"));

    // The limit of 0.25 s is inclusive: 100 items give 400 there but 0 at 0.2 s. Zero seconds is
    // caught by the same limit, so nothing is divided by zero. 7 items in 2 s are 3.5, cut to 3.
    struct Case {
        int64_t items;
        double seconds;
        int64_t rate;
    } cases[] = {{100, 0.2, 0}, {100, 0.0, 0}, {100, 0.25, 400}, {7, 2.0, 3}, {0, 5.0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScanRowModel::rate(c.items, c.seconds), c.rate) << c.items << " in " << c.seconds;
    // A negative time, as when the clock is behind the start, is shown as zero.
    EXPECT_EQ(ScanRowModel::minutesSeconds(-3), QString("0:00"));
    // Minutes do not roll over into hours: 4505.9 s is 75 full minutes and 5 s.
    EXPECT_EQ(ScanRowModel::minutesSeconds(4505.9), QString("75:05"));
}

TEST_F(ScanRowTest, EndStatesShowTheirOutcome)
{
    Device* d = addDevice("Photos", "externalHDD");
    ActiveScan* failed = feed.add(*d, ActiveScan::State::failed("Device no longer exists"));
    ScanRowText t = ScanRowModel::describe(*failed, now());
    EXPECT_EQ(t.failure, QString("Device no longer exists"));
    // A failed scan can no longer be paused or cancelled, so its row offers no buttons and shows
    // the reason in place of progress.
    EXPECT_TRUE(t.controls.isEmpty());
    EXPECT_FALSE(t.finished);
    EXPECT_FALSE(t.progress);

    ActiveScan* done = feed.add(*d, ActiveScan::State::finished(ScanStatus::completed));
    ScanSummary s;
    s.filesFound = 4321;
    done->setSummary(s);
    t = ScanRowModel::describe(*done, now());
    EXPECT_EQ(t.finishedText, QString("Finished"));
    EXPECT_EQ(t.finishedSymbol, QString("checkmark.circle.fill"));
    EXPECT_EQ(t.finishedTint, Tint::Green);
    EXPECT_EQ(t.filesText, QString("4,321 files"));
    // No value at all, rather than "0 issues", is what keeps the link off a scan without problems.
    EXPECT_FALSE(t.issuesText.has_value());
    s.logProblem("one");
    done->setSummary(s);
    // The text has no singular form, so one problem reads "1 issues".
    EXPECT_EQ(ScanRowModel::describe(*done, now()).issuesText, QString("1 issues"));
}

TEST_F(ScanRowTest, ThePanelFollowsTheListAndItsControlsReachTheCoordinator)
{
    Device* d = addDevice("Photos", "externalHDD");
    // The panel hides and shows itself inside a visible host, so isVisible() below tells the
    // panel's own decision. The host also becomes its parent and deletes it before the feed goes.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panelPtr = new ScanStatusPanel(app(), feed);
    layout->addWidget(panelPtr);
    ScanStatusPanel& panel = *panelPtr;
    host.show();
    EXPECT_FALSE(panel.isVisible());
    ActiveScan* running = feed.add(*d, ActiveScan::State::running(), now());
    EXPECT_TRUE(panel.isVisible());
    // There is nothing to clear while the one scan is still running; the button appears further
    // down, once a scan has ended.
    EXPECT_FALSE(panel.clearButton()->isVisible());
    ASSERT_EQ(panel.rows().size(), 1);
    // Pausing twice runs again; the icon alternates.
    QToolButton* pause = panel.rows()[0]->controlButton(0);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->toolTip(), QString("Pause"));
    pause->click();
    EXPECT_EQ(running->state().kind, ActiveScan::State::Case::paused);
    // No scan thread runs here, so the control's flag is the proof that the request went past the
    // displayed state to the scan's own control.
    EXPECT_TRUE(running->control()->paused());
    EXPECT_EQ(pause->toolTip(), QString("Resume"));
    pause->click();
    EXPECT_EQ(running->state().kind, ActiveScan::State::Case::running);
    EXPECT_EQ(pause->toolTip(), QString("Pause"));

    // A queued scan removed from the queue reads "Stopped" in orange.
    ActiveScan* queued = feed.add(*d, ActiveScan::State::queued());
    ASSERT_EQ(panel.rows().size(), 2);
    QToolButton* remove = panel.rows()[1]->controlButton(0);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QString("Remove from queue"));
    remove->click();
    // A queued scan has no work to wind down, so its removal ends it at once, as cancelled.
    EXPECT_EQ(queued->state(), ActiveScan::State::finished(ScanStatus::cancelled));
    const ScanRowText t = ScanRowModel::describe(*queued, now());
    EXPECT_EQ(t.finishedText, QString("Stopped"));
    EXPECT_EQ(t.finishedTint, Tint::Orange);
    EXPECT_TRUE(panel.clearButton()->isVisible());
    panel.clearButton()->click();
    // clearFinished takes the scan off the list at once but deletes it through the event queue.
    // This carries out the deletion before the list and the rows are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(feed.scans(), QList<ActiveScan*>{running});
    EXPECT_EQ(panel.rows().size(), 1);
    EXPECT_FALSE(panel.clearButton()->isVisible());
}

// Scans of folders of the computer each name their folder, finished or not.
TEST_F(ScanRowTest, FolderScansNameTheirFolder)
{
    Device* d = addDevice("Computer", "internalDrive");
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new ScanStatusPanel(app(), feed);
    layout->addWidget(panel);
    host.show();
    feed.add(*d, ActiveScan::State::finished(ScanStatus::completed), now(), "usr");
    feed.add(*d, ActiveScan::State::finished(ScanStatus::completed), now(), "usr/share/doc/");
    feed.add(*d, ActiveScan::State::running(), now());
    ASSERT_EQ(panel->rows().size(), 3);
    QStringList titles;
    for (ScanRow* row : panel->rows())
        titles << row->title();
    // The folder's last path part is shown, so "usr/share/doc/" becomes "doc" and the slash at the
    // end does not produce an empty name. A scan without a subpath shows the device's label alone.
    EXPECT_EQ(titles, (QStringList{"Computer \u203A usr", "Computer \u203A doc", "Computer"}));
}

TEST_F(ScanRowTest, TheReportSaysWhatTheScanCountedAndKeepsFiveHundredProblems)
{
    ScanSummary s;
    s.filesFound = 12345;
    s.dirsFound = 678;
    s.bytes = 2'500'000'000;
    s.newCount = 10;
    s.changedCount = 2;
    EXPECT_EQ(ScanReportSheet::summarySentence(s),
              QString("12,345 files, 678 folders, ") + ByteCountFormat::format(s.bytes) +
                  ". New: 10, changed: 2, removed: 0.");
    EXPECT_EQ(ScanReportSheet::snapshotLine(s), QString());
    s.snapshotsScanned = 3;
    EXPECT_EQ(ScanReportSheet::snapshotLine(s), QString("Time Machine snapshots cataloged: 3"));
    // Set back to zero so that the sheet opened below must leave out its snapshot label
    // altogether.
    s.snapshotsScanned = 0;

    Device* d = addDevice("Photos", "externalHDD");
    ActiveScan* scan = feed.add(*d, ActiveScan::State::finished(ScanStatus::completed));
    // More problems than the report lists: the link still gives the full 600, while the list ends
    // at 500.
    for (int i = 0; i < 600; ++i)
        s.logProblem(QString("Permission denied: folder %1").arg(i));
    scan->setErrors(s.errors);
    scan->setSummary(s);
    EXPECT_EQ(ScanRowModel::describe(*scan, now()).issuesText, QString("600 issues"));

    ScanStatusPanel panel(app(), feed);
    panel.show();
    ASSERT_EQ(panel.rows().size(), 1);
    panel.rows()[0]->issuesLink()->click();
    ScanReportSheet* sheet = panel.report();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(560, 400));
    EXPECT_EQ(sheet->problems()->count(), 500);
    EXPECT_EQ(sheet->findChild<QLabel*>("reportSnapshots"), nullptr);
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    // Two rows with a gap between them show that copying takes the selected lines, joined by a
    // line break, and not the whole range.
    sheet->problems()->item(1)->setSelected(true);
    sheet->problems()->item(3)->setSelected(true);
    QTest::keyClick(sheet->problems(), Qt::Key_C, Qt::ControlModifier);
    // The cast relies on the fixture having installed a FakeDesktop. It records copied text, so
    // the check does not touch the system clipboard.
    auto* fake = static_cast<FakeDesktop*>(desktop.get());
    EXPECT_EQ(fake->copied, QStringList{"Permission denied: folder 1\nPermission denied: folder 3"});
    sheet->doneButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.report(), nullptr);
}

// ---- the command palette ----

class PaletteTest : public SourceListFixture {
protected:
    // The model gets a callback that raises a counter in place of closing a panel, so a test can
    // tell how often an entry asked to close.
    PaletteModel& palette()
    {
        if (!palette_) {
            palette_ = std::make_unique<PaletteModel>(app(), [this] { ++closed; });
            tester_ = std::make_unique<QAbstractItemModelTester>(palette_.get());
        }
        return *palette_;
    }
    // Reads the visible rows. These can be fewer than commands(), because the row count is
    // limited.
    QStringList ids()
    {
        QStringList out;
        for (int i = 0; i < palette().rowCount(); ++i)
            out << palette().index(i).data(PaletteModel::IdRole).toString();
        return out;
    }

    int closed = 0;
    std::unique_ptr<PaletteModel> palette_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// The order is part of the check: search comes first, which is what makes Return run a search, and
// devices follow after the tenth entry.
const QStringList fixedIDs{"search", "dash", "wanted", "space", "dupes", "recents", "advanced", "syntax", "scan", "settings"};

TEST_F(PaletteTest, AnEmptyFieldListsTheFixedEntriesAndTheFirstDevices)
{
    QList<Device*> devices;
    for (const char* label : {"Delta", "alpha", "Charlie", "Bravo"})
        devices << addDevice(label, "externalHDD", QString("Shelf ") + label);
    // Text made up of white space counts as empty and must give the same list.
    for (const QString& text : {QString(), QString("  \n\t ")}) {
        palette().setText(text);
        // Ten fixed entries and four devices.
        ASSERT_EQ(palette().rowCount(), 14) << text.toStdString();
        EXPECT_EQ(ids().mid(0, 10), fixedIDs);
        EXPECT_EQ(palette().index(0).data(PaletteModel::SubtitleRole).toString(), QString("Type to search"));
        QStringList titles;
        for (int i = 10; i < 14; ++i)
            titles << palette().index(i).data().toString();
        EXPECT_EQ(titles, (QStringList{"alpha", "Bravo", "Charlie", "Delta"}));
    }
    // The id comes from the device, and alpha was the second one added but sorts first.
    EXPECT_EQ(ids()[10], QString("d-") + devices[1]->idText());
    EXPECT_EQ(palette().index(6).data(PaletteModel::SubtitleRole).toString(), QString("Ctrl+Alt+F"));
}

TEST_F(PaletteTest, TypingNarrowsByTitleAndSubtitle)
{
    addDevice("Disc", "opticalDVD");
    addDevice("Odd", "magnetoOptical"); // no such kind
    addDevice("Shelved", "externalHDD", "Attic box 3");
    struct Case {
        const char* text;
        // Devices are listed by title because their ids are new in each run. The cases match on
        // different things: "dvd" on the kind, "attic" on the location, and "other" on the group
        // that an unknown kind falls into. The search entry stays whatever is typed.
        QStringList ids;
    } cases[] = {
        {"zzqx", {"search"}},
        {"TREEMAP", {"search", "space"}},
        {"dvd", {"search", "Disc"}},
        {"attic", {"search", "Shelved"}},
        {"other", {"search", "Odd"}},
        {"scan", {"search", "scan"}},
    };
    for (const Case& c : cases) {
        palette().setText(c.text);
        QStringList got;
        for (const PaletteItem& i : palette().commands())
            got << (i.id.startsWith("d-") ? i.title : i.id);
        EXPECT_EQ(got, c.ids) << c.text;
    }
    // The text is trimmed before it is quoted in the subtitle.
    palette().setText(" zzqx ");
    EXPECT_EQ(palette().commands().first().subtitle, QString("Search for \u201Czzqx\u201D"));
    palette().setText("odd");
    EXPECT_EQ(palette().commands().last().symbol, DeviceKinds::symbolName(DeviceKind::other));
}

TEST_F(PaletteTest, TheThirteenthDeviceIsNeverListed)
{
    for (int i = 1; i <= 13; ++i)
        addDevice(QString("Drive %1").arg(i), "externalHDD");
    palette().setText("");
    // Ten fixed entries and the first 12 of the 13 devices, of which the list shows 14 rows.
    EXPECT_EQ(palette().commands().size(), 22);
    EXPECT_EQ(palette().rowCount(), 14);
    palette().setText("Drive 13");
    // The limit of 12 devices applies before the text is matched, so typing the full name does not
    // bring up the thirteenth. "Drive 13" is that one because numbers sort by value.
    EXPECT_EQ(ids(), QStringList{"search"});
    palette().setText("Drive 12");
    EXPECT_EQ(palette().commands().size(), 2);
}

TEST_F(PaletteTest, RunningEntriesChangesTheCoreAndCloses)
{
    palette().setText("Settings");
    // The request is a counter, not a flag, so asking for the settings again is still a change
    // that can be noticed.
    const qint64 before = app().settingsRequest();
    ASSERT_EQ(palette().commands()[1].id, QString("settings"));
    palette().run(palette().commands()[1]);
    EXPECT_EQ(app().settingsRequest(), before + 1);
    EXPECT_EQ(closed, 1);

    // Running no entry does nothing and does not close the palette either.
    palette().run(std::nullopt);
    EXPECT_EQ(closed, 1);

    app().setSearchText("old");
    palette().setText("  report  ");
    // The spaces around "report" are dropped before it becomes the search text, and the result is
    // also selected and presented.
    palette().runFirst();
    EXPECT_EQ(app().searchText(), QString("report"));
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
    EXPECT_TRUE(app().searchPresented());
    EXPECT_EQ(closed, 2);

    // An empty field still runs the search entry and clears the previous search text, here
    // "report".
    palette().setText("");
    palette().runFirst();
    EXPECT_EQ(app().searchText(), QString());

    palette().setText("advanced");
    // The advanced search starts from the core's current search text, not from the word typed to
    // find the entry.
    app().setSearchText("kind:image");
    // Row 0 is the search entry, so the single match is row 1 here and in the two cases below.
    palette().runRow(1);
    EXPECT_EQ(app().advancedSeed(), QString("kind:image"));
    EXPECT_TRUE(app().showAdvancedSearch());
    palette().setText("syntax");
    palette().runRow(1);
    EXPECT_TRUE(app().showSearchSyntax());
    palette().setText("map");
    palette().runRow(1);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::spaceMap));
}

TEST_F(PaletteTest, ThePanelFocusesItsFieldAndEscapeCloses)
{
    // This panel has a model of its own, and its close callback raises the same counter, which
    // still stands at zero.
    CommandPalette panel(app(), [this] { ++closed; });
    panel.show();
    EXPECT_EQ(panel.width(), 520);
    EXPECT_EQ(panel.field()->placeholderText(), QString("Search or jump\u2026"));
    EXPECT_LE(panel.list()->height(), 360);
    QTest::keyClicks(panel.field(), "dupl");
    // The typed text must reach the model through the field: "dupl" leaves the search entry and
    // Duplicates.
    EXPECT_EQ(panel.model()->rowCount(), 2);
    QTest::keyClick(panel.field(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace qm::test
