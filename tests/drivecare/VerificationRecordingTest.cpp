/*
 * Checks that recording a verify result writes to two places, the catalog's device_info row and
 * the device in the registry file, and that a failed write on one side does not hold back the
 * other. The fixture saves one device in both and fills a report. Each test calls record(), which
 * waits for the returned future, and then reads the row by SQL through catalogSide() and a newly
 * opened registry through savedSide(). The two failure tests block one store just for the length
 * of record().
 */
#include "VerificationRecording.h"

#include "CatalogDates.h"
#include "Device.h"
#include "DeviceInfoRow.h"
#include "DriveCareFixture.h"
#include "RegistryStore.h"
#include "VerifyReport.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

struct VerificationRecordingTest : ::testing::Test, DriveCareFixture {
    // The directory comes from the DriveCareFixture base, which is constructed before this member,
    // so the path is ready here.
    std::unique_ptr<RegistryStore> registry = std::make_unique<RegistryStore>(dir.file("catalog"));
    Device* device = nullptr;
    QDateTime at = CatalogDates::fromSeconds(kTime + 60);
    VerifyReport report;

    VerificationRecordingTest()
    {
        device = new Device(QStringLiteral("Archive"), DeviceKind::externalHDD);
        registry->insert(device);
        EXPECT_TRUE(registry->save());
        store->replaceDeviceInfo({device->infoRow()});
        // With 11 verified of 12 checked and an unfinished run, the summary reads "12 checked (11
        // verified), partial".
        report.counts = {{VerifyOutcome::verified, 11}};
        report.filesChecked = 12;
        report.incomplete = true;
    }

    void record()
    {
        QFuture<void> done = VerificationRecording::record(*store, *device, report, at);
        // ASSERT_TRUE returns from record() alone, so after a timeout the calling test still runs
        // its remaining checks.
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    std::pair<double, QString> catalogSide()
    {
        return store->browseQ().sync([&](SQLiteConnection& c) {
            // If no row matches the device id, the pair keeps its starting values, 0 and a null
            // string.
            std::pair<double, QString> out;
            c.query(QStringLiteral("SELECT last_verified, verify_summary FROM device_info WHERE device_id=?"),
                    {device->idText()}, [&](SQLiteConnection::Statement& r) { out = {r.real(0), r.text(1)}; });
            return out;
        });
    }

    // What a fresh look at the registry file shows.
    std::pair<std::optional<QDateTime>, QString> savedSide()
    {
        RegistryStore reopened(dir.file("catalog"));
        const Device* d = reopened.find<Device>(device->id());
        if (!d)
            return {};
        return {d->lastVerified(), d->verifySummary()};
    }
};

TEST_F(VerificationRecordingTest, theSummaryGoesToTheCatalogAndTheSavedDevice)
{
    record();
    EXPECT_EQ(catalogSide(), (std::pair<double, QString>{kTime + 60, "12 checked (11 verified), partial"}));
    EXPECT_EQ(device->lastVerified(), at);
    EXPECT_EQ(device->verifySummary(), "12 checked (11 verified), partial");
    EXPECT_FALSE(registry->hasChanges());
    EXPECT_EQ(savedSide(), (std::pair<std::optional<QDateTime>, QString>{at, "12 checked (11 verified), partial"}));
}

TEST_F(VerificationRecordingTest, aFailingCatalogWriteStillUpdatesTheRegistry)
{
    store->writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA query_only=1")); });
    record();
    store->writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA query_only=0")); });
    // A null and an empty QString compare equal, so this holds whichever of the two the column
    // gives.
    EXPECT_EQ(catalogSide().second, QString());
    EXPECT_EQ(savedSide(), (std::pair<std::optional<QDateTime>, QString>{at, "12 checked (11 verified), partial"}));
}

TEST_F(VerificationRecordingTest, aFailingRegistrySaveKeepsTheCatalogSideAndTheChangePending)
{
    registry->setQueryOnlyForTesting(true);
    record();
    registry->setQueryOnlyForTesting(false);
    EXPECT_EQ(catalogSide().second, "12 checked (11 verified), partial");
    EXPECT_EQ(device->verifySummary(), "12 checked (11 verified), partial");
    // The device in memory has the new summary while the file has none, so the change must still
    // count as unsaved.
    EXPECT_TRUE(registry->hasChanges());
    EXPECT_EQ(savedSide().second, QString());
}

} // namespace
} // namespace qm::test
