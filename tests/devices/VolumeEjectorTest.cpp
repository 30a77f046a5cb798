/*
 * Runs the ejector against a fake UDisks2 service on a private D-Bus and compares the calls the
 * service received with those expected. An eject unmounts the volume, then the other mounted file
 * systems of its drive, and finally deals with the drive or loop device. A refused unmount leads
 * to a search for holders, which helps to decide between busy, failed and handing over to the
 * fallback. The holder search and the fallback are lambdas here, so no real device is touched.
 */
#include "VolumeEjector.h"

#include "FakeUDisks2.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

const QString kBlocks = "/org/freedesktop/UDisks2/block_devices/";
const QString kDrives = "/org/freedesktop/UDisks2/drives/";
const QString kBusy = "org.freedesktop.UDisks2.Error.DeviceBusy";
const QString kNotAuthorized = "org.freedesktop.UDisks2.Error.NotAuthorized";
const QString kCanObtain = "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain";
const QString kFailed = "org.freedesktop.UDisks2.Error.Failed";

// An empty drive becomes "/", the object path UDisks2 uses for a block device without a drive, as
// with loop devices.
UDisksBlock block(const QString& name, const QString& drive, QStringList mounts, bool loop = false)
{
    return UDisksBlock{kBlocks + name, "/dev/" + name, drive.isEmpty() ? "/" : kDrives + drive, true, mounts, loop};
}

// Each part of this set-up has a purpose. sdb1 and sdb2 share a drive and must go together, sdb3
// is not mounted and must not be unmounted, sda1 on the other drive must be left alone, and loop0
// has no drive at all. The parameter changes only the drive "Stick".
test::FakeUDisks2::Config machine(bool ejectable = true)
{
    test::FakeUDisks2::Config c;
    c.drives = {UDisksDrive{kDrives + "Stick", ejectable, true}, UDisksDrive{kDrives + "Other", true, true}};
    c.blocks = {block("sda1", "Other", {"/media/me/Other"}), block("sdb1", "Stick", {"/media/me/STICK"}),
                block("sdb2", "Stick", {"/media/me/STICK2"}), block("sdb3", "Stick", {}),
                block("loop0", "", {"/mnt/image"}, true)};
    return c;
}

// One row of the decision table. kind has no default, so a row must set it; calls lists the exact
// service calls in order.
struct EjectCase {
    const char* label;
    QString mountPath;
    bool force = false;
    std::optional<test::FakeUDisks2::Error> unmountError; // of the volume's own block
    std::optional<test::FakeUDisks2::Error> driveError;
    bool holders = false;                                 // lsof finds a process
    bool ejectable = true;
    EjectOutcome::Kind kind;
    QString text;                                         // message, or the report's dissenter
    QStringList calls;
    bool fallback = false;
};

