// The real dashboard under X on a small catalog written through the real
// writer, with a fake drive monitor: three devices (one online), a copy on
// two of them and single copies, an uncatalogued volume that was refused.
// Clicking an attention chip selects its device. Writes the dashboard
// screenshots.
#include "DashboardFixture.h"

#include "CatalogStore.h"
#include "DashboardView.h"
#include "RenderedContrast.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SymbolIcons.h"
#include "TestItems.h"
#include "VolumeRecord.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qm::test {
namespace {

class DashboardScreens : public DashboardFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        // The window's file-access menu and icon theme, as in the application.
        registerScreens();
        SymbolIcons::useInstalledTheme();
    }
    void write(Device* device, const QList<std::pair<QString, int64_t>>& files)
    {
        const QString volume = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<ItemRecord> records;
        for (const auto& [path, size] : files)
            records << itemRecord(device->idText(), volume, path, ItemKind::document, size);
        CatalogStore& store = app().store();
        const int64_t scan = store.newScanNo(device->idText());
        store.writeBatch(records, {}, {}, scan, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        device->setItemCount(device->itemCount() + files.size());
        int64_t bytes = 0;
        for (const auto& f : files)
            bytes += f.second;
        device->setTotalBytes(device->totalBytes() + bytes);
        app().container().save();
    }
};

TEST_F(DashboardScreens, AChipSelectsItsDeviceAndTheScreenIsWritten)
{
    Device* photos = addDevice("Photo Archive", DeviceKind::externalSSD, 5);
    Device* disc = addDevice("Holiday Disc 2019", DeviceKind::opticalBD, 1);
    Device* share = addDevice("Studio Share", DeviceKind::networkSMB, 9);
    photos->setLastScanned(app().scheduler().now().addDays(-3));
    photos->setLastVerified(app().scheduler().now().addDays(-10));
    disc->setLastSeen(QDateTime(QDate(2024, 1, 20), QTime(9, 0), Qt::UTC));
    app().container().save();
    write(photos, {{"DCIM/IMG_0001.jpg", 4'200'000}, {"DCIM/IMG_0002.jpg", 3'900'000}, {"Notes/plan.txt", 1200}});
    write(disc, {{"Beach/IMG_0001.jpg", 4'200'000}, {"Beach/waves.mov", 820'000'000}});
    write(share, {{"Mixes/final.wav", 52'000'000}});
    app().setOnlineDeviceIDs({photos->id()});
    DetectedVolume locked = mounted("Camera Card", "/media/card", "card-uuid", 64'000'000'000, 12'000'000'000);
    locked.kind = DeviceKind::sdCard;
    locked.accessIssue = VolumeAccessIssue::denied;
    app().setUnknownVolumes({locked});

    DashboardView view(app());
    view.resize(1000, 1060);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The figures come from the catalog's browse queue.
    const QDeadlineTimer deadline(10000);
    while ((view.loader().loadingSingle() || !view.loader().risk()) && !deadline.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(view.loader().risk());
    EXPECT_EQ(view.loader().risk()->perDevice.size(), 3);

    // The risk rows are built from the figures in a later turn of the event loop.
    QList<QPushButton*> simulate;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        simulate = view.findChildren<QPushButton*>("simulate");
        return !simulate.isEmpty();
    }, 10000));
    ASSERT_FALSE(simulate.isEmpty());
    QTest::mouseClick(simulate.front(), Qt::LeftButton);
    while (!view.loader().loss() && !deadline.hasExpired())
        QTest::qWait(20);
    QTest::qWait(50);

    GuiTest::writeScreenshots(&view, "dashboard");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&view);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
    QTest::qWait(20); // the palette change redraws the rows
    QToolButton* chip = nullptr;
    for (QToolButton* b : view.findChildren<QToolButton*>("attentionChip"))
        if (b->text() == "Holiday Disc 2019")
            chip = b;
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(disc->id()));
}

} // namespace
} // namespace qm::test
