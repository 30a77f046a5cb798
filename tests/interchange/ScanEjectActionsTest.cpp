// Scan Connected Drives and Eject Cataloged Drive against a fake
// application: which drives count, the sentences, and what is started.
#include "InterchangeFixture.h"

#include "CatalogAction.h"
#include "DeviceScanRules.h"
#include "FakeActionHost.h"

namespace qm::test {
namespace {

// Runs the scan and eject actions against a fake host that records what it was asked to start.
// Tests compare both the sentence returned and the host's counters, since a right sentence alone
// does not show that anything was started.
class ScanEjectActionsTest : public InterchangeFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: the host is built from the two stores that it creates.
        InterchangeFixture::SetUp();
        host = std::make_unique<FakeActionHost>(*registry, *store);
    }

    Device* addDevice(const QString& label, bool online, bool ignored = false, bool allowScanning = true)
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        // The rules travel as JSON on the device, the form in which the action has to read them
        // back.
        DeviceScanRules rules;
        rules.ignored = ignored;
        rules.allowScanning = allowScanning;
        d->setRulesJSON(rules.json());
        registry->insert(d);
        registry->save();
        // Being connected is a state of the fake host, kept by device id and not stored with the
        // device.
        if (online)
            host->online.insert(d->id());
        return d;
    }
    // Runs an action by name and returns its dialog sentence, after the checks that hold for every
    // call: it finishes at once, refreshes the host and gives the same text as value and as
    // dialog.
    QString perform(const QString& name, const QVariantMap& args = {})
    {
        const CatalogAction* a = CatalogActions::named(name);
        EXPECT_NE(a, nullptr);
        // Tests call this several times on one host, so the refresh count is compared with its
        // value before the call and not with zero.
        const int refreshesBefore = host->refreshes;
        QFuture<ActionResult> f = a->perform(*host, CatalogActions::withDefaults(a->declaration, args));
        EXPECT_TRUE(f.isFinished()); // both answer at once
        const ActionResult r = f.result();
        EXPECT_GT(host->refreshes, refreshesBefore) << "the online state is refreshed first";
        EXPECT_EQ(r.value.text, r.dialog);
        return r.dialog;
    }

    std::unique_ptr<FakeActionHost> host;
};

TEST_F(ScanEjectActionsTest, ConnectedDrivesCountOnlyThoseTheRulesAllow)
{
    struct Drive {
        const char* label;
        // The order matters for the rows below: {"Off", true, false, false} is connected, not
        // ignored, but has scanning turned off.
        bool online, ignored, allowScanning;
    };
    struct Case {
        const char* name;
        QList<Drive> drives;
        const char* answer;
        // Counts requests to the host, not drives: two connected drives still make one request.
        int scansStarted;
    } cases[] = {
        {"none connected", {{"Shelf A", false, false, true}}, "No cataloged drives are currently connected.", 0},
        {"only ignored or scanning off",
         {{"Ignored", true, true, true}, {"Off", true, false, false}},
         "No cataloged drives are currently connected.",
         0},
        {"one, singular",
         {{"Photos", true, false, true}, {"Away", false, false, true}, {"Ignored", true, true, true}},
         "Started read-only scan for 1 connected drive: Photos.",
         1},
        {"two, plural, by label",
         {{"Zeta", true, false, true}, {"Alpha", true, false, true}, {"Off", true, false, false}},
         "Started read-only scan for 2 connected drives: Alpha, Zeta.",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one registry and host, so drives, online ids and the counter of the case
        // before have to go first.
        for (Device* d : registry->fetch<Device>())
            registry->remove(d);
        registry->save();
        host->online.clear();
        host->connectedScans = 0;
        for (const Drive& d : c.drives)
            addDevice(QString::fromUtf8(d.label), d.online, d.ignored, d.allowScanning);
        // Drives are added as Zeta, Alpha and named as Alpha, Zeta, so the sentence follows the
        // label order and not the order of insertion.
        EXPECT_EQ(perform(QStringLiteral("scan")).toStdString(), c.answer);
        EXPECT_EQ(host->connectedScans, c.scansStarted);
        // Scanning all connected drives must not also ask for each drive singly.
        EXPECT_TRUE(host->scannedDevices.isEmpty());
    }
}

TEST_F(ScanEjectActionsTest, OneGivenDrive)
{
    Device* photos = addDevice(QStringLiteral("Photos"), true, false, false); // scanning off: the core decides
    Device* away = addDevice(QStringLiteral("Away"), false);
    const auto scan = [&](const QString& drive) { return perform(QStringLiteral("scan"), {{"device", drive}}); };

    EXPECT_EQ(scan(QStringLiteral("Nowhere")), "Could not find drive \"Nowhere\" in the catalog.");
    // A well-formed id that belongs to no device gets the same answer as an unknown label.
    const QString removed = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(scan(removed), "Could not find drive \"" + removed + "\" in the catalog.");
    EXPECT_EQ(scan(away->idText()), "\"Away\" is currently offline.");
    EXPECT_TRUE(host->scannedDevices.isEmpty());

    // Labels match without regard to case, while the answer shows the stored spelling. The drive
    // has scanning turned off, yet the request still reaches the host.
    EXPECT_EQ(scan(QStringLiteral("photos")), "Started read-only scan of \"Photos\".");
    EXPECT_EQ(host->scannedDevices, QStringList{"Photos"});

    // A refusal of the application is the answer, not a started scan.
    host->scanRefusal = QStringLiteral("Scanning is turned off for this device. Change this in Settings > Devices, or "
                                       "in the device's Get Info window.");
    // The same drive is now given by id, and the host's own text comes back unchanged.
    EXPECT_EQ(scan(photos->idText()), *host->scanRefusal);
    EXPECT_EQ(host->connectedScans, 0);
}

TEST_F(ScanEjectActionsTest, EjectAsksOnlyForConnectedDrivesAndNeverForces)
{
    addDevice(QStringLiteral("Photos"), true);
    addDevice(QStringLiteral("Away"), false);
    const auto eject = [&](const QString& drive) { return perform(QStringLiteral("eject"), {{"device", drive}}); };

    EXPECT_EQ(eject(QStringLiteral("not-a-uuid")), "Drive \"not-a-uuid\" was not found.");
    EXPECT_EQ(eject(QStringLiteral("away")), "\"Away\" is already offline.");
    // Checked before the successful eject, to show that neither the unknown nor the offline drive
    // reached the host.
    EXPECT_TRUE(host->ejectedDevices.isEmpty());
    EXPECT_EQ(eject(QStringLiteral("Photos")), "Requested safe eject for \"Photos\".");
    EXPECT_EQ(host->ejectedDevices, QStringList{"Photos"});
    EXPECT_EQ(host->forcedEjects, 0);
}

} // namespace
} // namespace qm::test
