// The real inspector column under X on a small catalog written through the
// real writer: an online photo with its thumbnail, copies and a similar
// image, and an offline item with its guidance card. Writes the
// inspector-online and inspector-offline screenshots.
#include "InspectorFixture.h"
#include "InspectorLoader.h"
#include "InspectorView.h"
#include "ItemInspector.h"
#include "OfflineGuidanceCard.h"
#include "RegistryRecord.h"
#include "RenderedContrast.h"
#include "Screenshots.h"

#include "AttributeGroups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace qm;
using namespace qm::test;

namespace {

// Shows the real InspectorView on a small catalog and works it with clicks and keys. SetUp
// registers an online drive and an offline disc, and writes two similar photos on the drive and a
// copy of the first on the disc. inspect() makes an item the inspected one and returns its
// inspector after loading, and the tests then check the widgets, the store and the app's inspected
// item. Without a display every test is skipped.
class InspectorScreens : public InspectorFixture {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, so the device pointers
        // below are never used while null.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        photos = addDevice("Photo Archive", DeviceKind::externalSSD, "Desk drawer");
        disc = addDevice("Holiday Disc 2019", DeviceKind::opticalBD, "Shelf B");
        disc->setCaseNumber(QStringLiteral("12"));
        disc->setLastSeen(QDateTime(QDate(2024, 1, 20), QTime(9, 0), Qt::UTC));
        app().container().save();
        volume = QUuid::createUuid();
        discVolume = QUuid::createUuid();
        const QString photoID = RegistryRecord::uuidText(photos->id());
        const QString discID = RegistryRecord::uuidText(disc->id());

        // The photo's volume is "mounted" at a folder of the test.
        mountPath = dir.file("mnt");
        // The folder has to exist before the next line, which creates an empty file by opening it
        // for writing. The file sits at the mount path plus the item's own path, where Quick Look
        // is expected to find it.
        QDir().mkpath(mountPath + "/Photos/2019");
        QFile(mountPath + "/Photos/2019/Tokyo Tower.jpg").open(QIODevice::WriteOnly);

        ItemRecord tower = itemRecord(photoID, RegistryRecord::uuidText(volume), "Photos/2019/Tokyo Tower.jpg",
                                      ItemKind::image, 4'718'592);
        tower.created = QDateTime(QDate(2019, 4, 2), QTime(17, 12), Qt::UTC);
        tower.modified = QDateTime(QDate(2019, 4, 2), QTime(17, 14), Qt::UTC);
        tower.uti = QStringLiteral("public.jpeg");
        tower.hash = QStringLiteral("sha256:9f2c41d07be5a8e3c6b1f0a27d94e5c8b3a6f1e0d2c7b9a4e8f3d6c1b0a5e7f2");
        tower.thumbnail = jpeg(QColor(220, 120, 60));
        tower.tags = {QStringLiteral("travel")};
        tower.derived.place = QStringLiteral("Minato, Tokyo, Japan");
        tower.derived.labels = QStringLiteral("tower, sky, building");
        // The similar image is found by this value. It ends in 0F, binary 1111, and the night
        // photo's ends in 0C, binary 1100, so the two differ in the lowest two bits only.
        tower.derived.dhash = 0x0F0F0F0F0F0F0F0FULL;
        tower.attrsJSON = AttributeGroupsJSON::encode(
            {{"Image", {{"Width", "4032"}, {"Height", "3024"}, {"Camera", "Fujifilm X-T3"}}},
             {"File", {{"Permissions", "rw-r--r--"}}},
             {"Extended Attributes", {{"user.xdg.origin.url", "https://example.org/t.jpg"}}}});
        ItemRecord night = itemRecord(photoID, RegistryRecord::uuidText(volume), "Photos/2019/Tokyo Tower night.jpg",
                                      ItemKind::image, 3'100'000);
        night.derived.dhash = 0x0F0F0F0F0F0F0F0CULL; // two bits away
        night.thumbnail = jpeg(QColor(40, 60, 140));
        // One write() covers one device, whose id it takes from the first record, so the disc's
        // copy needs a call of its own.
        const QList<int64_t> ids = write({tower, night});
        towerID = ids[0];
        nightID = ids[1];

        ItemRecord copy = itemRecord(discID, RegistryRecord::uuidText(discVolume), "DCIM/Tokyo Tower.jpg",
                                     ItemKind::image, 4'718'592);
        // The same hash on another device is what makes this item a copy of the tower photo.
        copy.hash = tower.hash;
        copy.modified = tower.modified;
        copyID = write({copy})[0];

        // Only the drive is online. The disc is left out, so its item has to show the guidance
        // card.
        app().setOnlineDeviceIDs({photos->id()});
        app().setVolumeMounts({{volume, mountPath}});
    }

    // Blocks until the store has answered, and needs an id that exists, since the result is
    // dereferenced unchecked.
    CatalogRow catalogRow(int64_t id) { return *app().store().item(id).result(); }

