// Eject with the unmount and the open-file listing faked: the names handed
// to the ejector, one eject of a device at a time, stopping at a busy or
// refused volume, the banner, alert and busy report, the result file, the
// bounded wait for cancelled scans and whole-component path tests.
#include "VolumeToolsFixture.h"

#include "FakePreviewPresenter.h"
#include "OpenFileHolders.h"
#include "QuickLookController.h"

#include <QFile>

namespace qm {
namespace {

using test::writeFile;

using test::mounted;
using test::waitUntil;

// Builds the catalogue these tests share: one device, L, with two volume records, and three
// devices with a single volume, two of which have names where one begins with the other. Tests
// steer the fakes through `ejectOutcomes` and `holders`, call `app().eject`, turn the event loop
// and then read back `ejects`, the application's state and the result file.
class EjectTest : public test::VolumeToolsFixture {
protected:
    void SetUp() override
    {
        VolumeToolsFixture::SetUp();
        // The mount points are real folders holding a real a.jpg, so that scans have something to
        // read and the preview has a file to show.
        for (const char* name : {"L1", "L2", "Solo", "Photo", "Photo 2"}) {
            QDir().mkpath(mp(name));
            writeFile(mp(name) + QStringLiteral("/a.jpg"), QByteArray("a"));
        }
        pairDevice = new Device(QStringLiteral("L"), DeviceKind::externalHDD);
        app().container().insert(pairDevice);
        for (const char* name : {"V1", "V2"}) {
            auto* r = new VolumeRecord(QString::fromLatin1(name));
            // `name + 1` drops the V, so record V1 gets the key uuid:L1, which matches the
            // identifier L1 given to the volume mounted for it below. Without that match the
            // mounted volume would not belong to the device.
            r->setIdentityKeys({QStringLiteral("uuid:L") + QString::fromLatin1(name + 1)});
            app().container().insert(r);
            r->setDevice(pairDevice);
        }
        solo = catalogued(QStringLiteral("Solo"), {QStringLiteral("uuid:SOLO")}).first;
        photo = catalogued(QStringLiteral("Photo"), {QStringLiteral("uuid:PH")}).first;
        photo2 = catalogued(QStringLiteral("Photo 2"), {QStringLiteral("uuid:PH2")}).first;
        ASSERT_TRUE(app().container().save());
        // Tests pick from this list by position: index 2 is Solo and index 3 is Photo, so new
        // volumes belong at the end.
        volumes = {mounted(QStringLiteral("V1"), mp("L1"), QStringLiteral("L1")),
                   mounted(QStringLiteral("V2"), mp("L2"), QStringLiteral("L2")),
                   mounted(QStringLiteral("Solo"), mp("Solo"), QStringLiteral("SOLO")),
                   mounted(QStringLiteral("Photo"), mp("Photo"), QStringLiteral("PH")),
                   mounted(QStringLiteral("Photo 2"), mp("Photo 2"), QStringLiteral("PH2"))};
        mount(volumes);
        app().refreshOnlineState();
        resultPath = dir.file(QStringLiteral("eject-result.txt"));
        // Sends the eject result to a file in the test's own folder, where `result()` reads it.
        defaults.set(QStringLiteral("EjectResultPath"), resultPath);
        QuickLookController::shared().setPresenter(&window);
    }
    // The controller is shared and outlives the test, while `window` is a member of this fixture.
    // The pointer has to be taken back before the fixture is destroyed.
    void TearDown() override { QuickLookController::shared().setPresenter(nullptr); }

