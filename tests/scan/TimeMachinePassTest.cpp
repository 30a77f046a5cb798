// Backup databases walked as dated snapshots: one tree per machine, known
// snapshots skipped, machine sparse bundles reported and not walked.
#include "ScanFixture.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace qm::test {
namespace {

// The tests lay out small backup trees under the fixture's root, run whole scans over them, and
// compare the returned summary with the rows left in the catalog. Snapshots are plain dated
// folders, and disk images are reached through the replaceable attach and detach hooks in env.
// Where a test scans more than once, the later scans build on what the earlier ones stored, so the
// order of steps matters.
class TimeMachinePassTest : public ScanFixture {
protected:
    // Each file holds its own name as content, so the same name in two snapshots has identical
    // bytes. The Users folder is made even when the file list is empty.
    void makeSnapshot(const QString& machine, const QString& snapshot, const QStringList& files)
    {
        const QString base = "Backups.backupdb/" + machine + "/" + snapshot;
        QDir().mkpath(root + "/" + base + "/Users");
        for (const QString& f : files)
            makeFile(base + "/Users/" + f, f.toUtf8());
    }
    // Counts rows left by all scans so far, unlike snapshotsScanned, which belongs to one scan's
    // summary.
    int64_t snapshotsRecorded()
    {
        return store->writer().sync(
            [](SQLiteConnection& c) { return c.scalarInt("SELECT count(*) FROM snapshots"); });
    }
};

TEST_F(TimeMachinePassTest, twoMachinesAreWalkedAsSnapshotsOnceAndNotAgain)
{
    makeFile("top.txt");
    // Machines and dates are created out of order, and one name carries a .backup suffix; all
    // three must still count as snapshots.
    makeSnapshot("Beta", "2024-03-05-120000", {"b1"});
    makeSnapshot("Alpha", "2024-03-06-120000.backup", {"a1", "a2"});
    makeSnapshot("Alpha", "2024-03-05-120000", {"a1"});
    // This name is not a date, so the expected count stays at 3.
    QDir().mkpath(root + "/Backups.backupdb/Alpha/not-a-snapshot");
    QStringList phases;
    onProgress = [&](const ScanProgress& p) { phases << p.phase; };

    const ScanSummary first = scan(quick());
    ASSERT_EQ(first.status, ScanStatus::completed) << first.errors.join("\n").toStdString();
    EXPECT_TRUE(first.detectedTimeMachine);
    EXPECT_EQ(first.snapshotsScanned, 3);
    EXPECT_EQ(snapshotsRecorded(), 3);
    // The snapshot folder's own name never appears in a path.
    EXPECT_EQ(count("path LIKE '%2024-03-0%'"), 0);
    // a1 lies in both Alpha snapshots and folds into one row with a count of 2; a2 is only in the
    // newer one, so its count is 1.
    EXPECT_EQ(count("path='Backups.backupdb/Alpha/Users/a1' AND snap_count=2"), 1);
    EXPECT_EQ(count("path='Backups.backupdb/Alpha/Users/a2' AND snap_count=1"), 1);
    EXPECT_EQ(count("path='Backups.backupdb/Beta/Users/b1'"), 1);
    EXPECT_EQ(count("path='top.txt'"), 1);
    const int64_t versions = store->writer().sync(
        [](SQLiteConnection& c) { return c.scalarInt("SELECT count(*) FROM item_versions"); });
    // A lower bound: a1, a2 and b1 are three distinct backed-up files.
    EXPECT_GE(versions, 3);
    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(),
                            [](const QString& p) { return p.startsWith("Time Machine: Alpha "); }));

    const ScanSummary second = scan(quick());
    EXPECT_EQ(second.status, ScanStatus::completed);
    EXPECT_TRUE(second.detectedTimeMachine);
    EXPECT_EQ(second.snapshotsScanned, 0);
    EXPECT_EQ(second.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
    // Both counts being equal means the rows of skipped snapshots were stamped with the latest
    // scan number too, although nothing was walked.
    EXPECT_EQ(count("path LIKE 'Backups.backupdb/%' AND last_scan=?", {lastScanNo}),
              count("path LIKE 'Backups.backupdb/%'"));

    // A new snapshot is walked alone.
    makeSnapshot("Beta", "2024-04-01-080000", {"b1", "b2"});
    const ScanSummary third = scan(quick());
    EXPECT_EQ(third.snapshotsScanned, 1);
    EXPECT_EQ(count("path='Backups.backupdb/Beta/Users/b2'"), 1);
}

