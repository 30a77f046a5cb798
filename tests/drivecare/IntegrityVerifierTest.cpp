/*
 * Compares files on disk with the fingerprints the catalog holds, and checks which rows and paths
 * take part. A typical case makes files through the fixture, inserts their rows, changes the disk
 * and reads what observe and verdict say of one file, or the report verify gives for a run. Rows
 * are taken before the disk changes, since a verdict rests on the difference. Item ids tie runs
 * together: a run takes the baselines after a given id and reports the last one examined, where
 * the next can start.
 */
#include "IntegrityVerifier.h"

#include "DriveCareFixture.h"
#include "FileNames.h"
#include "SQLiteError.h"
#include "VolumeRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <array>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::test {
namespace {

QByteArray bytes(int size, char fill)
{
    return QByteArray(size, fill);
}

struct IntegrityVerifierTest : ::testing::Test, DriveCareFixture {
    // The order is file limit, byte limit, start id, findings limit. Zero means no limit for the
    // first two, so a run with these options stops at 50 GB read or when the baselines run out,
    // and keeps at most 500 findings.
    VerifyOptions sheetOptions() const { return {0, 50'000'000'000, 0, 500}; }

    // Looks through the catalog's baselines, so a row that verifyBaselines filters out fails the
    // test. ADD_FAILURE is used because the fatal ASSERT macros need a function returning void;
    // the test goes on with an empty baseline.
    VerifyBaseline baselineOf(const QString& path)
    {
        for (const VerifyBaseline& b : care.verifyBaselines(kDevice, kVolume, 0))
            if (b.path == path)
                return b;
        ADD_FAILURE() << "no baseline for " << path.toStdString();
        return {};
    }

    // The volume holding one file of each kind of verdict, recorded as a
    // scan would have recorded it, then changed on disk.
    void buildMixedVolume()
    {
        makeFile("same.txt", bytes(300, 's'));
        makeFile("rot.bin", bytes(4000, 'r'));
        makeFile("copy/rot.bin", bytes(4000, 'r'));
        makeFile("gone.txt", bytes(10, 'g'));
        makeFile("nowfolder", bytes(10, 'f'));
        makeFile("md5.txt", bytes(10, 'm'));
        makeFile("nohash.txt", bytes(10, 'n'));
        makeFile("half.txt", bytes(50, 'h'));
        makeFile("second.txt", bytes(50, 'x'));
        makeFile("grown.txt", bytes(50, 'y'));
        makeFile("partial.bin", bytes(3 * 1024 * 1024, 'p'));

        // A hash with another prefix than the computed sha256: ones. The file itself is left
        // intact, yet its verdict is unreadable and none of it is read.
        ItemRecord md5 = rowFor("md5.txt");
        md5.hash = QStringLiteral("md5:0cc175b9c0f1b6a831c399e269772661");
        // Both hashes are taken while the files still hold their first content, before the rewrite
        // and the removal below.
        const QString rotHash = *rowFor("rot.bin").hash;
        const QString goneHash = *rowFor("gone.txt").hash;
        // Insertion order shows in the results: findings come as rot.bin, gone.txt, md5.txt, and
        // partial.bin, the last row on kDevice, gives the run's lastItemID although rows of other
        // devices follow it.
        insert({rowFor("same.txt"), rowFor("rot.bin"), rowFor("copy/rot.bin"), rowFor("gone.txt"),
                rowFor("nowfolder"), md5, rowFor("nohash.txt", HashMode::none), rowFor("half.txt"),
                rowFor("second.txt"), rowFor("grown.txt"), rowFor("partial.bin", HashMode::partial),
                // The healthy copies: two on one device, one on another, one removed.
                copyRow(kDevice3, "a/rot.bin", rotHash), copyRow(kDevice2, "b/rot.bin", rotHash),
                copyRow(kDevice2, "c/rot.bin", rotHash), copyRow(kDevice4, "d/rot.bin", rotHash),
                // Copies of other problem files are looked for only for bit rot.
                copyRow(kDevice2, "e/gone.txt", goneHash)});
        markRemoved("d/rot.bin", kDevice4);

        // Same size, other content, and the time put back as it was.
        makeFile("rot.bin", bytes(4000, 'R'));
        ASSERT_TRUE(QFile::remove(onVolume("gone.txt")));
        ASSERT_TRUE(QFile::remove(onVolume("nowfolder")));
        ASSERT_TRUE(QDir().mkpath(onVolume("nowfolder")));
        // Size and content stay the same in these two, so the time alone decides. Half a second
        // off still passes as unchanged and the file is hashed; a full second makes it modified
        // without reading it.
        setTime(onVolume("half.txt"), kTime + 0.5);
        setTime(onVolume("second.txt"), kTime + 1.0);
        makeFile("grown.txt", bytes(51, 'y'));
    }
};

TEST_F(IntegrityVerifierTest, eachFileGetsItsVerdictAndIsReadOnlyWhenItLooksUnchanged)
{
    buildMixedVolume();
    struct Case {
        const char* path;
        VerifyOutcome outcome;
        int64_t bytes;
        bool hashed;
    };
    // partial.bin is 3 MiB on disk but is charged the fixed partialCharge, because its row holds a
    // partial hash. nohash.txt is unchanged, yet without a stored hash there is nothing to
    // compare, so it is not read.
    const Case cases[] = {
        {"same.txt", VerifyOutcome::verified, 300, true},
        {"rot.bin", VerifyOutcome::bitRot, 4000, true},
        {"gone.txt", VerifyOutcome::missing, 0, false},
        {"nowfolder", VerifyOutcome::skipped, 0, false},
        {"md5.txt", VerifyOutcome::unreadable, 0, false},
        {"nohash.txt", VerifyOutcome::noBaseline, 0, false},
        {"half.txt", VerifyOutcome::verified, 50, true},  // 0.5 s apart: read again
        {"second.txt", VerifyOutcome::modified, 0, false}, // 1.0 s apart: not read
        {"grown.txt", VerifyOutcome::modified, 0, false},
        {"partial.bin", VerifyOutcome::verified, IntegrityVerifier::partialCharge, true},
    };
    const VolumeRoot volume(root);
    for (const Case& c : cases) {
        const VerifyBaseline b = baselineOf(c.path);
        const IntegrityVerifier::Observed seen = IntegrityVerifier::observe(b, volume);
        EXPECT_EQ(IntegrityVerifier::verdict(b, seen.observation), c.outcome) << c.path;
        EXPECT_EQ(seen.bytes, c.bytes) << c.path;
        EXPECT_EQ(seen.observation.hash.has_value(), c.hashed) << c.path;
    }
}

TEST_F(IntegrityVerifierTest, runCountsEveryFileAndRecordsTheProblemsWithTheirHealthyCopies)
{
    buildMixedVolume();
    const VerifyReport report =
        IntegrityVerifier::verify(care, kDevice, kVolume, root, sheetOptions());

    // Verified are same.txt, copy/rot.bin, half.txt and partial.bin; modified are second.txt and
    // grown.txt. The counts add up to the 11 rows of this device and volume, so missing and
    // skipped files count as checked too.
    const std::map<VerifyOutcome, int> counts = {
        {VerifyOutcome::verified, 4},   {VerifyOutcome::bitRot, 1},     {VerifyOutcome::missing, 1},
        {VerifyOutcome::skipped, 1},    {VerifyOutcome::unreadable, 1}, {VerifyOutcome::noBaseline, 1},
        {VerifyOutcome::modified, 2},
    };
    EXPECT_EQ(report.counts, counts);
    EXPECT_EQ(report.filesChecked, 11);
    // The terms are same.txt, rot.bin, copy/rot.bin, half.txt and partial.bin; the other six files
    // were settled without reading content.
    EXPECT_EQ(report.bytesRead, 300 + 4000 + 4000 + 50 + IntegrityVerifier::partialCharge);
    EXPECT_FALSE(report.incomplete);
    EXPECT_TRUE(report.usedPartialHashes);
    EXPECT_EQ(report.lastItemID, idOf("partial.bin"));

    const std::optional<QString> rotStored = baselineOf("rot.bin").hash;
    // Bit rot, missing and unreadable make findings; modified, skipped and noBaseline are counted
    // but leave none. Asserted because the lines below index the list.
    ASSERT_EQ(report.findings.size(), 3);
    const VerifyFinding& rot = report.findings[0];
    EXPECT_EQ(rot.itemID, idOf("rot.bin"));
    EXPECT_EQ(rot.outcome, VerifyOutcome::bitRot);
    EXPECT_EQ(rot.expectedHash, rotStored);
    ASSERT_TRUE(rot.actualHash);
    EXPECT_TRUE(rot.actualHash->startsWith("sha256:"));
    EXPECT_NE(rot.actualHash, rotStored);
    // The same device (through copy/rot.bin) counts; the removed copy does not.
    EXPECT_EQ(rot.healthyCopyDevices, (QStringList{kDevice, kDevice2, kDevice3}));

    EXPECT_EQ(report.findings[1],
              (VerifyFinding{idOf("gone.txt"), "gone.txt", VerifyOutcome::missing, baselineOf("gone.txt").hash,
                             std::nullopt, {}}));
    EXPECT_EQ(report.findings[2],
              (VerifyFinding{idOf("md5.txt"), "md5.txt", VerifyOutcome::unreadable,
                             QStringLiteral("md5:0cc175b9c0f1b6a831c399e269772661"), std::nullopt, {}}));
    EXPECT_EQ(report.summaryLine(), "3 issue(s): 1 bit rot, 1 missing, 1 unreadable");
}

TEST_F(IntegrityVerifierTest, onlyPresentFilesOfTheVolumeOutsideArchivesAndSnapshotsAreBaselines)
{
    makeFile("a.txt", bytes(5, 'a'));
    ItemRecord folder = rowFor("a.txt");
    folder.path = folder.name = "dir";
    folder.isDir = true;
    folder.kind = ItemKind::folder;
    ItemRecord member = rowFor("a.txt");
    member.path = "a.zip/inner.txt";
    member.inArchive = true;
    ItemRecord snapshot = rowFor("a.txt");
    snapshot.path = "Backups.backupdb/a.txt";
    snapshot.snapCount = 1;
    // These two keep the path a.txt, so a lost volume or device filter would show as a second
    // a.txt in the list.
    ItemRecord otherVolume = rowFor("a.txt");
    otherVolume.volumeID = "C2222222-2222-4222-8222-222222222222";
    ItemRecord otherDevice = rowFor("a.txt");
    otherDevice.deviceID = kDevice2;
    ItemRecord removed = rowFor("a.txt");
    removed.path = "removed.txt";
    // b.txt has a row but no file on disk. It is a baseline all the same, since baselines come
    // from the catalog.
    ItemRecord later = rowFor("a.txt");
    later.path = "b.txt";
    insert({rowFor("a.txt"), folder, member, snapshot, otherVolume, otherDevice, removed, later});
    markRemoved("removed.txt");

    const VerifyBaseline a = baselineOf("a.txt");
    EXPECT_EQ(a, (VerifyBaseline{idOf("a.txt"), "a.txt", 5, kTime, rowFor("a.txt").hash}));
    QStringList paths;
    for (const VerifyBaseline& b : care.verifyBaselines(kDevice, kVolume, 0))
        paths << b.path;
    EXPECT_EQ(paths, (QStringList{"a.txt", "b.txt"}));
    // The start id is exclusive: after a.txt's own id, b.txt alone is left.
    EXPECT_EQ(care.verifyBaselines(kDevice, kVolume, idOf("a.txt")).size(), 1);
}

TEST_F(IntegrityVerifierTest, aVolumeWithNothingToCheckGivesAnEmptyReport)
{
    // With nothing to check, lastItemID stays at the given start of 42 instead of falling to 0, so
    // a caller passing it on does not begin the volume again.
    const VerifyReport report =
        IntegrityVerifier::verify(care, kDevice, kVolume, root, {0, 0, 42, 500});
    VerifyReport empty;
    empty.lastItemID = 42;
    EXPECT_EQ(report, empty);
    EXPECT_EQ(report.summaryLine(), "0 checked (0 verified)");
}

TEST_F(IntegrityVerifierTest, aCatalogThatCannotBeReadEndsTheRunWithItsError)
{
    sql("ALTER TABLE items RENAME TO items_gone");
    EXPECT_THROW(IntegrityVerifier::verify(care, kDevice, kVolume, root, sheetOptions()), SQLiteError);
}

// Root may read anything, so the verifying thread gives up root's file
// access for the run (the catalog's queues keep theirs); run by an
// ordinary user the missing permissions alone do it.
TEST_F(IntegrityVerifierTest, aFileWeMayNotOpenIsUnreadable)
{
    makeFile("locked.txt", bytes(20, 'l'));
    insert({rowFor("locked.txt")});
    // Only the file itself is closed to us: the folders on the way stay open.
    ASSERT_EQ(::chmod(FileNames::toNative(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(FileNames::toNative(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(FileNames::toNative(onVolume("locked.txt")).constData(), 0), 0);

    // setfsuid acts on the calling thread, and leaving id 0 also drops the capabilities that
    // bypass file permissions. No ASSERT stands between the two switches, because its early return
    // would leave the thread under the other id.
    const bool root_ = ::geteuid() == 0;
    if (root_)
        ::syscall(SYS_setfsuid, 65534);
    const IntegrityVerifier::Observed seen = IntegrityVerifier::observe(baselineOf("locked.txt"), root);
    const VerifyReport report = IntegrityVerifier::verify(care, kDevice, kVolume, root, sheetOptions());
    if (root_)
        ::syscall(SYS_setfsuid, 0);

    // Its attributes were read: it is the open that failed.
    EXPECT_EQ(seen.observation.size, 20);
    EXPECT_FALSE(seen.observation.readable);
    EXPECT_EQ(seen.bytes, 0);
    EXPECT_EQ(report.count(VerifyOutcome::unreadable), 1);
    ASSERT_EQ(report.findings.size(), 1);
    EXPECT_EQ(report.findings[0].outcome, VerifyOutcome::unreadable);
    EXPECT_EQ(report.bytesRead, 0);
}

// A naive join of root and path would find, and read, a file outside with
// the very fingerprint the catalog holds, and call it verified.
TEST_F(IntegrityVerifierTest, pathsLeadingOffTheVolumeAreSkippedAndNothingOutsideIsOpened)
{
    const QString outside = dir.file("outside");
    writeFile(outside + "/outside.txt", bytes(30, 'o'));
    // Matches the row of inside.txt in size, time and content, so following link/x would end in
    // verified.
    writeFile(outside + "/x", bytes(30, 'o'));
    setTime(outside + "/outside.txt", kTime);
    setTime(outside + "/x", kTime);
    makeFile("inside.txt", bytes(30, 'o'));
    ASSERT_EQ(::symlink(FileNames::toNative(outside).constData(), FileNames::toNative(onVolume("link")).constData()), 0);
    // alias.txt points to a file inside the volume and must still be skipped: a link is not
    // followed even when its target is on the volume.
    ASSERT_EQ(::symlink("inside.txt", FileNames::toNative(onVolume("alias.txt")).constData()), 0);

    QList<ItemRecord> rows;
    for (const char* path : {"../outside.txt", "link/x", "alias.txt", "/inside.txt", "./inside.txt", "a//inside.txt"}) {
        ItemRecord r = rowFor("inside.txt");
        r.path = QString::fromUtf8(path);
        rows << r;
    }
    insert(rows);

    // The watch starts after the setup has written its files, so those opens raise no events.
    // Without IN_NONBLOCK the read below would block in the expected case, where nothing has
    // happened.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, FileNames::toNative(outside).constData(), IN_OPEN | IN_ACCESS), 0);
    const VerifyReport report = IntegrityVerifier::verify(care, kDevice, kVolume, root, sheetOptions());
    std::array<char, 4096> events{};
    const ssize_t got = ::read(watch, events.data(), events.size());
    ::close(watch);

    EXPECT_EQ(got, -1) << "something outside the volume was opened";
    EXPECT_EQ(report.counts, (std::map<VerifyOutcome, int>{{VerifyOutcome::skipped, 6}}));
    EXPECT_EQ(report.bytesRead, 0);
}

TEST(VolumeRootTest, onlyPlainRelativePathsAreLookedUp)
{
    // Path components are judged whole: ..a/b.. passes, since neither part is exactly two dots,
    // while an empty part, as in a//b or a/, fails. The string with the null character is joined
    // from pieces because a plain literal would end at it.
    const struct {
        QString path;
        bool plain;
    } cases[] = {
        {"a.txt", true},        {"a/b/c.txt", true},   {"..a/b..", true},   {"", false},
        {"/etc/passwd", false}, {"../x", false},       {"a/../../x", false}, {"a/./b", false},
        {".", false},           {"a//b", false},       {"a/", false},       {QString("a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeRoot::isPlainRelativePath(c.path), c.plain) << c.path.toStdString();
}

// One row of the limits table: the setup, then what the report must show. checked also picks the
// expected last id, as ids[checked - 1], so it must be at least 1.
struct LimitCase {
    const char* name;
    int files;
    int missing; // of those, how many are gone from the disk (the first ones)
    VerifyOptions options;
    int cancelAfter; // files examined before shouldCancel says yes; -1 never
    int checked;
    bool incomplete;
    int findings;
};

TEST_F(IntegrityVerifierTest, limitsStopTheRunBeforeTheNextFile)
{
    // Limits are tested before a file, not within it. With maxBytes 1 the first file is still
    // read, as 0 bytes have been spent; its 100 bytes then stop the run at 1 checked. With 300 the
    // third file reaches the limit, but nothing is left, so the run is complete. With three files
    // missing, maxFindings 2 keeps two findings while the count stays 3.
    const LimitCase cases[] = {
        {"maxFiles 10 on 10", 10, 0, {10, 0, 0, 500}, -1, 10, false, 0},
        {"maxFiles 10 on 11", 11, 0, {10, 0, 0, 500}, -1, 10, true, 0},
        {"maxBytes 1", 3, 0, {0, 1, 0, 500}, -1, 1, true, 0},
        {"maxBytes reached by the last file", 3, 0, {0, 300, 0, 500}, -1, 3, false, 0},
        {"maxFindings 0", 4, 3, {0, 0, 0, 0}, -1, 4, false, 0},
        {"maxFindings 2", 4, 3, {0, 0, 0, 2}, -1, 4, false, 2},
        {"cancelled", 5, 0, {0, 0, 0, 500}, 2, 2, true, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriveCareFixture f;
        QList<ItemRecord> rows;
        for (int i = 0; i < c.files; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            f.makeFile(name, bytes(100, char('a' + i)));
            rows << f.rowFor(name);
        }
        f.insert(rows);
        for (int i = 0; i < c.missing; ++i)
            ASSERT_TRUE(QFile::remove(f.onVolume(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')))));
        QList<int64_t> ids;
        for (const VerifyBaseline& b : f.care.verifyBaselines(kDevice, kVolume, 0))
            ids << b.itemID;

        int asked = 0;
        // With cancelAfter 2 the calls see asked as 0, 1 and 2: two files pass and the third call
        // stops the run. For -1 the comparison cuts the expression short and the answer is no.
        const auto cancel = [&] { return c.cancelAfter >= 0 && asked++ >= c.cancelAfter; };
        const VerifyReport r = IntegrityVerifier::verify(f.care, kDevice, kVolume, f.root, c.options, cancel);
        EXPECT_EQ(r.filesChecked, c.checked);
        EXPECT_EQ(r.incomplete, c.incomplete);
        EXPECT_EQ(r.lastItemID, ids[c.checked - 1]);
        EXPECT_EQ(r.findings.size(), c.findings);
        EXPECT_EQ(r.count(VerifyOutcome::missing), std::min(c.missing, c.checked));
        // Files are read in full: each costs its 100 bytes.
        EXPECT_EQ(r.bytesRead, 100 * (c.checked - std::min(c.missing, c.checked)));
    }
}

TEST_F(IntegrityVerifierTest, aRunResumesAfterTheLastItemOfThePreviousOne)
{
    QList<ItemRecord> rows;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        makeFile(name, bytes(10, 'a'));
        rows << rowFor(name);
    }
    insert(rows);
    // Three of the five files use up the limit, leaving lastItemID at f2.txt. The second run has
    // the same limit but finds just f3.txt and f4.txt, so it completes.
    const VerifyReport first = IntegrityVerifier::verify(care, kDevice, kVolume, root, {3, 0, 0, 500});
    ASSERT_TRUE(first.incomplete);
    const VerifyReport rest =
        IntegrityVerifier::verify(care, kDevice, kVolume, root, {3, 0, first.lastItemID, 500});
    EXPECT_EQ(rest.filesChecked, 2);
    EXPECT_FALSE(rest.incomplete);
    EXPECT_EQ(rest.lastItemID, idOf("f4.txt"));
    EXPECT_EQ(rest.summaryLine(), "2 checked (2 verified)");
}

} // namespace
} // namespace qm::test
