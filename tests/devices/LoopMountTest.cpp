// Tests against a real file system: an ext4 image mounted through a loop
// device. They need root (CI runs as root) and skip otherwise.
#include "MountEventSource.h"
#include "OpenFileHolders.h"
#include "VolumeEjector.h"
#include "VolumeProbe.h"

#include "LoopMount.h"
#include "SystemLock.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <unistd.h>

namespace qm {
namespace {

// Given to mkfs.ext4 with -U and expected back from the probe as the same text, so it must stay in
// the lower-case form without braces.
const QString kUuid = QStringLiteral("3f2a6c1e-8b4d-4e2a-9c71-5d0e8f9a1b2c");

using test::runTool;

// Reads the mount table afresh on each call, so the answer holds for this moment and can be asked
// before and after an unmount. Paths are compared as plain text: a trailing slash in the argument
// would make a mounted folder look unmounted.
bool isMounted(const QString& path)
{
    for (const MountEntry& e : ProcMountTable().read())
        if (e.mountPoint == path)
            return true;
    return false;
}

class LoopMountTest : public ::testing::Test {
protected:
    // A skip or fatal failure in here keeps the test body from running, but TearDown still runs
    // and must cope with a half-built fixture.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop mounts need root";
        loopLock = std::make_unique<test::SystemLock>("loop");
        image = dir.file("disk.img");
        // The space is deliberate input: the kernel writes it as \040 in the mount table, so the
        // path comparisons also depend on the escape being undone.
        mountPoint = dir.file("QM Loop");
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing data. These 33554432 bytes are the upper bound the
        // capacity check uses later.
        ASSERT_TRUE(f.resize(32 * 1024 * 1024));
        f.close();
        ASSERT_TRUE(QDir().mkdir(mountPoint));
        QString error;
        // -F keeps mkfs from asking about a target that is not a block device. A missing or
        // failing tool skips the test, because it says nothing about the code under test.
        if (!runTool("mkfs.ext4", {"-q", "-F", "-L", "QMLOOP", "-U", kUuid, image}, &error))
            GTEST_SKIP() << "cannot make the test file system: " << error.toStdString();
    }
    void TearDown() override
    {
        // mountPoint is still empty when SetUp stopped at the root check. The mount has to go
        // before dir is destroyed, or the folder could not be removed.
        if (!mountPoint.isEmpty() && isMounted(mountPoint))
            runTool("umount", {mountPoint});
    }
    // With "-o loop" mount picks a free loop device itself and the kernel releases it on unmount,
    // so a plain umount is enough to clean up.
    bool mount(QString* error) { return runTool("mount", {"-o", "loop", image, mountPoint}, error); }

    // Declared first and so destroyed last, after dir has been cleaned up.
    std::unique_ptr<test::SystemLock> loopLock; // held for the whole test, TearDown included
    test::TempDir dir;
    QString image;
    QString mountPoint;
};

TEST_F(LoopMountTest, probedWithItsFileSystemFactsAndGoneAfterUnmount)
{
    QString error;
    if (!mount(&error))
        GTEST_SKIP() << "cannot mount: " << error.toStdString();

    const auto v = VolumeProbe::probe(mountPoint, ProbeEnvironment::system());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mountPath, mountPoint);
    EXPECT_EQ(v->name, "QMLOOP");
    EXPECT_EQ(v->volumeUUID, kUuid);
    EXPECT_EQ(v->fsType, "ext4");
    // The file system is ordinary ext4; only the loop device below it makes this a disk image.
    EXPECT_EQ(v->kind, DeviceKind::diskImage);
    EXPECT_TRUE(v->isDiskImage);
    // File system metadata takes part of the 32 MiB, so the capacity is checked as a range: above
    // 20971520 and at most 33554432 bytes.
    EXPECT_GT(v->capacity, 20 * 1024 * 1024);
    EXPECT_LE(v->capacity, 32 * 1024 * 1024);
    EXPECT_GT(v->free, 0);
    EXPECT_LE(v->free, v->capacity);
    EXPECT_FALSE(v->accessIssue);

    // Asks for the current volumes on each call, so the same check serves before and after the
    // unmount.
    const auto listed = [&] {
        for (const DetectedVolume& d : VolumeProbe::currentVolumes(6.0))
            if (d.mountPath == mountPoint)
                return true;
        return false;
    };
    EXPECT_TRUE(listed());
    ASSERT_TRUE(runTool("umount", {mountPoint}));
    EXPECT_FALSE(listed());
}

