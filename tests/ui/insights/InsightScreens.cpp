// The insight screens as real widgets under Xvfb on a small catalog written
// through the real writer: the pointer on the treemap, opening a folder and
// going back by the breadcrumb, opening a duplicate group by mouse, a copy
// off a mounted drive, and their screenshots in both palettes.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "CatalogStore.h"
#include "CopyJob.h"
#include "DuplicatesModel.h"
#include "DuplicatesView.h"
#include "RenderedContrast.h"
#include "Screenshots.h"
#include "SpaceMapModel.h"
#include "SpaceMapView.h"
#include "SymbolIcons.h"
#include "TestItems.h"
#include "TreemapCanvas.h"
#include "WantedEntry.h"
#include "WantedListModel.h"
#include "WantedListView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Shows the space map, duplicates and wanted list views as real windows and works them with mouse
// events, checking both the widgets and the models behind them. Before each test the fixture
// registers two devices, Photos and Backup, and writes catalog rows for them, with one picture
// present three times across both. The views load asynchronously, so a test waits for a condition
// on the model and then a few milliseconds more for the widgets to follow. The numbers in the
// expected texts all derive from the sizes written here or in the test.
class InsightScreens : public AppCoreFixture {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can rely on a
        // display.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        ASSERT_TRUE(QDir().mkpath(volumePath));
        // The pair is assigned straight to the two members, which stay null if the setup stops
        // before this point.
        std::tie(photos, volume) = catalogued("Photos", {"uuid:P1"});
        photos->setCapacity(2'000'000'000);
        std::tie(backup, backupVolume) = catalogued("Backup", {"uuid:B1"});
        backup->setCapacity(8'000'000'000);
        backup->setUsedSpace(1'000'000'000);
        backup->setLocation("Shelf 2");
        ASSERT_TRUE(app().container().save());
        app().refreshDeviceCache();

        const int64_t scan = app().store().newScanNo(photos->idText());
        QList<ItemRecord> batch;
        // The top level has five entries: Photos, Music, Documents, Videos and the files at the
        // root. Photos is the largest with 3 + 2.5 + 2 = 7.5 MB.
        const QList<std::pair<const char*, int64_t>> files = {
            {"Photos/2019/tower.jpg", 3'000'000}, {"Photos/2019/bridge.jpg", 2'500'000},
            {"Photos/2020/beach.jpg", 2'000'000}, {"Music/album/song.mp3", 1'800'000},
            {"Documents/taxes.pdf", 900'000},     {"Videos/trip.mov", 4'200'000},
            {"readme.txt", 120'000},
        };
        for (const auto& [path, size] : files) {
            ItemRecord r = itemRecord(photos->idText(), volume->idText(), path, ItemKind::image, size);
            // Among the Photos rows just this one gets a hash; it ties the picture to the two
            // copies on Backup.
            if (QString(path).endsWith("tower.jpg"))
                r.hash = "sha256:tower";
            batch << r;
        }
        app().store().writeBatch(batch, {}, {}, scan, QDateTime::currentDateTimeUtc());
        const int64_t scan2 = app().store().newScanNo(backup->idText());
        // Same name, size and hash as the picture on Photos, in two folders, which makes one group
        // of three copies on two devices.
        ItemRecord copy = itemRecord(backup->idText(), backupVolume->idText(), "Old/tower.jpg", ItemKind::image,
                                     3'000'000);
        copy.hash = "sha256:tower";
        ItemRecord copy2 = itemRecord(backup->idText(), backupVolume->idText(), "Old/2019/tower.jpg",
                                      ItemKind::image, 3'000'000);
        copy2.hash = "sha256:tower";
        app().store().writeBatch({copy, copy2}, {}, {}, scan2, QDateTime::currentDateTimeUtc());
    }

    // The initializer may use dir because the base class is constructed first; the directory
    // itself is made in SetUp.
    QString volumePath = dir.file("photos-volume");
    Device* photos = nullptr;
    Device* backup = nullptr;
    VolumeRecord* volume = nullptr;
    VolumeRecord* backupVolume = nullptr;
};

QPoint centre(const QRectF& r)
{
    // Layout rectangles have fractional coordinates, while the mouse functions take whole pixels.
    return r.center().toPoint();
}

TEST_F(InsightScreens, SpaceMapHoverOpenAndBreadcrumb)
{
    SpaceMapView view(app());
    view.resize(960, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(turnUntil([&] { return !view.model().loading() && !view.model().folders().isEmpty(); }));
    EXPECT_EQ(view.devicePicker()->currentText(), QString("Backup")); // first by label
    view.model().chooseDevice(photos->id());
    // The count of five tells this answer from that of Backup, whose files all lie under the
    // single folder Old.
    ASSERT_TRUE(turnUntil([&] { return !view.model().loading() && view.model().folders().size() == 5; }));
    QTest::qWait(20);
    TreemapCanvas* canvas = view.canvas();
    EXPECT_GE(canvas->height(), 280);
    // Tiles and folders share their index, so tiles[0] is the tile of folders()[0], which the next
    // check pins to Photos.
    const QList<QRectF> tiles = canvas->currentLayout();
    ASSERT_EQ(view.model().folders()[0].name, QString("Photos"));

    QTest::mouseMove(canvas, centre(tiles[0]));
    ASSERT_TRUE(turnUntil([&] { return view.folderLine()->isVisible(); }, 3000));
    EXPECT_TRUE(view.folderLine()->text().startsWith("Photos - 7.5 MB in 3 files"))
        << view.folderLine()->text().toStdString();

    // Backup has 8 GB capacity and 1 GB used, so there is a second drive to pack onto and the
    // button has something to advise.
    view.packButton()->click();
    ASSERT_TRUE(view.adviceBox()->isVisible());
    GuiTest::writeScreenshots(&view, "space-map");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&view);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }

    // Uses the rectangle taken before the advice box appeared; its centre must still lie on the
    // Photos tile.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centre(tiles[0]));
    ASSERT_TRUE(turnUntil([&] { return !view.model().loading() && view.model().pathStack() == QStringList{"Photos"}; }));
    QTest::qWait(20);
    // One button for the device and one for the opened folder; the device button at index 0 leads
    // back to the top.
    ASSERT_EQ(view.breadcrumbButtons().size(), 2);
    EXPECT_EQ(view.breadcrumbButtons()[1]->text(), QString("Photos"));
    EXPECT_TRUE(view.upButton()->isVisible());
    EXPECT_FALSE(view.adviceBox()->isVisible());
    EXPECT_EQ(view.model().folders().size(), 2); // 2019 and 2020

    QTest::mouseClick(view.breadcrumbButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return !view.model().loading() && view.model().pathStack().isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(view.breadcrumbButtons().size(), 1);
    EXPECT_FALSE(view.upButton()->isVisible());
}

TEST_F(InsightScreens, DuplicatesOpenAGroupByMouse)
{
    DuplicatesView view(app());
    view.resize(900, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(turnUntil([&] { return !view.model().loading(); }));
    ASSERT_EQ(view.model().rowCount(), 1);
    // Three copies of 3,000,000 bytes, two of them surplus, make 6 MB.
    EXPECT_EQ(view.summaryLabel()->text(), QString("1 groups - 6 MB of wasted space"));
    QTreeView* tree = view.tree();
    const QModelIndex group = view.model().index(0, 0);
    // The rectangle is in viewport coordinates and starts right of the branch area, so half an
    // indentation to its left is the middle of the arrow. The click goes to the viewport because
    // item views take their mouse events there.
    const QRect row = tree->visualRect(group);
    // A click on the disclosure arrow left of the row opens the group.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() - tree->indentation() / 2, row.center().y()));
    // The members are queried on opening, so the rows arrive later than the click. Three are
    // expected: one from Photos and two from Backup.
    ASSERT_TRUE(turnUntil([&] { return view.model().rowCount(group) == 3; }, 5000))
        << tree->isExpanded(group) << " " << view.model().rowCount(group);
    QTest::qWait(30);
    EXPECT_TRUE(tree->isExpanded(group));
    // Member rows are widgets placed on the index; without one indexWidget returns null, and the
    // click below would have no target.
    QWidget* member = tree->indexWidget(view.model().index(0, 0, group));
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->isVisible());
    // Turned off first, so the check below shows that a plain click inspects the member without
    // bringing up the inspector.
    app().setShowInspector(false);
    QTest::mouseClick(member, Qt::LeftButton, {}, QPoint(10, member->height() / 2));
    EXPECT_TRUE(app().inspectedItem().has_value());
    EXPECT_FALSE(app().showInspector());
    GuiTest::writeScreenshots(&view, "duplicates");
}

TEST_F(InsightScreens, WantedListAndTheCopyBanner)
{
    // Two of the wanted files really exist on the volume. Videos/trip.mov is left out on purpose
    // of this list, though it is wanted below.
    for (const char* path : {"Photos/2019/tower.jpg", "Photos/2020/beach.jpg"}) {
        const QString full = QDir(volumePath).filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    // The mount carries the id P1, the one Photos was catalogued with, and Backup stays unmounted.
    // The online state is refreshed afterwards so that it takes in the new mount.
    mount({mounted("Photos", volumePath, "P1")});
    app().refreshOnlineState();
    const QList<CatalogRow> rows = [&] {
        QList<CatalogRow> out;
        for (const char* p : {"Photos/2019/tower.jpg", "Photos/2020/beach.jpg", "Videos/trip.mov"}) {
            CatalogRow r;
            r.deviceID = photos->idText();
            r.volumeID = volume->idText();
            r.path = p;
            r.name = QFileInfo(p).fileName();
            r.size = 2'000'000;
            out << r;
        }
        return out;
    }();
    int64_t id = 1;
    for (const CatalogRow& r : rows)
        app().container().insert(new WantedEntry(id++, photos->id(), r.volumeID, r.path, r.name, r.size, false));
    // Belongs to Backup, so it falls outside the Photos group whose copy button is clicked later.
    app().container().insert(new WantedEntry(9, backup->id(), backupVolume->idText(), "Old/tower.jpg", "tower.jpg",
                                             3'000'000, false));
    // Already done before the copy, so it does not add to the copied count.
    auto* old = new WantedEntry(10, photos->id(), volume->idText(), "readme.txt", "readme.txt", 120'000, false);
    old->setDone(true);
    app().container().insert(old);
    ASSERT_TRUE(app().container().save());

    WantedListView view(app());
    view.resize(900, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(turnUntil([&] { return view.model().plan().has_value(); }));
    QTest::qWait(30);
    EXPECT_FALSE(view.banner()->isVisible());
    GuiTest::writeScreenshots(&view, "wanted-list");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&view);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }

    const QString dest = dir.file("picked");
    QDir().mkpath(dest);
    // The answer to the folder choice has to be in place before the click, which starts the copy.
    static_cast<FakeDesktop&>(*desktop).chosen = QStringList{dest};
    // The header is found by object name, built from the device id; the button is then searched
    // within it, so the other device's button cannot match.
    QWidget* header = view.content()->findChild<QWidget*>("group:" + photos->idText());
    ASSERT_NE(header, nullptr);
    auto* copyAll = header->findChild<QPushButton*>("copyAll");
    ASSERT_NE(copyAll, nullptr);
    QTest::mouseClick(copyAll, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return view.model().copyJob().finished(); }));
    QTest::qWait(30);
    EXPECT_TRUE(view.banner()->isVisible());
    // Of the four Photos entries, tower.jpg and beach.jpg count: trip.mov is not on the volume and
    // readme.txt is done.
    EXPECT_EQ(WantedListModel::bannerText(view.model().copyJob()), QString("Copied 2 items"));
    GuiTest::writeScreenshots(&view, "copy-banner");
}

} // namespace
} // namespace qm::test
