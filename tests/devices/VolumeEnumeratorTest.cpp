/*
 * Checks how volume enumeration copes with a probe that does not answer in time, and which mount
 * table entries count as volumes. The enumerator tests run on a fixed table of two mounts and a
 * probe that can be held at a chosen path: a test holds that path, enumerates with a time budget,
 * and in most cases releases it and looks at what a later enumeration returns. Call counts kept by
 * the probe tell a reused answer from a second probe. The mount tests need no gate: they parse
 * mountinfo text and compare the mount points that volumeMounts keeps, in order.
 */
#include "VolumeEnumerator.h"

#include "OwnImageMounts.h"

#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>

namespace qm {
namespace {

// A probe that answers at once, except for the paths marked slow: those wait
// until released (or 10 seconds at most).
class GatedProbe {
public:
    std::optional<DetectedVolume> operator()(const MountEntry& m)
    {
        std::unique_lock guard(lock_);
        // Counted before the wait, so a test can see that a probe has started while it is still
        // held.
        ++calls_[m.mountPoint];
        if (slow_.contains(m.mountPoint))
            changed_.wait_for(guard, std::chrono::seconds(10), [&] { return !slow_.contains(m.mountPoint); });
        // Counted after the wait but before the return: the caller may not have the answer yet
        // when waitFinished reports it.
        ++finished_[m.mountPoint];
        changed_.notify_all();
        DetectedVolume v;
        v.mountPath = m.mountPoint;
        // The source goes into the name so that a test can tell which mount an answer belongs to,
        // even when two mounts share a path.
        v.name = "probed " + m.source;
        v.fsType = m.fsType;
        v.kind = DeviceKind::externalHDD;
        return v;
    }
    // Must be called before the enumeration that is to be held up; a probe already past the wait
    // is not stopped by it.
    void hold(const QString& path)
    {
        std::lock_guard guard(lock_);
        slow_.insert(path);
    }
    void release(const QString& path)
    {
        std::unique_lock guard(lock_);
        slow_.remove(path);
        // Held probes and waitFinished share one condition variable, so everyone is woken and each
        // waiter checks its own predicate again.
        changed_.notify_all();
    }
    int calls(const QString& path)
    {
        std::lock_guard guard(lock_);
        // A path that was never probed has no entry and reads as 0.
        return calls_.value(path);
    }
    // Waits for a total over the probe's whole life, not for new finishes: with count 1 it returns
    // at once if the path finished earlier. Returns false when 5 seconds pass first.
    bool waitFinished(const QString& path, int count)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(5), [&] { return finished_.value(path) >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    QSet<QString> slow_;
    QHash<QString, int> calls_;
    QHash<QString, int> finished_;
};

class VolumeEnumeratorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // No probe thread may outlive the test that owns its probe.
        probe->release("/media/me/Slow");
        // Waits until as many probes have finished as were started; with none started the target
        // is 0 and it returns at once. The short sleep after it gives the probe thread time to
        // return from the functor, since the count goes up just before that.
        probe->waitFinished("/media/me/Slow", probe->calls("/media/me/Slow"));
        QThread::msleep(20);
    }

    std::shared_ptr<test::FixedMountTable> table = std::make_shared<test::FixedMountTable>(
        "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/me/Slow rw - ext4 /dev/sdb1 rw\n");
    std::shared_ptr<GatedProbe> probe = std::make_shared<GatedProbe>();
    // Declared after the table and the probe because its initializer uses both. The lambda holds
    // its own shared pointer, so the probe exists as long as any copy of the lambda does.
    VolumeEnumerator enumerator{table, [p = probe](const MountEntry& m) { return (*p)(m); }};

