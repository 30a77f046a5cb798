// The device browser view offscreen over the fixture catalog: where it opens
// for one or two volumes, the content states, the pending browse target,
// the primary action, the space key, the inspector's row, header sorting,
// and the rules behind the header.
#include "BrowserFixture.h"

#include "ActiveScan.h"
#include "BrowserOutline.h"
#include "BrowserTreeModel.h"
#include "DeviceBrowserView.h"
#include "DisplayPrefs.h"
#include "EmptyStateView.h"
#include "VolumeChooser.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using Content = DeviceBrowserRules::Content;

// Exercises DeviceBrowserView without showing it, by calling its methods and reading its model,
// its content widget and the state it shares through app(). view() builds a browser and settles
// it, so whatever the first load depends on, such as items, online devices or a pending target, is
// put in place before that call. Changes that reload are followed by settle() or the fixture's
// reload() before their result is read. Rows are addressed by path through idOf(), because ids
// come from the catalog. Tests of DeviceBrowserRules call its plain functions directly, two of
// them without the fixture.
class DeviceBrowserViewTest : public BrowserFixture {
protected:
    std::unique_ptr<DeviceBrowserView> view(const Device* d)
    {
        auto v = std::make_unique<DeviceBrowserView>(app(), d->id());
        v->resize(1000, 600);
        settle(*v);
        return v;
    }
    // Lets the posted reload start and its answer arrive.
    static void settle(DeviceBrowserView& v)
    {
        QCoreApplication::processEvents();
        turnUntil([&] { return !v.model().isLoading(); });
        QCoreApplication::processEvents();
    }
    static int64_t idOf(const DeviceBrowserView& v, const QString& path)
    {
        // Looks in the loaded rows and not in the visible ones, so hidden items are found too,
        // while nested ones need their folder expanded. A miss fails the test without stopping it
        // and yields 0. The const_cast is there to call model() through a const reference.
        for (const BrowserRow& r : const_cast<DeviceBrowserView&>(v).model().rows())
            if (r.row.path == path)
                return r.row.id;
        ADD_FAILURE() << path.toStdString();
        return 0;
    }
    static QString emptyTitle(const DeviceBrowserView& v)
    {
        auto* e = qobject_cast<EmptyStateView*>(v.contentWidget());
        // Any other content widget, or none, gives a null string, so a comparison with an expected
        // text fails instead of crashing.
        return e ? e->title() + " / " + e->message() : QString();
    }
};

TEST_F(DeviceBrowserViewTest, OneVolumeOpensAtItsRootTwoOpenOnTheChooser)
{
    for (int volumes : {1, 2}) {
        Device* d = device(QStringLiteral("Drive %1").arg(volumes), volumes);
        // Each volume gets its own folder name, Top 0 or Top 1, so the folder entered later also
        // tells which volume is open.
        for (int i = 0; i < volumes; ++i)
            write({item(d->idText(), volumeOf(d, i), QStringLiteral("Top %1").arg(i), ItemKind::folder, 0),
                   item(d->idText(), volumeOf(d, i), QStringLiteral("Top %1/inner.txt").arg(i), ItemKind::text)});
        d->setItemCount(2 * volumes);
        auto v = view(d);
        if (volumes == 1) {
            EXPECT_EQ(v->model().volumeID(), volumeOf(d));
            EXPECT_EQ(v->contentState(), Content::rows);
        } else {
            // With two volumes none is picked in advance: the model has no volume until a row of
            // the chooser is clicked.
            EXPECT_EQ(v->model().volumeID(), std::nullopt);
            ASSERT_EQ(v->contentState(), Content::chooser);
            ASSERT_EQ(v->chooser()->rowButtons().size(), 2);
            // Calls click by name through the meta-object, which needs no knowledge of the
            // button's class. Row 1 stands for the second volume, as the check on volumeOf(d, 1)
            // confirms.
            v->chooser()->rowButtons().at(1)->metaObject()->invokeMethod(v->chooser()->rowButtons().at(1), "click");
            settle(*v);
            EXPECT_EQ(v->model().volumeID(), volumeOf(d, 1));
            EXPECT_EQ(v->contentState(), Content::rows);
        }
        // With one volume this is Top 0; with two it is Top 1, the folder on the volume just
        // chosen. Either holds only inner.txt.
        v->goTo(QStringLiteral("Top %1").arg(volumes - 1));
        settle(*v);
        ASSERT_EQ(v->model().rows().size(), 1);
        v->goToRoot();
        settle(*v);
        EXPECT_EQ(v->model().currentPath(), QString());
        // Going to the root of a device with two volumes leads back to the chooser and drops the
        // chosen volume; with a single volume it stays open at its top folder.
        EXPECT_EQ(v->contentState(), volumes == 1 ? Content::rows : Content::chooser);
        // The cast gives both branches a common type, since QString and nullopt do not convert to
        // each other.
        EXPECT_EQ(v->model().volumeID(), volumes == 1 ? std::optional<QString>(volumeOf(d)) : std::nullopt);
    }
}

