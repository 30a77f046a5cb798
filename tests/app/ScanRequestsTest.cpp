// Scans asked for by hand: of one device, at once or through the options
// sheet; of every connected drive; the one the sheet starts; and the
// clean-up that gives back the volume access a scan held.
#include "VolumeToolsFixture.h"

#include "VolumeAccess.h"

#include <QJsonObject>

namespace qm {
namespace {

using test::writeFile;

using test::mounted;
using test::waitUntil;

class ScanRequestsTest : public test::VolumeToolsFixture {
protected:
    // A device whose volumes are mounted at real folders, so their scans run.
    std::pair<Device*, VolumeRecord*> online(const QString& label, const QString& uuid)
    {
        const QString mountPath = dir.file(label);
        QDir().mkpath(mountPath);
        writeFile(mountPath + QStringLiteral("/a.txt"), QByteArray("a"));
        auto pair = catalogued(label, {QStringLiteral("uuid:") + uuid});
        volumes << mounted(label, mountPath, uuid);
        return pair;
    }
    void publish()
    {
        mount(volumes);
        app().refreshOnlineState();
    }
    QStringList scannedLabels() const
    {
        QStringList out;
        for (const ActiveScan* s : state->scans().scans())
            out << s->deviceLabel() + QLatin1Char('@') + QFileInfo(s->mountPath()).fileName();
        return out;
    }

    QList<DetectedVolume> volumes;
};

TEST_F(ScanRequestsTest, OfflineDevicesAndTheOptionsSheet)
{
    auto [shelf, shelfVolume] = catalogued(QStringLiteral("Shelf"), {QStringLiteral("uuid:S")});
    auto [photos, photosVolume] = online(QStringLiteral("Photos"), QStringLiteral("P"));
    publish();

    // Not mounted, whether a volume is named or not.
    for (VolumeRecord* given : {static_cast<VolumeRecord*>(nullptr), shelfVolume}) {
        app().setAlert(std::nullopt);
        app().requestScan(*shelf, given, QString(), false);
        ASSERT_TRUE(app().alert());
        EXPECT_EQ(app().alert()->title, "Device is offline");
        EXPECT_EQ(app().alert()->message, "Connect \"Shelf\" to scan it.");
    }
    // A volume of one device that is not mounted is not swapped for a mounted one.
    app().setAlert(std::nullopt);
    app().requestScan(*photos, shelfVolume, QString(), false);
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->message, "Connect \"Photos\" to scan it.");
    EXPECT_TRUE(app().scans().scans().isEmpty());

    // The sheet opens without the rules being read; Start reads them.
    setScanningAllowed(*photos, false);
    app().setAlert(std::nullopt);
    app().requestScan(*photos, nullptr, QStringLiteral("Trips/2019"), true);
    EXPECT_FALSE(app().alert());
    ASSERT_TRUE(app().scanOptionsRequest());
    const ScanRequest request = *app().scanOptionsRequest();
    EXPECT_EQ(request.deviceID, photos->id());
    EXPECT_EQ(request.volumeID, photosVolume->id());
    EXPECT_EQ(request.subpath, "Trips/2019");
    EXPECT_EQ(request.mountPath, dir.file(QStringLiteral("Photos")));
    EXPECT_FALSE(request.cleanup);
    EXPECT_TRUE(app().scans().scans().isEmpty());

    app().startRequestedScan(request, app().effectiveOptions(*photos));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Scanning is turned off for this device");
    EXPECT_EQ(app().alert()->message, "Change this in Settings > Devices, or in the device's Get Info window.");
    EXPECT_TRUE(app().scans().scans().isEmpty());

    // Allowed now: Start queues the subpath through the mount path the sheet saw.
    setScanningAllowed(*photos, true);
    app().startRequestedScan(request, app().effectiveOptions(*photos));
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->subpath(), "Trips/2019");
    EXPECT_EQ(app().scans().scans().first()->mountPath(), request.mountPath);
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
}

TEST_F(ScanRequestsTest, ConnectedDrivesSkipIgnoredBusyAndRefusedDevices)
{
    auto [ignored, ignoredVolume] = online(QStringLiteral("Ignored"), QStringLiteral("I"));
    auto [off, offVolume] = online(QStringLiteral("Off"), QStringLiteral("O"));
    publish();
    DeviceScanRules rules;
    rules.ignored = true;
    ignored->setRulesJSON(rules.json());
    setScanningAllowed(*off, false);

    app().scanConnectedDrives();
    EXPECT_TRUE(app().scans().scans().isEmpty());
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "No connected drives");
    EXPECT_EQ(app().alert()->message,
              "No cataloged drive is currently connected. Add a drive from the Dashboard or connect one.");

    // Asked for by name, an ignored device is scanned.
    app().requestScan(*ignored, nullptr, QString(), false);
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->deviceID(), ignored->id());

    // With an unknown volume mounted, it is offered instead of the alert.
    app().setAlert(std::nullopt);
    volumes << mounted(QStringLiteral("Stranger"), QStringLiteral("/media/stranger"), QStringLiteral("X"));
    volumes << mounted(QStringLiteral("Second"), QStringLiteral("/media/second"), QStringLiteral("Y"));
    publish();
    app().scanConnectedDrives();
    EXPECT_FALSE(app().alert());
    ASSERT_TRUE(app().newVolumePrompt());
    EXPECT_EQ(app().newVolumePrompt()->name, "Stranger");
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
}