    QString mp(const char* name) { return dir.file(QStringLiteral("mnt/") + QString::fromUtf8(name)); }
    QStringList ejectedNames() const
    {
        QStringList out;
        for (const EjectCall& c : ejects)
            out << c.name;
        return out;
    }
    QString result()
    {
        QFile f(resultPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }
    // Starts an unforced eject and turns the loop until no device is being ejected, which happens
    // after a busy or failed eject too. On a timeout the assertion leaves this helper, not the
    // test that called it.
    void ejectAndWait(Device& d)
    {
        app().eject(d, false);
        ASSERT_TRUE(waitUntil([&] { return app().ejectingDevices().isEmpty(); }));
    }
    // Reports differ in their new id and in the refusal text; the volume name and the single
    // holder are fixed.
    static EjectBusyReport report(std::optional<QString> dissenter)
    {
        EjectBusyReport r;
        r.id = QUuid::createUuid();
        r.volumeName = QStringLiteral("L - V1");
        r.holders = {OpenFileHolder{412, QStringLiteral("viewer"), {QStringLiteral("a.jpg")}, 1, false}};
        r.dissenter = std::move(dissenter);
        return r;
    }

    Device* pairDevice = nullptr;
    Device* solo = nullptr;
    Device* photo = nullptr;
    Device* photo2 = nullptr;
    QList<DetectedVolume> volumes;
    QString resultPath;
    test::FakePreviewPresenter window;
};

// Follows a whole device eject from start to banner, then a device with one volume, then one with
// nothing mounted.
TEST_F(EjectTest, EveryMountedVolumeIsEjectedUnderItsNameAndTheBannerSaysSo)
{
    app().eject(*pairDevice, false);
    // The device is marked as being ejected before `eject` returns, which is what lets the second
    // call be turned away.
    EXPECT_TRUE(app().ejectingDevices().contains(pairDevice->id()));
    app().eject(*pairDevice, true); // returns at once while the first runs
    ASSERT_TRUE(waitUntil([&] { return app().ejectingDevices().isEmpty(); }));
    // Two entries, not four, show that the second request added nothing, and the unforced first
    // entry below shows that it did not change the running eject either.
    EXPECT_EQ(ejectedNames(), (QStringList{"L - V1", "L - V2"}));
    EXPECT_EQ(ejects[0].mountPath, mp("L1"));
    EXPECT_FALSE(ejects[0].force);
    ASSERT_TRUE(app().banner());
    EXPECT_EQ(app().banner()->message, "\"L\" was ejected. You can disconnect it now.");
    EXPECT_EQ(app().banner()->deviceID, pairDevice->id());
    EXPECT_FALSE(app().banner()->volumeID);
    EXPECT_FALSE(app().banner()->offersRescan);
    EXPECT_EQ(result(), "ejected");

    ejects.clear();
    ejectAndWait(*solo);
    // With one volume of the same name as its device the ejector gets plain Solo, not the "device
    // - volume" form used for L.
    EXPECT_EQ(ejectedNames(), QStringList{"Solo"});

    // Nothing of the device mounted: nothing happens and nothing is said.
    ejects.clear();
    mount({});
    app().refreshOnlineState();
    app().setBanner(std::nullopt);
    app().eject(*solo, false);
    EXPECT_TRUE(app().ejectingDevices().isEmpty());
    // The condition is never met, so this simply turns the loop for 50 ms and gives an unwanted
    // eject the time to show up before the checks.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(ejects.isEmpty());
    EXPECT_FALSE(app().banner());
}

TEST_F(EjectTest, ABusyOrRefusedVolumeStopsTheEject)
{
    struct Case {
        const char* what;
        // Outcomes are keyed by mount path. A volume without an entry ejects normally, which is
        // how L1 gets through when only L2 is refused.
        std::map<QString, EjectOutcome> outcomes;
        QStringList attempted;
        QString result;
    };
    const EjectBusyReport withDissenter = report(QStringLiteral("The volume is in use"));
    const EjectBusyReport without = report(std::nullopt);
    // Both reports carry the same holders, so one summary serves for both expected results.
    const QString holders = OpenFileHolders::summary(withDissenter.holders);
    // Volumes are tried in order: a busy L1 leaves L2 untried, while a refused L2 comes after L1
    // has already been ejected. Without refusal text the busy result still ends in its separator,
    // " | ".
    const Case cases[] = {
        {"busy first volume", {{mp("L1"), EjectOutcome::busy(withDissenter)}}, {"L - V1"},
         QStringLiteral("busy: ") + holders + QStringLiteral(" | The volume is in use")},
        {"busy without refusal text", {{mp("L1"), EjectOutcome::busy(without)}}, {"L - V1"},
         QStringLiteral("busy: ") + holders + QStringLiteral(" | ")},
        {"second volume refused", {{mp("L2"), EjectOutcome::failed(QStringLiteral("Not permitted"))}},
         {"L - V1", "L - V2"}, QStringLiteral("failed: Not permitted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ejects.clear();
        ejectOutcomes = c.outcomes;
        // The application lives through the whole loop, so what one case left behind would
        // otherwise be taken for the outcome of the next.
        app().setEjectReport(std::nullopt);
        app().setEjectDeviceID(std::nullopt);
        app().setAlert(std::nullopt);
        app().setBanner(std::nullopt);
        ejectAndWait(*pairDevice);
        EXPECT_EQ(ejectedNames(), c.attempted);
        EXPECT_EQ(result(), c.result);
        EXPECT_FALSE(app().banner());
        // Each case sets exactly one outcome, so the first entry is the one that stopped the
        // eject.
        const EjectOutcome& o = c.outcomes.begin()->second;
        if (o.kind == EjectOutcome::Kind::busy) {
            EXPECT_EQ(app().ejectReport(), o.report);
            EXPECT_EQ(app().ejectDeviceID(), pairDevice->id());
            EXPECT_FALSE(app().alert());
        } else {
            ASSERT_TRUE(app().alert());
            EXPECT_EQ(app().alert()->title, "Could not eject \"L\"");
            EXPECT_EQ(app().alert()->message, "Not permitted");
            EXPECT_FALSE(app().ejectReport());
        }
    }
}

// Ejecting a single volume goes through another overload than ejecting a device: success is
// silent, and problems are reported without a device.
TEST_F(EjectTest, AVolumeEjectShowsNoBannerAndWritesNoResult)
{
    const DetectedVolume& v = volumes[2];
    app().eject(v, true);
    ASSERT_TRUE(waitUntil([&] { return ejects.size() == 1; }));
    // Turns the loop a little longer after the eject was recorded, so that a late banner or result
    // file would be noticed.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(ejects[0].name, "Solo");
    EXPECT_TRUE(ejects[0].force);
    EXPECT_FALSE(app().banner());
    EXPECT_EQ(result(), "<none>");

    ejectOutcomes[v.mountPath] = EjectOutcome::busy(report(std::nullopt));
    // Set beforehand to show that a busy volume eject clears the device id; a stale one would tie
    // the report to a device nobody asked to eject.
    app().setEjectDeviceID(solo->id());
    app().eject(v, false);
    ASSERT_TRUE(waitUntil([&] { return bool(app().ejectReport()); }));
    EXPECT_FALSE(app().ejectDeviceID());

    ejectOutcomes[v.mountPath] = EjectOutcome::failed(QStringLiteral("No"));
    app().eject(v, false);
    ASSERT_TRUE(waitUntil([&] { return bool(app().alert()); }));
    EXPECT_EQ(app().alert()->title, "Could not eject \"Solo\"");
    EXPECT_EQ(result(), "<none>");
}

// Time is moved by hand through `scheduler`, with one check each 100 ms, so the limit of a hundred
// checks is reached after 10,000 ms without really waiting.
TEST_F(EjectTest, CancelledScansAreWaitedForAtMostAHundredTimes)
{
    // The scan's end arrives through the event loop; while only time moves
    // it stays running, so every check finds it.
    ActiveScan* scan = app().enqueueScan(*solo, *app().pickOnlineVolume(*solo), mp("Solo"), QString(), std::nullopt,
                                         false);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->state(), ActiveScan::State::running());
    app().eject(*solo, false);
    // Cancelling is asked for inside `eject` itself, before the first check is due.
    EXPECT_TRUE(scan->control()->cancelled());
    scheduler->advance(9900); // 99 checks
    QCoreApplication::processEvents(); // nothing has been waiting on the loop
    EXPECT_TRUE(ejects.isEmpty());
    {
        // `holderLists` is read under the fixture's mutex. The block ends before time moves on, so
        // the lock is free again when the listing is made.
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(holderLists.isEmpty());
    }
    scheduler->advance(100); // the hundredth: the eject goes ahead
    ASSERT_TRUE(waitUntil([&] { return ejects.size() == 1; }));

    // A scan that does end is waited for only until it has.
    ejects.clear();
    scan = app().enqueueScan(*photo, *app().pickOnlineVolume(*photo), mp("Photo"), QString(), std::nullopt, false);
    ASSERT_TRUE(scan);
    app().eject(*photo, false);
    // It ends through the loop while time stands still; the next check, a
    // tenth of a second on, lets the eject go ahead.
    ASSERT_TRUE(waitUntil([&] { return scan->state().isEnded(); }));
    // The scan has ended, but the eject notices that at its next check and not through the scan's
    // own signal.
    EXPECT_TRUE(ejects.isEmpty());
    scheduler->advance(100);
    EXPECT_TRUE(waitUntil([&] { return ejects.size() == 1; }));
}

// The path of Photo 2 starts with the text of Photo's path, so a plain prefix comparison would
// cancel the wrong scan and close the wrong preview when Photo is ejected.
TEST_F(EjectTest, PhotoIsNotPhoto2)
{
    QuickLookController::shared().preview({mp("Photo 2") + QStringLiteral("/a.jpg")});
    ActiveScan* other = app().enqueueScan(*photo2, *app().pickOnlineVolume(*photo2), mp("Photo 2"), QString(),
                                          std::nullopt, false);
    ASSERT_TRUE(other);
    // One holder is this test process, the other a foreign one. Only the first is expected in the
    // log line below.
    holders = {OpenFileHolder{int32_t(QCoreApplication::applicationPid()), QStringLiteral("qm_app_tests"),
                              {QStringLiteral("a.jpg")}, 1, true},
               OpenFileHolder{77, QStringLiteral("viewer"), {QStringLiteral("b.jpg")}, 1, false}};
    app().eject(volumes[3], false);
    EXPECT_FALSE(other->control()->cancelled());
    ASSERT_TRUE(waitUntil([&] { return ejects.size() == 1; }));
    EXPECT_EQ(window.closed, 0);
    EXPECT_EQ(QuickLookController::shared().urls().size(), 1);
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(holderLists, QStringList{mp("Photo")});
    }
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0], QStringLiteral("Quillmarsh: still holds files on ") + mp("Photo")
                             + QStringLiteral(" before eject: ") + OpenFileHolders::summary({holders[0]}));