// The volume asked for is unmounted first: STICK2 gives sdb2 before sdb1, and its trailing slash
// does not matter. After a refused unmount no further call follows. The outcome is then busy if
// the error is DeviceBusy, if holders were found, or if the text speaks of a dissent in upper or
// lower case. Without these signs a missing authorisation goes to the fallback, and the remaining
// errors fail with the service's text, or with a composed sentence when that text is empty. An
// error from the drive, once the unmounts are done, does not change the result.
const QList<EjectCase> kCases = {
    {"every mounted file system of the drive, then the drive", "/media/me/STICK", false, {}, {}, false, true,
     EjectOutcome::Kind::ejected, "", {"Unmount sdb1 force=0", "Unmount sdb2 force=0", "Eject Stick"}},
    {"force changes only the unmount", "/media/me/STICK2/", true, {}, {}, false, true, EjectOutcome::Kind::ejected, "",
     {"Unmount sdb2 force=1", "Unmount sdb1 force=1", "Eject Stick"}},
    {"a refused eject after the unmount still counts", "/media/me/STICK", false, {}, {{kFailed, "not ejectable"}}, false,
     true, EjectOutcome::Kind::ejected, "", {"Unmount sdb1 force=0", "Unmount sdb2 force=0", "Eject Stick"}},
    {"a drive that cannot eject is powered off", "/media/me/STICK", false, {}, {}, false, false,
     EjectOutcome::Kind::ejected, "", {"Unmount sdb1 force=0", "Unmount sdb2 force=0", "PowerOff Stick"}},
    {"a loop device is detached", "/mnt/image", false, {}, {}, false, true, EjectOutcome::Kind::ejected, "",
     {"Unmount loop0 force=0", "Delete loop0"}},
    {"busy without holders", "/media/me/STICK", false, {{kBusy, "target is busy"}}, {}, false, true,
     EjectOutcome::Kind::busy, "target is busy", {"Unmount sdb1 force=0"}},
    {"another error with holders", "/media/me/STICK", false, {{kFailed, "I/O error"}}, {}, true, true,
     EjectOutcome::Kind::busy, "I/O error", {"Unmount sdb1 force=0"}},
    {"not authorised with holders", "/media/me/STICK", false, {{kNotAuthorized, "denied"}}, {}, true, true,
     EjectOutcome::Kind::busy, "denied", {"Unmount sdb1 force=0"}},
    {"not authorised without holders", "/media/me/STICK", false, {{kCanObtain, "denied"}}, {}, false, true,
     EjectOutcome::Kind::ejected, "", {"Unmount sdb1 force=0"}, true},
    {"a dissent in the text", "/media/me/STICK", false, {{kFailed, "Unmount DISSENTED by a helper"}}, {}, false, true,
     EjectOutcome::Kind::busy, "Unmount DISSENTED by a helper", {"Unmount sdb1 force=0"}},
    {"another error with text", "/media/me/STICK", false, {{kFailed, "Error unmounting /dev/sdb1: I/O error"}}, {}, false,
     true, EjectOutcome::Kind::failed, "Error unmounting /dev/sdb1: I/O error", {"Unmount sdb1 force=0"}},
    {"another error without text", "/media/me/STICK", false, {{kFailed, ""}}, {}, false, true, EjectOutcome::Kind::failed,
     "The system refused to unmount \"STICK\" (code -119930879).", {"Unmount sdb1 force=0"}},
    {"a volume the service does not know", "/media/me/Unknown", false, {}, {}, false, true, EjectOutcome::Kind::ejected,
     "", {}, true},
};

class VolumeEjectorTest : public ::testing::Test {
protected:
    // The bus is started while the members are built, so its address already tells whether
    // dbus-daemon could run. Without a bus the test is skipped, but a service that cannot register
    // on a working bus is a failure.
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        ASSERT_TRUE(service.registered());
    }

    // The service and the client both use the bus, so it has to be declared first; it is then also
    // destroyed last.
    test::PrivateBus bus;
    test::FakeUDisks2Service service{bus};
    std::shared_ptr<DBusUDisks2Client> client =
        std::make_shared<DBusUDisks2Client>(bus.connect(QStringLiteral("qm-client")));
};