    // Enumerates until the slow volume comes back complete (or 5 s pass).
    std::optional<DetectedVolume> pollSlowComplete()
    {
        QElapsedTimer t;
        t.start();
        // There is no sleep in the loop; the 0.2 second budget of each enumeration is what paces
        // it while the volume is still missing. The time is checked between rounds only, so the
        // last round may end a little after 5 seconds.
        while (t.elapsed() < 5000) {
            for (const DetectedVolume& v : enumerator.currentVolumes(0.2))
                if (v.mountPath == "/media/me/Slow" && !v.accessIssue)
                    return v;
        }
        return std::nullopt;
    }
};

TEST_F(VolumeEnumeratorTest, slowProbeTimesOutAndItsLateAnswerIsUsedWithoutProbingAgain)
{
    probe->hold("/media/me/Slow");
    QElapsedTimer timer;
    timer.start();
    QList<DetectedVolume> first = enumerator.currentVolumes(0.5);
    const qint64 elapsed = timer.elapsed();
    // The lower bound shows that the call used its 0.5 second budget waiting for the slow volume,
    // with 50 ms of slack. The upper bound lies far below the 10 seconds the probe would stay
    // held, so the call cannot have waited for the probe itself.
    EXPECT_GE(elapsed, 450);
    EXPECT_LT(elapsed, 3000);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].mountPath, "/");
    EXPECT_FALSE(first[0].accessIssue);
    EXPECT_EQ(first[1].mountPath, "/media/me/Slow");
    EXPECT_EQ(first[1].accessIssue, VolumeAccessIssue::timedOut);
    // The stub is named after the last part of the mount path; the real answer would read "probed
    // /dev/sdb1".
    EXPECT_EQ(first[1].name, "Slow");

    // Still running: the stub again, and no second probe of the same path.
    const QList<DetectedVolume> second = enumerator.currentVolumes(0.2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[1].accessIssue, VolumeAccessIssue::timedOut);
    EXPECT_EQ(probe->calls("/media/me/Slow"), 1);

    probe->release("/media/me/Slow");
    const auto complete = pollSlowComplete();
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->name, "probed /dev/sdb1");
    // The count is still 1 after the complete record arrived, so that record came from the probe
    // started by the first enumeration.
    EXPECT_EQ(probe->calls("/media/me/Slow"), 1);
}

TEST_F(VolumeEnumeratorTest, zeroBudgetReturnsAtOnce)
{
    probe->hold("/media/me/Slow");
    QElapsedTimer timer;
    timer.start();
    const QList<DetectedVolume> volumes = enumerator.currentVolumes(0.0);
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_EQ(volumes.size(), 2);
    // Only the held volume has a certain outcome here. Whether the root volume's probe answers
    // within no time at all is left open, so its record is not checked.
    EXPECT_EQ(volumes[1].accessIssue, VolumeAccessIssue::timedOut);
}

TEST_F(VolumeEnumeratorTest, lateAnswerIsDroppedOnceThePathIsNoLongerListed)
{
    probe->hold("/media/me/Slow");
    // Starts the probe that stays held; the returned stub is of no interest here.
    enumerator.currentVolumes(0.2);
    table->set("28 1 254:0 / / rw - ext4 /dev/vda rw\n");
    probe->release("/media/me/Slow");
    ASSERT_TRUE(probe->waitFinished("/media/me/Slow", 1));
    // The probe counts itself finished before its answer reaches the enumerator, so this leaves
    // time for the late answer to be handed over.
    QThread::msleep(50);
    EXPECT_EQ(enumerator.currentVolumes(0.5).size(), 1);

    // The same mount comes back: it is probed afresh, not answered from the
    // result of the volume that went away.
    table->set("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
               "40 28 8:17 / /media/me/Slow rw - ext4 /dev/sdb1 rw\n");
    const QList<DetectedVolume> again = enumerator.currentVolumes(2.0);
    ASSERT_EQ(again.size(), 2);
    EXPECT_FALSE(again[1].accessIssue);
    // One call from the held probe and one for the remounted volume. The path was released above,
    // so the second probe answers without waiting.
    EXPECT_EQ(probe->calls("/media/me/Slow"), 2);
}