    static bool waitFor(QSignalSpy& spy)
    {
        QDeadlineTimer deadline(10000);
        while (spy.isEmpty() && !deadline.hasExpired())
            spy.wait(50);
        return !spy.isEmpty();
    }
    ItemInspector* inspect(InspectorView& view, int64_t id)
    {
        // Setting the inspected item makes the view build the inspector that is fetched next, so
        // the order matters.
        app().setInspectedItem(catalogRow(id));
        ItemInspector* inspector = view.inspector();
        if (!inspector)
            return nullptr;
        QSignalSpy done(&inspector->loader(), &InspectorLoader::loaded);
        // Asked after the spy is attached: a load that is still running will be seen to end, and
        // one that has ended already would send no further signal to wait for.
        if (inspector->loader().isLoading()) {
            EXPECT_TRUE(waitFor(done));
        }
        // Lets the widgets finish the work they put off until the event loop runs, before a test
        // reads them.
        QCoreApplication::processEvents();
        return inspector;
    }

    Device* photos = nullptr;
    Device* disc = nullptr;
    QUuid volume, discVolume;
    QString mountPath;
    int64_t towerID = 0, nightID = 0, copyID = 0;
};

} // namespace

TEST_F(InspectorScreens, anOnlinePhotoWithItsThumbnailCopiesAndSimilarImage)
{
    InspectorView view(app());
    QStringList looked;
    // Records the paths in place of opening a preview.
    view.setQuickLook([&](const QStringList& paths) { looked << paths; });
    view.resize(340, 1240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ItemInspector* inspector = inspect(view, towerID);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->chipTexts(), QStringList{"travel"});
    ASSERT_EQ(inspector->itemLineButtons().size(), 2) << "one copy and one similar image";
    EXPECT_TRUE(inspector->actionButton("Reveal")->isEnabled());
    // click() does nothing on a disabled button, so the recorded path also shows that the button
    // was enabled.
    inspector->actionButton("Quick Look")->click();
    EXPECT_EQ(looked, QStringList{mountPath + "/Photos/2019/Tokyo Tower.jpg"});
    GuiTest::writeScreenshots(&view, "inspector-online");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&view);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }

    // A tag typed with spaces around it, then Return.
    QSignalSpy written(&inspector->loader(), &InspectorLoader::writeFinished);
    inspector->tagField()->setFocus();
    QTest::keyClicks(inspector->tagField(), "  Tokyo 2019 ");
    QTest::keyClick(inspector->tagField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(written));
    QCoreApplication::processEvents();
    // The outer spaces are gone and the inner one stays. The new tag comes first because capital T
    // sorts before small t.
    EXPECT_EQ(inspector->chipTexts(), (QStringList{"Tokyo 2019", "travel"}));
    EXPECT_EQ(inspector->tagField()->text(), "");
    // Read from the store itself, so the tag is known to be written and not merely shown.
    const CatalogStore::ItemDetail stored = app().store().detail(towerID).result();
    ASSERT_EQ(stored.tags.size(), 2);
    EXPECT_EQ(stored.tags[0], (CatalogStore::ItemDetail::Tag{"Tokyo 2019", true}));

    // Clicking the similar image's line shows that image instead.
    QPushButton* similar = nullptr;
    // The list holds the copy's line as well. That one ends in "Tokyo Tower.jpg", so the ending
    // "night.jpg" picks out the similar image.
    for (QPushButton* b : inspector->itemLineButtons())
        if (b->property("fullText").toString().endsWith("night.jpg"))
            similar = b;
    ASSERT_NE(similar, nullptr);
    QTest::mouseClick(similar, Qt::LeftButton, {}, QPoint(8, similar->height() / 2));
    ASSERT_TRUE(app().inspectedItem().has_value());
    EXPECT_EQ(app().inspectedItem()->id, nightID);
    ASSERT_NE(view.inspector(), nullptr);
    // The old inspector is deleted only when the event loop runs again, so the new one cannot have
    // taken over its address and comparing the pointers is meaningful. After the last line of this
    // test the old pointer must not be used.
    EXPECT_NE(view.inspector(), inspector);
    EXPECT_EQ(view.inspector()->loader().item().id, nightID);
    QCoreApplication::processEvents(); // the old inspector goes now, after its click
}

TEST_F(InspectorScreens, anOfflineItemShowsTheCompactGuidanceCard)
{
    InspectorView view(app());
    view.resize(340, 1100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ItemInspector* inspector = inspect(view, copyID);
    ASSERT_NE(inspector, nullptr);
    // Cards of an earlier build of the availability line may still wait,
    // hidden, for their deletion: only the shown one counts.
    const auto shownCard = [inspector]() -> OfflineGuidanceCard* {
        for (OfflineGuidanceCard* c : inspector->findChildren<OfflineGuidanceCard*>())
            if (c->isVisibleTo(inspector))
                return c;
        return nullptr;
    };
    // This pointer serves only the text check that follows. The width check further down looks the
    // card up afresh on every try, because the column may replace it while it settles.
    OfflineGuidanceCard* card = shownCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->guidanceText(), "Offline - insert disc \"Holiday Disc 2019\"");
    // All three actions need the file itself, and the disc that holds it is not online.
    for (const char* action : {"Reveal", "Open", "Quick Look"})
        EXPECT_FALSE(inspector->actionButton(action)->isEnabled()) << action;
    // The column lays the new card out in a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownCard() && shownCard()->width() >= 250; }, 5000))
        << "the card spans the column";
    // Taken after the width check, so the picture shows the card laid out.
    GuiTest::writeScreenshots(&view, "inspector-offline");
}