TEST_F(VolumeEjectorTest, decisionTable)
{
    for (const EjectCase& c : kCases) {
        test::FakeUDisks2::Config config = machine(c.ejectable);
        if (c.unmountError) {
            // The longer name is tested because "/media/me/STICK2/" also starts with
            // "/media/me/STICK". Checking for the short one would put the error on sdb1, and sdb2
            // would unmount without trouble.
            const QString own = c.mountPath.startsWith("/media/me/STICK2") ? "sdb2" : "sdb1";
            config.unmountErrors.insert(kBlocks + own, *c.unmountError);
        }
        config.driveError = c.driveError;
        service.fake.setConfig(config);

        QStringList listed;
        QStringList fellBack;
        VolumeEjector::Backend backend;
        backend.udisks = client;
        // Records each path it is asked about, so the test can tell that a search took place even
        // when it finds nothing.
        backend.listHolders = [&](const QString& path) {
            listed.append(path);
            return c.holders ? QList<OpenFileHolder>{OpenFileHolder{42, "vim", {path + "/a.txt"}, 1, false}}
                             : QList<OpenFileHolder>{};
        };
        // Reports success each time, which is why the rows that expect a fallback have the kind
        // ejected. The recorded path tells them apart from a real eject by the service.
        backend.fallback = [&](const QString& path, const QString&) {
            fellBack.append(path);
            return EjectOutcome::ejected();
        };

        const EjectOutcome outcome = VolumeEjector::eject(c.mountPath, "STICK", c.force, backend);
        EXPECT_EQ(outcome.kind, c.kind) << c.label;
        // An exact comparison, so the log has to start empty for each row, and an extra call
        // counts as an error just like a missing one.
        EXPECT_EQ(service.fake.calls(), c.calls) << c.label;
        EXPECT_EQ(!fellBack.isEmpty(), c.fallback) << c.label;
        if (outcome.kind == EjectOutcome::Kind::failed) {
            EXPECT_EQ(outcome.message, c.text) << c.label;
        }
        if (outcome.kind == EjectOutcome::Kind::busy) {
            // The report is read in the next lines, so its absence must end the test here.
            ASSERT_TRUE(outcome.report) << c.label;
            EXPECT_EQ(outcome.report->dissenter.value_or(""), c.text) << c.label;
            EXPECT_EQ(outcome.report->volumeName, "STICK") << c.label;
            EXPECT_EQ(outcome.report->holders.size(), c.holders ? 1 : 0) << c.label;
            EXPECT_FALSE(outcome.report->id.isNull()) << c.label;
        }
        // Holders are looked for on every refused unmount, and only then.
        EXPECT_EQ(!listed.isEmpty(), c.unmountError.has_value()) << c.label;
    }
}

TEST_F(VolumeEjectorTest, withoutTheServiceTheToolsDecide)
{
    // A bus on which nobody owns the UDisks2 name.
    test::PrivateBus empty;
    ASSERT_FALSE(empty.address().isEmpty());
    auto absent = std::make_shared<DBusUDisks2Client>(empty.connect(QStringLiteral("qm-client-empty")));
    EXPECT_FALSE(absent->state());

    VolumeEjector::Backend backend;
    backend.udisks = absent;
    // Fails with a text of its own that contains the name. The expected outcome can thus come only
    // from this lambda, and it shows that the volume name is passed through.
    backend.fallback = [](const QString&, const QString& name) { return EjectOutcome::failed("fallback " + name); };
    EXPECT_EQ(VolumeEjector::eject("/media/me/STICK", "STICK", false, backend), EjectOutcome::failed("fallback STICK"));
    // No client at all is treated like a service that does not answer.
    backend.udisks = nullptr;
    EXPECT_EQ(VolumeEjector::eject("/media/me/STICK", "STICK", false, backend), EjectOutcome::failed("fallback STICK"));
}

TEST_F(VolumeEjectorTest, clientReadsTheServiceState)
{
    service.fake.setConfig(machine());
    const auto state = client->state();
    ASSERT_TRUE(state);
    // The state contains unmounted blocks and loop devices too, not only what could be ejected.
    EXPECT_EQ(state->blocks.size(), 5);
    EXPECT_EQ(state->drives.size(), 2);
    const auto it = std::find_if(state->blocks.begin(), state->blocks.end(),
                                 [](const UDisksBlock& b) { return b.objectPath.endsWith("sdb1"); });
    ASSERT_NE(it, state->blocks.end());
    // Compares the whole structure, so the device path, the drive and the mount points must all
    // survive the trip over D-Bus.
    EXPECT_EQ(*it, block("sdb1", "Stick", {"/media/me/STICK"}));
}

TEST(EjectBusyReport, splitsOwnAndOtherHolders)
{
    EjectBusyReport r;
    r.holders = {OpenFileHolder{1, "quillmarsh", {}, 1, true}, OpenFileHolder{2, "a", {}, 1, false},
                 OpenFileHolder{3, "b", {}, 1, false}};
    EXPECT_EQ(r.quillmarsh().size(), 1);
    ASSERT_EQ(r.others().size(), 2);
    // The order of the remaining holders is kept: PID 2 comes first and PID 3 second.
    EXPECT_EQ(r.others()[1].pid, 3);
}

} // namespace
} // namespace qm