// What a caller without a window learns of a scan it asked for: whether it
// was queued, and otherwise the words of the alert.
TEST_F(ScanRequestsTest, AScanAskedForSaysWhetherItQueuedAndWhyNot)
{
    Device* shelf = catalogued(QStringLiteral("Shelf"), {QStringLiteral("uuid:S")}).first;
    auto [photos, photosVolume] = online(QStringLiteral("Photos"), QStringLiteral("P"));
    publish();

    EXPECT_FALSE(app().requestScan(*shelf, nullptr, QString(), false));
    EXPECT_EQ(app().scanDevice(*shelf), "Device is offline. Connect \"Shelf\" to scan it.");
    setScanningAllowed(*photos, false);
    EXPECT_FALSE(app().requestScan(*photos, nullptr, QString(), false));
    EXPECT_EQ(app().scanDevice(*photos), "Scanning is turned off for this device. Change this in Settings > Devices, "
                                         "or in the device's Get Info window.");
    EXPECT_TRUE(app().scans().scans().isEmpty());
    // The sheet asked for is not a refusal.
    EXPECT_TRUE(app().requestScan(*photos, nullptr, QString(), true));

    setScanningAllowed(*photos, true);
    app().setAlert(std::nullopt);
    EXPECT_EQ(app().scanDevice(*photos), std::nullopt);
    // A second request joins the queued scan.
    EXPECT_TRUE(app().requestScan(*photos, photosVolume, QString(), false));
    EXPECT_EQ(app().scans().scans().size(), 1);
    EXPECT_FALSE(app().alert());
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
}

TEST_F(ScanRequestsTest, EveryMountedVolumeOfADeviceGetsItsScanInOrderAndABusyDeviceNone)
{
    auto [d, first] = online(QStringLiteral("Pair"), QStringLiteral("A"));
    auto* second = new VolumeRecord(QStringLiteral("PairB"));
    second->setIdentityKeys({QStringLiteral("uuid:B")});
    app().container().insert(second);
    second->setDevice(d);
    ASSERT_TRUE(app().container().save());
    QDir().mkpath(dir.file(QStringLiteral("PairB")));
    volumes << mounted(QStringLiteral("PairB"), dir.file(QStringLiteral("PairB")), QStringLiteral("B"));
    publish();

    app().scanConnectedDrives();
    EXPECT_EQ(scannedLabels(), (QStringList{"Pair@Pair", "Pair@PairB"}));
    EXPECT_EQ(app().scans().scans().at(0)->volumeID(), first->id());
    EXPECT_EQ(app().scans().scans().at(1)->volumeID(), second->id());
    // Its scans are live: a second pass queues nothing and says so.
    app().scanConnectedDrives();
    EXPECT_EQ(app().scans().scans().size(), 2);
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "No connected drives");
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
}

TEST_F(ScanRequestsTest, ARequestForARemovedDeviceStartsNothing)
{
    auto [d, r] = online(QStringLiteral("Gone"), QStringLiteral("G"));
    publish();
    app().requestScan(*d, r, QString(), true);
    ASSERT_TRUE(app().scanOptionsRequest());
    ScanRequest request = *app().scanOptionsRequest();
    bool cleaned = false;
    request.cleanup = std::make_shared<std::function<void()>>([&] { cleaned = true; });
    const ScanOptions options = app().effectiveOptions(*d);
    app().removeDevice(d);
    app().setAlert(std::nullopt);
    app().startRequestedScan(request, options);
    EXPECT_TRUE(app().scans().scans().isEmpty());
    EXPECT_FALSE(app().alert());
    EXPECT_FALSE(cleaned);
}

TEST_F(ScanRequestsTest, AccessIsGivenBackOnceAndOnlyWhenItWasABookmark)
{
    auto [d, r] = online(QStringLiteral("Marked"), QStringLiteral("M"));
    publish();
    const QString bookmark = dir.file(QStringLiteral("Bookmarked"));
    QDir().mkpath(bookmark);
    VolumeAccess& access = VolumeAccess::shared();
    struct Case {
        const char* what;
        bool stored;
        QString path;      // whose uses are counted
        int usesDuring;
        int usesAfter;
    };
    // One use held by somebody else shows whether the scan's is stopped
    // once (it stays) or twice (it goes too).
    const Case cases[] = {
        {"through a bookmark", true, bookmark, 2, 1},
        {"through the mount path", false, dir.file(QStringLiteral("Marked")), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject stored;
        if (c.stored)
            stored.insert(r->idText(), VolumeBookmark{bookmark, r->identityKeys()}.toJson());
        Defaults::shared().setJson(access.key, QJsonDocument(stored));
        access.startAccessing(c.path);
        bool ran = false;
        ActiveScan* scan = app().enqueueScan(*d, *r, dir.file(QStringLiteral("Marked")), QString(), std::nullopt,
                                             false, [&] { ran = true; });
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->mountPath(), c.path);
        EXPECT_EQ(access.useCount(c.path), c.usesDuring);
        ASSERT_TRUE(waitUntil([&] { return ran; }));
        EXPECT_TRUE(waitUntil([&] { return access.useCount(c.path) == c.usesAfter; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(access.useCount(c.path), c.usesAfter);
        access.stopAccessing(c.path);
    }
    Defaults::shared().remove(access.key);
}

} // namespace
} // namespace qm