TEST_F(LoopMountTest, mountTableSignalsAMount)
{
    LinuxMountEvents events;
    int signalled = 0;
    QObject::connect(&events, &MountEventSource::mountsChanged, [&] { ++signalled; });
    events.start();
    // Lets events left over from starting be delivered, then the counter is reset. Without this a
    // signal from start() could satisfy the wait below before the mount has been noticed.
    QCoreApplication::processEvents();
    signalled = 0;
    QString error;
    if (!mount(&error))
        GTEST_SKIP() << "cannot mount: " << error.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return signalled > 0; }, 3000));
}

TEST_F(LoopMountTest, fallbackNamesTheHolderThenUnmounts)
{
    QString error;
    if (!mount(&error))
        GTEST_SKIP() << "cannot mount: " << error.toStdString();
    if (OpenFileHolders::lsofPath().isEmpty())
        GTEST_SKIP() << "lsof is not installed";

    // A working directory inside the mount is enough to make umount fail as busy; no file needs to
    // be open. The 30 seconds only limit how long a forgotten child could live.
    QProcess holder;
    holder.setWorkingDirectory(mountPoint);
    holder.start("/bin/sleep", {"30"});
    ASSERT_TRUE(holder.waitForStarted());
    // Read while the child runs, because QProcess reports 0 once it has finished.
    const qint64 holderPid = holder.processId();

    const int32_t self = static_cast<int32_t>(QCoreApplication::applicationPid());
    const VolumeEjector::HolderLister lister = [self](const QString& path) { return OpenFileHolders::list(path, self); };
    ProcMountTable table;
    const EjectOutcome busy = VolumeEjector::fallbackEject(mountPoint, "QMLOOP", lister, table);
    // The child is ended before the first assertion, so a failing one cannot leave the mount busy
    // for TearDown. Waiting matters too: the working directory is released only when the process
    // is really gone.
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(busy.kind, EjectOutcome::Kind::busy) << busy.message.toStdString();
    ASSERT_TRUE(busy.report);
    EXPECT_TRUE(busy.report->dissenter.has_value());
    EXPECT_TRUE(std::any_of(busy.report->holders.begin(), busy.report->holders.end(),
                            [&](const OpenFileHolder& h) { return h.pid == holderPid && h.command == "sleep"; }))
        << OpenFileHolders::summary(busy.report->holders).toStdString();
    // A busy outcome must leave the volume mounted; the second attempt below depends on it.
    EXPECT_TRUE(isMounted(mountPoint));

    // The same call with the same arguments now succeeds, since the only change is that the holder
    // has gone.
    const EjectOutcome done = VolumeEjector::fallbackEject(mountPoint, "QMLOOP", lister, table);
    EXPECT_EQ(done.kind, EjectOutcome::Kind::ejected) << done.message.toStdString();
    EXPECT_FALSE(isMounted(mountPoint));
}

// An image attached to a loop device of its own (no auto-clear), as disk
// image tools attach them: ejecting it detaches the device too.
TEST_F(LoopMountTest, fallbackEjectDetachesTheLoopDevice)
{
    QProcess attach;
    // -f takes the first free device and --show prints its name, which is the only way the test
    // learns which one it got.
    attach.start("losetup", {"-f", "--show", image});
    if (!attach.waitForFinished(30000) || attach.exitCode() != 0)
        GTEST_SKIP() << "cannot attach a loop device: " << attach.readAllStandardError().toStdString();
    const QString device = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
    // mid(5) drops "/dev/": "/dev/loop7" gives "/sys/block/loop7/loop/backing_file". The kernel
    // shows that file only while an image is attached, so its existence tells whether the device
    // is in use.
    const QString backing = "/sys/block/" + device.mid(5) + "/loop/backing_file";
    // Covers the exits before the eject, such as the skip when mounting fails. After a successful
    // eject the backing file is gone and nothing is run, so a device that was reused is not
    // touched.
    const auto detach = qScopeGuard([&] {
        if (QFileInfo::exists(backing))
            runTool("losetup", {"-d", device});
    });
    QString error;
    if (!runTool("mount", {device, mountPoint}, &error))
        GTEST_SKIP() << "cannot mount: " << error.toStdString();
    // Proves the path was built correctly; with a wrong path the final check for its absence would
    // pass without meaning anything.
    ASSERT_TRUE(QFileInfo::exists(backing)) << backing.toStdString();

    ProcMountTable table;
    const EjectOutcome done = VolumeEjector::fallbackEject(mountPoint, "QMLOOP", {}, table);
    EXPECT_EQ(done.kind, EjectOutcome::Kind::ejected) << done.message.toStdString();
    EXPECT_FALSE(isMounted(mountPoint));
    EXPECT_FALSE(QFileInfo::exists(backing)) << "the loop device stays attached";
}

} // namespace
} // namespace qm