TEST_F(DeviceBrowserViewTest, ANeverScannedDeviceSaysHowToCatalogIt)
{
    for (bool online : {true, false}) {
        Device* d = device(online ? QStringLiteral("Plugged") : QStringLiteral("Shelved"));
        app().setOnlineDeviceIDs(online ? QSet<QUuid>{d->id()} : QSet<QUuid>{});
        auto v = view(d);
        ASSERT_EQ(v->contentState(), Content::notScanned);
        EXPECT_EQ(emptyTitle(*v), online ? "Not scanned yet / Scan this device to catalog its contents."
                                         : "Not scanned yet / Connect this device and scan it to build its catalog.");
    }
    // A random id matches no device. The state is read without settling, so it has to be right as
    // soon as the view is constructed.
    auto gone = std::make_unique<DeviceBrowserView>(app(), QUuid::createUuid());
    EXPECT_EQ(gone->contentState(), Content::notFound);
    EXPECT_EQ(emptyTitle(*gone), "Device not found / This device is no longer in the catalog.");
}

TEST_F(DeviceBrowserViewTest, AHiddenFolderShowsAnEmptyTableAndAnEmptyOneSaysSo)
{
    Device* d = fixtureDevice();
    app().display().setShowHidden(false);
    auto v = view(d);
    v->goTo(QStringLiteral(".cache"));
    settle(*v);
    // The folder's single row is loaded but filtered out of the visible rows. The content state
    // follows the loaded rows, so the view keeps its table, with no rows in it, and does not call
    // the folder empty.
    ASSERT_EQ(v->model().rows().size(), 1);
    EXPECT_TRUE(v->visibleRows().isEmpty());
    ASSERT_EQ(v->contentState(), Content::rows);
    ASSERT_NE(v->outlineModel(), nullptr);
    EXPECT_EQ(v->outlineModel()->rowCount(), 0);

    // The path of a file serves as a folder with nothing cataloged below it, which does count as
    // empty.
    v->goTo(QStringLiteral("Photos/2021/Trip/harbour.jpg"));
    settle(*v);
    EXPECT_EQ(v->contentState(), Content::emptyFolder);
    EXPECT_EQ(emptyTitle(*v), "Empty folder / Nothing is cataloged here.");
}

TEST_F(DeviceBrowserViewTest, APendingTargetOfThisDeviceIsTakenAnotherDevicesStays)
{
    Device* d = fixtureDevice();
    Device* other = device(QStringLiteral("Other"));
    // A separate model fetches the complete row, so it can be compared as a whole with the
    // inspected item later and no view takes part before the target is set.
    const std::optional<CatalogRow> beach = [&] {
        BrowserModel m;
        m.setVolumeID(volumeOf(d));
        m.setCurrentPath(QStringLiteral("Photos/2021"));
        EXPECT_TRUE(reload(m, d));
        for (const BrowserRow& r : m.rows())
            if (r.row.name == "beach.jpg")
                return std::optional<CatalogRow>(r.row);
        return std::optional<CatalogRow>();
    }();
    ASSERT_TRUE(beach);
    app().setPendingBrowseTarget(beach);
    auto v = view(d);
    // Opening the view consumes the target: it is cleared, and its volume, parent folder and
    // selection are taken over.
    EXPECT_EQ(app().pendingBrowseTarget(), std::nullopt);
    EXPECT_EQ(v->model().currentPath(), "Photos/2021");
    EXPECT_EQ(v->model().volumeID(), beach->volumeID);
    EXPECT_EQ(v->selection(), QSet<int64_t>{beach->id});
    EXPECT_EQ(app().inspectedItem(), beach);
    ASSERT_NE(v->outline(), nullptr);
    EXPECT_EQ(v->outline()->selectionModel()->selectedRows().size(), 1);

    // Only the device id differs from the target taken above, so nothing but the device can be the
    // reason it is left pending. Settling first gives the view the chance to react, without which
    // the unchanged state would prove nothing.
    CatalogRow elsewhere = *beach;
    elsewhere.deviceID = other->idText();
    app().setPendingBrowseTarget(elsewhere);
    settle(*v);
    EXPECT_EQ(app().pendingBrowseTarget(), elsewhere);
    EXPECT_EQ(v->model().currentPath(), "Photos/2021");
}