TEST_F(VolumeEnumeratorTest, lateAnswerOfAnotherMountAtTheSamePathIsNotUsed)
{
    probe->hold("/media/me/Slow");
    enumerator.currentVolumes(0.2);
    // Unmounted and another medium mounted at the same path before the old
    // probe answered.
    table->set("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
               "57 28 8:33 / /media/me/Slow rw - ext4 /dev/sdc1 rw\n");
    probe->release("/media/me/Slow");
    ASSERT_TRUE(probe->waitFinished("/media/me/Slow", 1));
    QThread::msleep(50);

    const QList<DetectedVolume> volumes = enumerator.currentVolumes(2.0);
    ASSERT_EQ(volumes.size(), 2);
    // A reused late answer would carry the name "probed /dev/sdb1" instead.
    EXPECT_EQ(volumes[1].name, "probed /dev/sdc1");
    EXPECT_EQ(probe->calls("/media/me/Slow"), 2);
}

TEST(VolumeMounts, keepsVolumesAndLeavesOutTheSystem)
{
    // Near misses sit side by side: /run and /run/user/1000 go while the stick under /run/media
    // stays, and the bind mount of /etc/hosts goes while the btrfs subvolume /@photos stays,
    // although neither has "/" as its root field. The loop mount at /tmp/qm-image stays as well.
    const QList<MountEntry> table = MountTable::parse(
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
        "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
        "32 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "33 28 0:30 / /run rw - tmpfs tmpfs rw\n"
        "34 33 0:31 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "35 34 0:32 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "36 28 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro\n"
        "37 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
        "38 28 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
        "39 28 8:2 /etc/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "40 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
        "41 33 8:17 / /run/media/me/STICK rw - vfat /dev/sdb1 rw\n"
        "42 28 8:33 / /media/me/Disk rw - ext4 /dev/sdc1 rw\n"
        "43 28 8:49 / /media/me/Disk rw - ext4 /dev/sdd1 rw\n"
        "44 28 0:50 / /mnt/nas rw - nfs4 nas:/data rw\n"
        "45 28 0:51 / /mnt/backup rw - btrfs /dev/sde1 rw\n"
        "46 28 0:51 /@photos /mnt/photos rw - btrfs /dev/sde1 rw\n"
        "47 28 7:4 / /tmp/qm-image ro - ext4 /dev/loop4 ro\n");
    QStringList paths;
    for (const MountEntry& m : VolumeProbe::volumeMounts(table))
        paths.append(m.mountPoint);
    EXPECT_EQ(paths, (QStringList{"/", "/home", "/run/media/me/STICK", "/media/me/Disk", "/mnt/nas", "/mnt/backup",
                                  "/mnt/photos", "/tmp/qm-image"}));
    // The later of two mounts on one path is the one that can be seen.
    const QList<MountEntry> mounts = VolumeProbe::volumeMounts(table);
    // Index 3 is /media/me/Disk, mounted first from sdc1 and then from sdd1; the path appears
    // once, with the later source.
    EXPECT_EQ(mounts[3].source, "/dev/sdd1");
    EXPECT_EQ(mounts[0].source, "/dev/sda2");
}

// A system mount is listed where a catalogued volume was last seen, and
// only there: a scanned tmpfs is online while mounted, /run and /dev/shm
// still never show.
TEST(VolumeMounts, listsSystemMountsOnlyWhereCataloguedVolumesWereSeen)
{
    const QList<MountEntry> table = MountTable::parse(
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "33 28 0:30 / /run rw - tmpfs tmpfs rw\n"
        "34 28 0:31 / /dev/shm rw - tmpfs tmpfs rw\n"
        "35 28 0:32 / /tmp rw - tmpfs tmpfs rw\n"
        "36 28 0:33 / /mnt/ram rw - tmpfs tmpfs rw\n"
        "37 33 0:34 / /run/user/0/scratch rw - tmpfs tmpfs rw\n"
        "38 28 0:33 /inner /mnt/ram-view rw - tmpfs tmpfs rw\n"
        "39 28 0:35 / /mnt/nas rw - autofs systemd-1 rw\n");
    // One set of known paths and the mount points expected for it, in the order of the result.
    struct Case {
        QSet<QString> known;
        QStringList listed;
    };
    const Case cases[] = {
        {{}, {"/"}},
        {{"/mnt/ram"}, {"/", "/mnt/ram"}},
        {{"/run/user/0/scratch", "/tmp"}, {"/", "/tmp", "/run/user/0/scratch"}},
        // Known paths that hold no mount, a bind mount of one folder, or an
        // automount trigger that probing would set off.
        {{"/mnt/gone", "/mnt/ram-view", "/mnt/nas"}, {"/"}},
    };
    // The known paths form an unordered set, so the expected order is that of the table: /tmp
    // comes before /run/user/0/scratch because its line does.
    for (const Case& c : cases) {
        QStringList paths;
        for (const MountEntry& m : VolumeProbe::volumeMounts(table, c.known))
            paths.append(m.mountPoint);
        EXPECT_EQ(paths, c.listed) << c.known.values().join(' ').toStdString();
    }
}