TEST_F(TimeMachinePassTest, aFolderScanHasNoBackupPass)
{
    makeSnapshot("Alpha", "2024-03-05-120000", {"a1"});
    const ScanSummary s = scan(quick(), "Backups.backupdb");
    EXPECT_FALSE(s.detectedTimeMachine);
    EXPECT_EQ(s.snapshotsScanned, 0);
    // Walked as ordinary folders, snapshot names included.
    EXPECT_EQ(count("path='Backups.backupdb/Alpha/2024-03-05-120000/Users/a1'"), 1);
}

TEST_F(TimeMachinePassTest, databaseWithoutSnapshotsIsReportedOnce)
{
    QDir().mkpath(root + "/Backups.backupdb/Alpha/junk");
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_FALSE(s.detectedTimeMachine);
    // Comparing the whole list also proves that the message appears once and alone, while the scan
    // still completes.
    EXPECT_EQ(s.errors, QStringList{"Time Machine: no readable snapshots found in Backups.backupdb "
                                    "(APFS snapshots may need file access or must be mounted)"});
}

TEST_F(TimeMachinePassTest, machineSparseBundleIsReportedNotWalked)
{
    makeDir("Mac.sparsebundle");
    makeFile("Mac.sparsebundle/com.apple.TimeMachine.MachineID.plist", "<plist/>");
    makeDir("Mac.sparsebundle/bands");
    makeFile("Mac.sparsebundle/bands/0", "band");
    // The real mounter runs here, so the expected message depends on its refusing sparse bundles
    // on the system running the test.
    env.attach = [](const QString& image) { return DiskImageMounter::attach(image); };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.errors, QStringList{"Mac.sparsebundle: Could not mount the disk image read-only: "
                                    "sparse bundles cannot be attached on this system"});
    // The bundle is a directory on disk but is recorded as a single file row.
    EXPECT_EQ(count("path='Mac.sparsebundle' AND is_dir=0"), 1);
    EXPECT_EQ(count("path LIKE 'Mac.sparsebundle/%'"), 0);
}

TEST_F(TimeMachinePassTest, bundleThatMountsIsScannedUnderItsPrefixAndDetachedOnce)
{
    makeDir("Mac.sparsebundle");
    makeFile("Mac.sparsebundle/com.apple.TimeMachine.MachineID.plist", "<plist/>");
    // Stands in for the mounted volume and must outlive both scans.
    TempDir mounted;
    QDir().mkpath(mounted.path() + "/Backups.backupdb/Mini/2024-01-02-030405/Users");
    QFile f(mounted.path() + "/Backups.backupdb/Mini/2024-01-02-030405/Users/x");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    int detaches = 0;
    env.attach = [&](const QString&) { return MountedImage{"/dev/loop99", {mounted.path()}, false, {}}; };
    env.detach = [&](const MountedImage&) { ++detaches; };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::completed) << s.errors.join("\n").toStdString();
    EXPECT_EQ(s.snapshotsScanned, 1);
    EXPECT_EQ(detaches, 1);
    // The path joins the bundle's path to the path inside the volume, with the 2024-01-02-030405
    // folder dropped.
    EXPECT_EQ(count("path='Mac.sparsebundle/Backups.backupdb/Mini/Users/x'"), 1);
    // Unchanged on the next scan: not mounted again, contents kept.
    const ScanSummary again = scan(quick());
    // The counter runs across both scans, so 1 means the second detached nothing.
    EXPECT_EQ(detaches, 1);
    EXPECT_EQ(again.removedCount, 0);
}

} // namespace
} // namespace qm::test
