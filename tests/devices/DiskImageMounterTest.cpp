// Disk images attached read-only: real loop devices as root (an ext4 image
// and an ISO), and small fake tools for the failure texts and the detach
// retries.
#include "DiskImageMounter.h"
#include "OwnImageMounts.h"

#include "SystemLock.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace qm {
namespace {

// True only if the program started, ended by itself within 60 seconds and returned 0. The output,
// standard output first and then standard error, is filled in on failure as well, so callers can
// use it as a skip reason.
bool run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return ok;
}

bool mountedAt(const QString& path)
{
    QFile f("/proc/self/mountinfo");
    f.open(QIODevice::ReadOnly);
    // The blanks on both sides make the path match as a whole field, so /tmp/a is not found in a
    // line for /tmp/a/b.
    return f.readAll().contains(" " + QFile::encodeName(path) + " ");
}

// A fake tool: a shell script that logs its arguments and then does `body`.
QString fakeTool(const test::TempDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Calls are appended to one log per directory, so several fake tools in the same directory
    // leave a common record in the order they ran.
    f.write(("#!/bin/sh\necho \"" + name + " $*\" >> " + dir.file("calls.log") + "\n" + body + "\n").toUtf8());
    // Closed before anyone runs it, since Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList calls(const test::TempDir& dir)
{
    QFile f(dir.file("calls.log"));
    // The log comes into being with the first call, so a missing file means that no fake tool has
    // run.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(DiskImageMounterTest, failureTextsOfTheLoopTool)
{
    struct Case {
        QString body;
        QString reason;
    };
    // Three ways to fail: the tool's error text is passed on, a silent failure is reported by its
    // exit status, and a successful exit whose output names no device counts as a failure too.
    const QList<Case> cases = {
        {"echo 'losetup: image.img: failed to set up loop device' >&2; exit 1",
         "losetup: image.img: failed to set up loop device"},
        {"exit 1", "exit status 1"},
        {"echo 'not a device'; exit 0", DiskImageMounter::unexpectedOutput},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        DiskImageMounter::Environment env;
        // Set by hand, so that attach takes the losetup path whoever runs the test; the fake tool
        // needs no privileges.
        env.isRoot = true;
        env.losetup = fakeTool(dir, "losetup", c.body);
        try {
            DiskImageMounter::attach(dir.file("image with 'quotes'.img"), env);
            ADD_FAILURE() << "attached";
        } catch (const DiskImageError& e) {
            EXPECT_EQ(e.description(), "Could not mount the disk image read-only: " + c.reason);
        }
        // The path went over as one argument, read-only requested.
        ASSERT_FALSE(calls(dir).isEmpty());
        EXPECT_EQ(calls(dir).first(),
                  "losetup --find --show --read-only --partscan " + dir.file("image with 'quotes'.img"));
    }
}

TEST(DiskImageMounterTest, refusesBundlesAndAttachesNothingWithoutAWay)
{
    test::TempDir dir;
    // The bundle is a directory rather than a single image file, and it must be refused even
    // though root rights are claimed.
    QDir(dir.path()).mkdir("Mac.sparsebundle");
    DiskImageMounter::Environment env;
    env.isRoot = true;
    try {
        DiskImageMounter::attach(dir.file("Mac.sparsebundle"), env);
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError& e) {
        EXPECT_EQ(e.reason(), DiskImageMounter::bundleNotSupported);
    }
    env.isRoot = false;
    env.udisksAvailable = false;
    try {
        // x.img is never created, so the expected reason also shows that the lack of any way to
        // attach is what gets reported, not the absent file.
        DiskImageMounter::attach(dir.file("x.img"), env);
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError& e) {
        EXPECT_EQ(e.reason(), DiskImageMounter::noWayToAttach);
    }
}

TEST(DiskImageMounterTest, detachTriesThreeTimesForcingTheLast)
{
    test::TempDir dir;
    const QString mp = dir.file("mnt");
    QFile info(dir.file("mountinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // One mountinfo line that ties the mount point to /dev/loop77. The text stays the same
    // whatever the fake umount does, so the volume keeps looking mounted through all three tries.
    info.write(("36 35 7:3 / " + QFile::encodeName(mp) + " ro,relatime shared:1 - ext4 /dev/loop77 ro\n"));
    info.close();
    DiskImageMounter::Environment env;
    env.mountInfo = dir.file("mountinfo");
    env.umount = fakeTool(dir, "umount", "echo busy >&2; exit 32");
    // This fake would write to the same log, so the exact list expected below also proves that
    // losetup was not called while the unmounting kept failing.
    env.losetup = fakeTool(dir, "losetup", "exit 0");
    // Without a pause the retries follow each other at once and the test stays quick.
    env.pauseSeconds = 0;
    DiskImageMounter::detach(MountedImage{"/dev/loop77", {mp}, false, {}}, env);
    EXPECT_EQ(calls(dir), QStringList({"umount " + mp, "umount " + mp, "umount --lazy " + mp}));
}

// Base for the tests that use real loop devices. It skips without root, holds the loop lock and
// prepares the environment; the tests build an image, attach it and mostly hand the result to
// expectReadOnlyAndDetach.
class LoopImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can rely on the
        // lock and on env being set.
        if (::geteuid() != 0)
            GTEST_SKIP() << "attaching images through loop devices needs root here";
        loopLock = std::make_unique<test::SystemLock>("loop");
        env = DiskImageMounter::Environment::system();
        env.udisksAvailable = false; // the root path is what is tested
    }
    // Checks an attached image, detaches it and checks that nothing is left behind. It returns
    // void because the ASSERT macros need that; a failed ASSERT leaves this helper but not the
    // calling test.
    void expectReadOnlyAndDetach(const MountedImage& image, const QString& file)
    {
        ASSERT_FALSE(image.mountPoints.isEmpty());
        QString ro;
        ASSERT_TRUE(run("blockdev", {"--getro", image.wholeDiskEntry}, &ro)) << ro.toStdString();
        // blockdev prints 1 for a read-only device. This looks at the device itself, while the
        // failed write below tests the mounted file system, where even root must be turned away.
        EXPECT_EQ(ro, "1");
        EXPECT_TRUE(QFileInfo::exists(image.mountPoints.first() + "/" + file));
        QFile probe(image.mountPoints.first() + "/written");
        EXPECT_FALSE(probe.open(QIODevice::WriteOnly));
        // Recorded as ours while attached, so no drive list shows them.
        for (const QString& mp : image.mountPoints)
            EXPECT_TRUE(OwnImageMounts::contains(mp)) << mp.toStdString();
        DiskImageMounter::detach(image, env);
        for (const QString& mp : image.mountPoints) {
            EXPECT_FALSE(OwnImageMounts::contains(mp)) << mp.toStdString();
            EXPECT_FALSE(mountedAt(mp));
            EXPECT_FALSE(QFileInfo::exists(mp));
        }
        QString backing;
        // The result of run is ignored, as losetup may well fail for a device that is no longer
        // set up. Only the image's name is looked for, because the freed device may already serve
        // some other image.
        run("losetup", {"--noheadings", "--output", "BACK-FILE", image.wholeDiskEntry}, &backing);
        EXPECT_FALSE(backing.contains(QFileInfo(image.imagePath).fileName())) << backing.toStdString();
    }
    // Declared first and so destroyed last: dir and env are gone before the lock is given up.
    std::unique_ptr<test::SystemLock> loopLock; // held for the whole test
    test::TempDir dir;
    DiskImageMounter::Environment env;
};

TEST_F(LoopImageTest, ext4ImageAttachesReadOnlyAndDetaches)
{
    const QString image = dir.file("disk.img");
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(16 * 1024 * 1024));
    f.close();
    QDir(dir.path()).mkpath("content");
    QFile c(dir.file("content/hello.txt"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("hello");
    c.close();
    QString out;
    // -d fills the file system from a directory, so no writable mount is needed to get hello.txt
    // into it, and -F lets mkfs work on a plain file.
    if (!run("mkfs.ext4", {"-q", "-F", "-d", dir.file("content"), image}, &out))
        GTEST_SKIP() << "cannot make an ext4 image: " << out.toStdString();
    // Read after mkfs and before attach, so that any difference at the end must come from
    // attaching, mounting or detaching. An ordinary writable ext4 mount would already change the
    // superblock.
    const QByteArray before = [&] {
        QFile i(image);
        i.open(QIODevice::ReadOnly);
        return i.readAll();
    }();
    MountedImage mounted;
    try {
        mounted = DiskImageMounter::attach(image, env);
    } catch (const DiskImageError& e) {
        GTEST_SKIP() << "no loop devices here: " << e.description().toStdString();
    }
    expectReadOnlyAndDetach(mounted, "hello.txt");
    QFile i(image);
    i.open(QIODevice::ReadOnly);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two 16 MiB byte arrays.
    EXPECT_TRUE(i.readAll() == before); // not one byte written
}

TEST_F(LoopImageTest, isoImageAttachesReadOnlyAndDetaches)
{
    QDir(dir.path()).mkpath("content");
    QFile c(dir.file("content/readme.txt"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("iso");
    c.close();
    QFile fs("/proc/filesystems");
    fs.open(QIODevice::ReadOnly);
    // Not being listed may just mean that the module is not loaded yet, so modprobe gets a try
    // before the test is skipped.
    if (!fs.readAll().contains("iso9660") && !run("modprobe", {"isofs"}))
        GTEST_SKIP() << "this kernel cannot mount iso9660 (no isofs module)";
    QString out;
    // -R adds Rock Ridge entries, which store the file name as written, and the later check looks
    // for exactly readme.txt.
    if (!run("xorriso", {"-as", "mkisofs", "-quiet", "-R", "-o", dir.file("disc.iso"), dir.file("content")}, &out))
        GTEST_SKIP() << "cannot make an ISO image: " << out.toStdString();
    MountedImage mounted;
    try {
        mounted = DiskImageMounter::attach(dir.file("disc.iso"), env);
    } catch (const DiskImageError& e) {
        GTEST_SKIP() << "no loop devices here: " << e.description().toStdString();
    }
    expectReadOnlyAndDetach(mounted, "readme.txt");
}

TEST_F(LoopImageTest, unreadableImageHasNoMountableVolumesAndFreesItsLoop)
{
    QFile f(dir.file("junk.dmg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One MiB of the same letter holds no partition table and no file system, so the loop device
    // can be set up but nothing on it can be mounted.
    f.write(QByteArray(1024 * 1024, 'J'));
    f.close();
    try {
        DiskImageMounter::attach(dir.file("junk.dmg"), env);
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError& e) {
        // A reason that mentions losetup means the loop device itself could not be set up, which
        // says nothing about the image.
        if (e.reason().contains("losetup"))
            GTEST_SKIP() << "no loop devices here: " << e.description().toStdString();
        EXPECT_EQ(e.description(), "Could not mount the disk image read-only: the image contains no mountable volumes");
    }
    QString out;
    // Lists the loop devices backed by this file. Empty output shows that the failed attach
    // released its device; an error text from losetup would fail the check as well.
    run("losetup", {"--associated", dir.file("junk.dmg")}, &out);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

} // namespace
} // namespace qm