    // Ejecting the volume that holds the previewed file closes the preview.
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
    // The scan had to end first: otherwise the eject would wait for a check on the hand-moved
    // clock, which this test does not advance.
    app().eject(*photo2, false);
    ASSERT_TRUE(waitUntil([&] { return ejects.size() == 2; }));
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(QuickLookController::shared().urls().isEmpty());
}

TEST_F(EjectTest, WhatCanBeEjected)
{
    struct Case {
        const char* what;
        bool internal, removable, ejectable, network;
        bool can;
    };
    // One combination is refused: internal, with none of the other three flags set. A single one
    // of them is enough to allow the eject, and so is being external.
    const Case cases[] = {
        {"an internal fixed local disk", true, false, false, false, false},
        {"an internal disk on the network", true, false, false, true, true},
        {"an internal removable disk", true, true, false, false, true},
        {"an internal ejectable disc", true, false, true, false, true},
        {"an external disk", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh copy each round, so flags set for one case do not carry over to the
        // next.
        QList<DetectedVolume> list = volumes;
        list[2].isInternal = c.internal;
        list[2].isRemovable = c.removable;
        list[2].isEjectable = c.ejectable;
        list[2].isNetwork = c.network;
        mount(list);
        app().refreshOnlineState();
        EXPECT_EQ(app().canEject(*solo), c.can);
    }
    // The last case left an ejectable external disk, so the refusal here comes from nothing being
    // mounted.
    mount({});
    app().refreshOnlineState();
    EXPECT_FALSE(app().canEject(*solo));
}

} // namespace
} // namespace qm