TEST_F(DeviceBrowserViewTest, DoubleClickEntersFoldersAndOpensOnlyMountedFiles)
{
    Device* d = fixtureDevice();
    auto v = view(d);
    auto& fake = static_cast<FakeDesktop&>(*desktop);
    // The archive has to be expanded and reloaded first, or Zeta.zip/Sub would not be among the
    // rows idOf() searches.
    v->model().setExpanded({"Zeta.zip"});
    ASSERT_TRUE(reload(v->model(), d));

    struct Case {
        QString path;
        QString after; // the current folder afterwards
    } cases[] = {
        {"Zeta.zip/Sub", ""},  // a folder inside an archive
        {"notes.txt", ""},     // a file on a device on the shelf
        {"Zeta.zip", ""},      // an archive is no folder to enter
        {"Photos", "Photos"},  // entered, expansion cleared
    };
    // The order of the cases matters: the first three leave the browser at the root, where their
    // paths are listed, and Photos comes last because entering it replaces those rows.
    for (const Case& c : cases) {
        v->primaryAction({idOf(*v, c.path)});
        settle(*v);
        EXPECT_EQ(v->model().currentPath(), c.after) << c.path.toStdString();
    }
    EXPECT_TRUE(v->model().expanded().isEmpty());
    // The volume has no mount yet, so the double-click on notes.txt must not have reached the
    // desktop.
    EXPECT_TRUE(fake.opened.isEmpty());

    // Mounted, the file opens and the space key previews it.
    const QString mount = dir.file(QStringLiteral("mnt/archive"));
    QDir().mkpath(mount + QStringLiteral("/Photos"));
    QFile f(mount + QStringLiteral("/Photos/market.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    app().setVolumeMounts({{d->volumes().front()->id(), mount}});
    // The browser is inside Photos since the last case, so market.jpg is now a top row of the
    // listing.
    const int64_t market = idOf(*v, "Photos/market.jpg");
    v->primaryAction({market});
    ASSERT_EQ(fake.opened.size(), 1);
    EXPECT_EQ(fake.opened.front().toLocalFile(), mount + QStringLiteral("/Photos/market.jpg"));
    // The placeholder text tells a callback that was never called from one called with an empty
    // list.
    QStringList previewed{"untouched"};
    v->setQuickLook([&](const QStringList& paths) { previewed = paths; });
    v->setSelection({market, idOf(*v, "Photos/2021")});
    v->quickLookSelection();
    // The selection is an unordered set, so this order comes from the rows, with the folder first.
    // Photos/2021 was never created on disk; its path is still expected, built from the mount path
    // and the catalog path.
    EXPECT_EQ(previewed, (QStringList{mount + "/Photos/2021", mount + "/Photos/market.jpg"}));
}

TEST_F(DeviceBrowserViewTest, TheInspectorShowsTheFirstSelectedRowInModelOrder)
{
    Device* d = fixtureDevice();
    auto v = view(d);
    QAbstractItemModelTester tester(v->outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The set carries no order, so docs is inspected because its row comes before notes.txt and
    // not because of how the selection was written.
    v->setSelection({idOf(*v, "notes.txt"), idOf(*v, "docs")});
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->path, "docs");
    EXPECT_EQ(v->outline()->selectionModel()->selectedRows().size(), 2);
    // The table's own selection feeds it too.
    v->outline()->selectionModel()->clearSelection();
    // Selection runs both ways: setSelection() reached the table above, and clearing the table
    // empties the view's selection and the inspector.
    EXPECT_TRUE(v->selection().isEmpty());
    EXPECT_EQ(app().inspectedItem(), std::nullopt);
}

TEST_F(DeviceBrowserViewTest, HeaderSortingReloadsInTheNewOrderAndKeepsExpansion)
{
    Device* d = fixtureDevice();
    auto v = view(d);
    QAbstractItemModelTester tester(v->outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    v->model().setExpanded({"Photos"});
    v->sortBy(DeviceBrowserRules::Column::size, false);
    settle(*v);
    EXPECT_EQ(v->model().sort(), CatalogStore::BrowseSort::size);
    EXPECT_FALSE(v->model().ascending());
    QStringList files;
    // Photos is expanded, so its children are among the rows as well; depth 0 keeps to the top
    // level, and folders are left out of the size comparison.
    for (const BrowserRow& r : v->model().rows())
        if (r.depth == 0 && !r.row.isDir)
            files << r.row.name;
    EXPECT_EQ(files.front(), "backup.dmg");
    EXPECT_EQ(files.back(), "odd.sparsebundle");
    // The header asks the tree model, which only forwards.
    v->outline()->header()->setSortIndicator(1, Qt::AscendingOrder);
    // Setting the indicator makes the header signal a sort by column 1, which is the kind column,
    // and the reload that follows has to arrive first.
    settle(*v);
    EXPECT_EQ(v->model().sort(), CatalogStore::BrowseSort::kind);
    EXPECT_TRUE(v->model().ascending());
    // Photos is open in the tree as in the model.
    const QModelIndex photos = v->outlineModel()->indexOfId(idOf(*v, "Photos"));
    EXPECT_TRUE(v->outline()->isExpanded(photos));
    EXPECT_EQ(v->outlineModel()->rowCount(photos), 2);
}

TEST(DeviceBrowserRules, APathIsHiddenWhenAnyOfItsPiecesBeginsWithADot)
{
    // The path is judged piece by piece between slashes. Empty pieces, as in "a//b" or before a
    // leading slash, do not count, and a dot hides only at the start of a piece: "a/.b/c" is
    // hidden, "a.b/c" and "a/b." are not.
    const std::pair<const char*, bool> cases[] = {
        {".cache", true},   {"a/.b/c", true}, {"/.x", true},   {"a//.b", true},
        {"a//b", false},    {"a/b.", false},  {"a.b/c", false}, {"", false},
    };
    for (const auto& [path, hidden] : cases)
        EXPECT_EQ(DeviceBrowserRules::isHiddenPath(QString::fromUtf8(path)), hidden) << path;
}

TEST(DeviceBrowserRules, TheHeaderNamesTheFirstLiveScanOfTheDevice)
{
    const QUuid device = QUuid::createUuid(), other = QUuid::createUuid();
    auto scan = [&](const QUuid& id, ActiveScan::State state) {
        // The scans are never started; their state is set by hand. The loop below deletes them
        // after each case, once the badge text has been read.
        auto* s = new ActiveScan(id, QUuid::createUuid(), "D", "/m", "", ScanOptions(), false, {});
        s->setState(state);
        return s;
    };
    // Ended scans and those of other devices are passed over. A failed scan followed by a queued
    // one gives "Queued", while a finished one beside another device's running scan gives no text.
    // A paused scan still reads as scanning.
    struct Case {
        QList<ActiveScan*> scans;
        QString text;
    } cases[] = {
        {{}, ""},
        {{scan(device, ActiveScan::State::queued())}, "Queued"},
        {{scan(device, ActiveScan::State::running())}, "Scanning..."},
        {{scan(device, ActiveScan::State::paused())}, "Scanning..."},
        {{scan(device, ActiveScan::State::finished(ScanStatus::completed)), scan(other, ActiveScan::State::running())}, ""},
        {{scan(device, ActiveScan::State::failed("x")), scan(device, ActiveScan::State::queued())}, "Queued"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceBrowserRules::scanBadgeText(DeviceBrowserRules::scanBadge(c.scans, device)), c.text);
        qDeleteAll(c.scans);
    }
}

TEST_F(DeviceBrowserViewTest, TheSummaryLineNamesKindCountsAndTheLastScan)
{
    Device* d = fixtureDevice();
    // Set by hand to a number above a thousand, so the digit grouping shows in the line.
    d->setItemCount(12345);
    EXPECT_EQ(DeviceBrowserRules::summaryLine(*d), "External HDD - 12,345 items - 83 KB - last scanned Mar 1, 2024");
    Device* fresh = device(QStringLiteral("Fresh"), 1, DeviceKind::usbStick);
    // Overrides the USB stick kind with a text that matches no known kind, which must read as
    // "Other". Nothing was cataloged or scanned on this device, so the size is "Zero KB" and the
    // date a dash.
    fresh->setKindRaw(QStringLiteral("noSuchKind"));
    EXPECT_EQ(DeviceBrowserRules::summaryLine(*fresh), "Other - 0 items - Zero KB - last scanned -");
}

} // namespace
} // namespace qm::test