TEST(VolumeMounts, leavesOutOurOwnDiskImageMounts)
{
    // The disk image mounter's folders are /tmp/quillmarsh-image-XXXXXX;
    // anything merely similar is somebody else's mount and stays.
    const QList<MountEntry> table = MountTable::parse(
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "50 28 7:5 / /tmp/quillmarsh-image-Ab12Cd ro,nosuid,nodev,noexec - iso9660 /dev/loop5 ro\n"
        "51 28 7:6 / /tmp/quillmarsh-image-Zz99Yy ro - hfsplus /dev/loop6p2 ro\n"
        "52 28 7:7 / /tmp/quillmarsh-image- ro - ext4 /dev/loop7 ro\n"
        "53 28 7:8 / /mnt/quillmarsh-image-Ab12Cd ro - ext4 /dev/loop8 ro\n"
        "54 28 7:9 / /tmp/quillmarsh-image-Ab12Cd/inner ro - ext4 /dev/loop9 ro\n"
        "55 28 8:17 / /media/me/quillmarsh-image-Card rw - vfat /dev/sdb1 rw\n");
    QStringList paths;
    for (const MountEntry& m : VolumeProbe::volumeMounts(table))
        paths.append(m.mountPoint);
    // Just the two folders directly under /tmp with a six-character ending are gone. An empty
    // ending, another parent folder, a mount inside such a folder and a name that merely contains
    // the prefix all stay.
    EXPECT_EQ(paths, (QStringList{"/", "/tmp/quillmarsh-image-", "/mnt/quillmarsh-image-Ab12Cd",
                                  "/tmp/quillmarsh-image-Ab12Cd/inner", "/media/me/quillmarsh-image-Card"}));
}

TEST(VolumeMounts, leavesOutImagesUDisksMountedForUsUntilTheyAreDetached)
{
    // UDisks2 puts an image where any stick would go; only the recorded
    // mount point is left out, and only while it is recorded.
    const QList<MountEntry> table = MountTable::parse(
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "60 28 7:3 / /media/me/Photos ro,nosuid,nodev - ext4 /dev/loop3 ro\n"
        "61 28 7:4 / /media/me/Photos\\0402 ro - ext4 /dev/loop4 ro\n");
    // Filters the table anew on each call, so that a change to the recorded mounts shows in the
    // next result.
    const auto paths = [&] {
        QStringList out;
        for (const MountEntry& m : VolumeProbe::volumeMounts(table))
            out.append(m.mountPoint);
        return out;
    };
    OwnImageMounts::add(QStringLiteral("/media/me/Photos"));
    // "Photos 2" stays although it begins with the recorded path, so the comparison is on the
    // whole path and not on a prefix.
    EXPECT_EQ(paths(), (QStringList{"/", "/media/me/Photos 2"}));
    // The record is not tied to an object in this test, so removing the entry also keeps it from
    // affecting tests that run later.
    OwnImageMounts::remove(QStringLiteral("/media/me/Photos"));
    EXPECT_EQ(paths(), (QStringList{"/", "/media/me/Photos", "/media/me/Photos 2"}));
}

TEST(VolumeMounts, rootIsListedEvenWhenTheTableIsUnreadable)
{
    // An empty list stands for the unreadable table; the root entry is then supplied by
    // volumeMounts itself.
    const QList<MountEntry> mounts = VolumeProbe::volumeMounts({});
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(mounts[0].mountPoint, "/");
}

} // namespace
} // namespace qm
