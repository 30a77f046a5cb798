// Scans of real trees made by the tests: counts against find, incremental
// rescans, the date rule, unreadable folders, batching, cancel, the
// free-space pause and failed writes.
#include "ScanFixture.h"

#include "FileNames.h"
#include "ScanControl.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <fcntl.h>
#include <thread>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::test {
namespace {

class ScanRunnerTest : public ScanFixture {
protected:
    // A small tree with the things a walk must get right.
    void makeTree()
    {
        makeDir("docs");
        makeFile("docs/a.txt", "alpha");
        makeFile("docs/b.md", "bravo!");
        makeDir("docs/deep");
        makeDir("docs/deep/er");
        makeFile("docs/deep/er/c.bin", QByteArray(100, 'c'));
        makeFile(".hidden", "h");
        makeFile(".DS_Store", "junk");
        makeDir("photos");
        makeFile("photos/Caf\u00e9.jpg", "jpg");           // precomposed
        makeFile("photos/Cafe\u0301 2.jpg", "jpg");        // decomposed
        makeDir("empty");
        makeFile(QStringLiteral("\uFEFFmarked.txt"), "m"); // begins with what reads like a byte order mark
        ASSERT_EQ(::symlink("docs", native("link-to-docs").constData()), 0);
        // A name that is not UTF-8 (Latin-1 "é").
        const QByteArray latin1 = QFile::encodeName(root) + "/caf\xe9.txt";
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    int64_t findCount()
    {
        QProcess find;
        find.start("find", {root, "-mindepth", "1", "-not", "-path", "*/.*"});
        EXPECT_TRUE(find.waitForFinished(20000));
        return find.readAllStandardOutput().count('\n');
    }
};

TEST_F(ScanRunnerTest, firstScanCountsWhatFindSeesAndRescanChangesNothing)
{
    makeTree();
    const ScanSummary first = scan(quick());
    EXPECT_EQ(first.status, ScanStatus::completed);
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.join("\n").toStdString();
    // Hidden entries (".hidden", ".DS_Store") are skipped by the quick
    // profile's options; find's list leaves them out the same way.
    EXPECT_EQ(count("1"), findCount());
    EXPECT_EQ(first.newCount, findCount());
    EXPECT_EQ(count("path='link-to-docs' AND is_dir=0"), 1); // a link, never followed
    EXPECT_EQ(count("path LIKE 'link-to-docs/%'"), 0);
    EXPECT_EQ(count("is_dir=0 AND inode<>0"), 0);          // files keep inode 0 in a live walk
    EXPECT_EQ(count("is_dir=1 AND inode=0"), 0);
    EXPECT_EQ(count("path=?", {QStringLiteral("caf") + QChar::highSurrogate(FileNames::escapeBase + 0xE9) +
                                   QChar::lowSurrogate(FileNames::escapeBase + 0xE9) + QStringLiteral(".txt")}),
              1);
    EXPECT_EQ(count("name=?", {QStringLiteral("\uFEFFmarked.txt")}), 1);

    const ScanSummary again = scan(quick());
    EXPECT_EQ(again.status, ScanStatus::completed);
    EXPECT_EQ(again.newCount, 0);
    EXPECT_EQ(again.changedCount, 0);
    EXPECT_EQ(again.removedCount, 0);
    EXPECT_EQ(count("last_scan=?", {lastScanNo}), findCount());
    EXPECT_EQ(count("1"), findCount()); // nothing duplicated, the odd name included
    EXPECT_EQ(runner->captureCount(), 0);
}

TEST_F(ScanRunnerTest, deletedAddedAndTouchedFilesAndTheOneSecondRule)
{
    makeDir("d");
    for (const char* name : {"keep", "gone", "half", "full"}) {
        makeFile(QString("d/") + name);
        setMtime(QString("d/") + name, 1000000.0);
    }
    setMtime("d", 1000000.0);
    ASSERT_EQ(scan(quick()).newCount, 5);
    const auto before = rows();

    ASSERT_EQ(::unlink(native("d/gone").constData()), 0);
    makeFile("d/new");
    setMtime("d/half", 1000000.5); // half a second: the same date
    setMtime("d/full", 1000001.0); // a whole second: changed
    setMtime("d", 1000000.0);      // keep the folder's own date
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.removedCount, 1);
    EXPECT_EQ(s.newCount, 1);
    EXPECT_EQ(s.changedCount, 1);
    const auto after = rows();
    EXPECT_EQ(after["d/gone"].section('|', 1, 1), "1");
    EXPECT_EQ(after["d/full"].section('|', 0, 0), before["d/full"].section('|', 0, 0)); // rewritten in place
    // A file that comes back with its old size and date is present again.
    makeFile("d/gone");
    setMtime("d/gone", 1000000.0);
    setMtime("d", 1000000.0);
    const ScanSummary back = scan(quick());
    EXPECT_EQ(back.newCount + back.changedCount + back.removedCount, 0);
    EXPECT_EQ(rows()["d/gone"].section('|', 1, 1), "0");
}

TEST_F(ScanRunnerTest, sameDateAndMachineNameRules)
{
    struct Case {
        std::optional<double> stored;
        std::optional<double> listed;
        bool same;
    };
    const Case cases[] = {
        {100.0, 100.999, true}, {100.0, 101.0, false}, {100.0, 99.5, true},  {std::nullopt, std::nullopt, true},
        {100.0, std::nullopt, false}, {std::nullopt, 100.0, false},
    };
    for (const Case& c : cases) {
        std::optional<QDateTime> d;
        if (c.listed)
            d = QDateTime::fromMSecsSinceEpoch(qint64(*c.listed * 1000), QTimeZone::utc());
        EXPECT_EQ(ScanRunner::sameDate(c.stored, d), c.same) << c.stored.value_or(-1) << " " << c.listed.value_or(-1);
    }
    EXPECT_EQ(ScanRunner::machineName("Backups.backupdb/Mac/2024-01-01-000000/Users"), "Mac");
    EXPECT_EQ(ScanRunner::machineName("x/Backups.backupdb/Mac"), "Mac");
    EXPECT_EQ(ScanRunner::machineName("Backups.backupdb"), "");
    EXPECT_EQ(ScanRunner::machineName("Users/me"), "");
    EXPECT_EQ(ScanRunner::machineName(""), "");
}

// The folder is refused for real: the walking thread gives up root's file
// access for the scan (the catalog's writer thread keeps it), or, run by an
// ordinary user, the folder simply has no permissions.
TEST_F(ScanRunnerTest, unreadableFolderGivesOneProblemAndKeepsItsRows)
{
    makeDir("open");
    makeFile("open/f");
    makeDir("locked");
    makeFile("locked/secret1");
    makeFile("locked/secret2");
    ASSERT_EQ(scan(quick()).newCount, 5);

    ASSERT_EQ(::chmod(native("locked").constData(), 0), 0);
    const bool root = ::geteuid() == 0;
    if (root)
        ::syscall(SYS_setfsuid, 65534);
    const ScanSummary s = scan(quick());
    if (root)
        ::syscall(SYS_setfsuid, 0);
    ::chmod(native("locked").constData(), 0755);

    EXPECT_EQ(s.status, ScanStatus::completed);
    ASSERT_EQ(s.errors, QStringList{"locked: Permission denied"});
    EXPECT_EQ(s.errorCount, 1);
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
    EXPECT_EQ(count("path LIKE 'locked/%' AND last_scan=?", {lastScanNo}), 2);
}

TEST_F(ScanRunnerTest, unreadableStoredChildrenProtectTheFolderInsteadOfRewritingIt)
{
    makeDir("sub");
    makeFile("sub/one");
    makeFile("sub/two");
    ASSERT_EQ(scan(quick()).newCount, 3);
    const auto before = rows();
    ASSERT_EQ(::unlink(native("sub/two").constData()), 0);

    env.failStoredChildren = [](const QString& rel) { return rel == "sub"; };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.errors, QStringList{"sub: SQLite error: disk I/O error"});
    EXPECT_EQ(s.newCount, 0);
    EXPECT_EQ(s.removedCount, 0);
    const auto after = rows();
    EXPECT_EQ(after["sub/one"].section('|', 0, 1), before["sub/one"].section('|', 0, 1));
    EXPECT_EQ(after["sub/two"].section('|', 1, 1), "0");
}

TEST_F(ScanRunnerTest, injectedListingFailureOfTheRootMarksNothingRemoved)
{
    makeFile("a");
    makeFile("b");
    ASSERT_EQ(scan(quick()).newCount, 2);
    ASSERT_EQ(::unlink(native("a").constData()), 0);
    env.failListing = [](const QString& rel) { return rel.isEmpty() ? EIO : 0; };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.errors, QStringList{"/: Input/output error"});
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
}

// Scans that overlap on one volume (another process, or a scan that began
// before this one ended) each write rows the other never saw. The end of a
// scan judges only what it could have seen: rows another scan wrote after
// this one began are left alone, whichever of the two took its number first.
TEST_F(ScanRunnerTest, removalMarkingLeavesRowsAnotherScanWroteMeanwhile)
{
    struct Case {
        const char* name;
        bool otherNumberedFirst;
    };
    const Case cases[] = {{"the other scan began later", false}, {"the other scan began earlier", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString late = QString("late-%1").arg(int(c.otherNumberedFirst));
        makeFile("kept");
        ASSERT_EQ(scan(quick()).status, ScanStatus::completed);

        const auto runWith = [&](int64_t scanNo, const ScanEnvironment& e) {
            ScanJob job{kScanDevice, kScanVolume, QUrl::fromLocalFile(root), {}, quick(), scanNo};
            return ScanRunner(job, *store, std::make_shared<ScanControl>(), {}, ScanRunner::defaultBatchSize, e)
                .run();
        };
        int64_t other = c.otherNumberedFirst ? store->newScanNo(kScanDevice) : 0;
        const int64_t mine = store->newScanNo(kScanDevice);
        ScanSummary otherSummary;
        ScanEnvironment hooked = env;
        // This scan has listed everything and is about to write its batch:
        // a file appears, and the other scan catalogues it.
        hooked.checkSpace = [&](const QString&) {
            if (otherSummary.newCount == 0 && otherSummary.filesFound == 0) {
                makeFile(late);
                if (other == 0)
                    other = store->newScanNo(kScanDevice);
                otherSummary = runWith(other, env);
            }
            return std::optional<DiskSpace::Low>();
        };
        const ScanSummary s = runWith(mine, hooked);
        ASSERT_EQ(otherSummary.newCount, 1);
        EXPECT_EQ(s.status, ScanStatus::completed);
        EXPECT_EQ(s.removedCount, 0);
        EXPECT_EQ(count("deleted=1"), 0);
        EXPECT_EQ(count("path=? AND deleted=0", {late}), 1);
    }
}

TEST_F(ScanRunnerTest, aFolderScanJudgesOnlyRowsInsideThatFolder)
{
    for (const char* d : {"sub", "sub/in", "sub0", "other"})
        makeDir(d);
    for (const char* f : {"sub/gone", "sub/in/gone", "sub/kept", "sub0/x", "sub.txt", "other/y"})
        makeFile(f);
    ASSERT_EQ(scan(quick()).newCount, 10);
    for (const char* f : {"sub/gone", "sub/in/gone", "sub0/x", "sub.txt", "other/y"})
        ASSERT_EQ(::unlink(native(f).constData()), 0);

    const ScanSummary s = scan(quick(), "sub");
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.removedCount, 2);
    EXPECT_EQ(count("deleted=1 AND path IN ('sub/gone','sub/in/gone')"), 2);
    EXPECT_EQ(count("deleted=1"), 2);
}

// A folder scanned alone is reached from the volume root: the scan writes
// the folders on the way to it where the catalog has none, leaves the rows
// of an earlier scan as they are, and judges nothing outside the folder.
TEST_F(ScanRunnerTest, aFolderScanWritesTheFoldersAboveIt)
{
    for (const char* d : {"a", "a/b", "a/b/c", "a/x"})
        makeDir(d);
    for (const char* f : {"a/b/c/report.txt", "a/x/y.txt", "top.txt"})
        makeFile(f);
    const auto parentOf = [&](const QString& path) {
        return store->writer().sync([&](SQLiteConnection& c) {
            QString parent = QStringLiteral("(none)");
            c.query(QStringLiteral("SELECT parent,is_dir,kind FROM items WHERE path=?"), {path},
                    [&](SQLiteConnection::Statement& r) {
                        parent = r.text(0) + (r.int64(1) ? QStringLiteral(" dir ") : QStringLiteral(" file ")) +
                                 r.text(2);
                    });
            return parent;
        });
    };

    // Into an empty catalog: the three folders and the file, nothing beside them.
    ScanSummary s = scan(quick(), "a/b/c");
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.newCount, 1) << "the counts keep to what lies below the folder";
    EXPECT_EQ(QStringList(rows().keys()), QStringList({"a", "a/b", "a/b/c", "a/b/c/report.txt"}));
    EXPECT_EQ(parentOf("a"), " dir folder");
    EXPECT_EQ(parentOf("a/b"), "a dir folder");
    EXPECT_EQ(parentOf("a/b/c"), "a/b dir folder");
    EXPECT_EQ(parentOf("a/b/c/report.txt"), "a/b/c file text");
    // Once there, they are not written again, and those above the folder
    // are not even touched.
    const QMap<QString, QString> first = rows();
    s = scan(quick(), "a/b/c");
    EXPECT_EQ(s.newCount + s.changedCount, 0);
    EXPECT_EQ(QStringList(rows().keys()), QStringList(first.keys()));
    for (const char* above : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(rows().value(above), first.value(above)) << above;
    EXPECT_EQ(rows().value("a/b/c/report.txt").section('|', 0, 1), first.value("a/b/c/report.txt").section('|', 0, 1));

    // After a whole scan, a folder scan leaves every row above and beside it alone.
    scan(quick());
    const QMap<QString, QString> whole = rows();
    ASSERT_EQ(whole.size(), 7);
    ASSERT_EQ(::unlink(native("a/x/y.txt").constData()), 0);
    s = scan(quick(), "a/b/c");
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
    for (const char* kept : {"a", "a/b", "a/x", "a/x/y.txt", "top.txt"})
        EXPECT_EQ(rows().value(kept), whole.value(kept)) << kept;

    // A folder on the way that the catalog holds as removed is present again.
    store->writer().sync([](SQLiteConnection& c) { c.run("UPDATE items SET deleted=1 WHERE path='a/b'"); });
    scan(quick(), "a/b/c");
    EXPECT_EQ(rows().value("a/b").section('|', 0, 1), whole.value("a/b").section('|', 0, 0) + "|0");
}

TEST_F(ScanRunnerTest, fourThousandFiveHundredFilesGiveThreeBatches)
{
    makeDir("big");
    for (int i = 0; i < 4500; ++i)
        makeFile(QString("big/f%1").arg(i));
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.newCount, 4501);
    EXPECT_EQ(runner->flushCount(), 3);
    EXPECT_EQ(runner->storedChildrenReads(), 2); // one query per folder
    EXPECT_EQ(count("1"), 4501);
}

TEST_F(ScanRunnerTest, cancelStopsWithNothingRemoved)
{
    for (int d = 0; d < 60; ++d) {
        makeDir(QString("d%1").arg(d));
        for (int f = 0; f < 5; ++f)
            makeFile(QString("d%1/f%2").arg(d).arg(f));
    }
    ASSERT_EQ(scan(quick()).status, ScanStatus::completed);
    for (int d = 0; d < 60; ++d)
        ASSERT_EQ(::unlink(native(QString("d%1/f0").arg(d)).constData()), 0);

    // Low priority makes the walk take 4 ms per folder, so the throttled
    // report of a later folder comes while folders remain.
    ScanOptions o = quick();
    o.lowPriority = true;
    ScanProgress last;
    onProgress = [&](const ScanProgress& p) {
        if (p.currentPath != "/")
            control->cancel();
        last = p;
    };
    const ScanSummary s = scan(o);
    EXPECT_EQ(s.status, ScanStatus::cancelled);
    EXPECT_EQ(last.phase, "Stopped");
    EXPECT_LT(s.filesFound, 300);
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_TRUE(s.errors.isEmpty());
    EXPECT_EQ(count("deleted=1"), 0);
}

TEST_F(ScanRunnerTest, lowCatalogDiskPausesUntilSpaceReturns)
{
    makeFile("a");
    std::atomic<int> checks{0};
    env.spaceRecheck = std::chrono::milliseconds(30);
    env.checkSpace = [&](const QString&) -> std::optional<DiskSpace::Low> {
        if (++checks <= 2)
            return DiskSpace::Low{1000000, 209715200};
        return std::nullopt;
    };
    QStringList phases;
    bool sawPaused = false;
    onProgress = [&](const ScanProgress& p) {
        phases << p.phase;
        sawPaused = sawPaused || p.pausedForSpace;
    };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_TRUE(sawPaused);
    EXPECT_TRUE(phases.contains("Paused: " + DiskSpace::Low{1000000, 209715200}.message()))
        << phases.join(" / ").toStdString();
    EXPECT_TRUE(phases.first().startsWith("Scanning"));
    EXPECT_EQ(phases.last(), "Finished");
    EXPECT_EQ(count("1"), 1);
}

TEST_F(ScanRunnerTest, cancelDuringTheSpaceWaitEndsCancelled)
{
    makeFile("a");
    env.spaceRecheck = std::chrono::milliseconds(30);
    env.checkSpace = [](const QString&) { return std::optional<DiskSpace::Low>(DiskSpace::Low{1, 2}); };
    ScanProgress last;
    onProgress = [&](const ScanProgress& p) {
        if (p.pausedForSpace)
            control->cancel();
        last = p;
    };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::cancelled);
    EXPECT_FALSE(last.pausedForSpace);
    EXPECT_EQ(count("1"), 0);
}

// A trigger makes the catalog refuse one name, so the batch holding it fails.
void poison(CatalogStore& store, const QString& name)
{
    store.writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON items WHEN NEW.name='%1' "
                             "BEGIN SELECT RAISE(ABORT, 'poisoned row'); END")
                  .arg(name));
        c.run(QStringLiteral("CREATE TRIGGER poison2 BEFORE UPDATE ON items WHEN NEW.name='%1' "
                             "BEGIN SELECT RAISE(ABORT, 'poisoned row'); END")
                  .arg(name));
    });
}

TEST_F(ScanRunnerTest, failedFinalWriteEndsFailedAndMarksNothingRemoved)
{
    makeFile("old");
    ASSERT_EQ(scan(quick()).newCount, 1);
    ASSERT_EQ(::unlink(native("old").constData()), 0);
    makeFile("bad");
    poison(*store, "bad");
    ScanProgress last;
    onProgress = [&](const ScanProgress& p) { last = p; };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::failed);
    ASSERT_EQ(s.errors.size(), 2);
    EXPECT_TRUE(s.errors[0].startsWith("Database write failed: SQLite error: ")) << s.errors[0].toStdString();
    EXPECT_TRUE(s.errors[1].startsWith("Scan failed: SQLite error: ")) << s.errors[1].toStdString();
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
    EXPECT_EQ(last.phase, "Stopped");
}

// A batch that fails while it commits beside the walk is reported by the
// walk's next flush: the scan ends failed, once, and marks nothing removed.
TEST_F(ScanRunnerTest, failedWriteBesideTheWalkEndsFailedAndMarksNothingRemoved)
{
    makeFile("gone");
    makeDir("sub");
    for (int i = 0; i < 200; ++i)
        makeFile(QString("sub/f%1").arg(i));
    batchSize = 10;
    ASSERT_EQ(scan(quick()).status, ScanStatus::completed);
    ASSERT_EQ(::unlink(native("gone").constData()), 0);
    // The root is listed first, so its new file is in the first batch, which
    // the walk hands off while it lists "sub".
    makeFile("bad");
    poison(*store, "bad");
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.status, ScanStatus::failed);
    // The walk stops at its next flush, the one that finds the first failed.
    EXPECT_EQ(runner->flushCount(), 2);
    ASSERT_EQ(s.errors.size(), 2) << s.errors.join('\n').toStdString();
    EXPECT_TRUE(s.errors[0].startsWith("Database write failed: SQLite error: ")) << s.errors[0].toStdString();
    EXPECT_TRUE(s.errors[1].startsWith("Scan failed: SQLite error: ")) << s.errors[1].toStdString();
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("deleted=1"), 0);
}

// The counts say what reached the catalog: a batch lost to a cancel during
// the free-space wait, or to a write that failed, counts as neither new nor
// changed.
TEST_F(ScanRunnerTest, newAndChangedCountOnlyWhatWasWritten)
{
    enum class Loss { cancelInSpaceWait, failedWrite };
    struct Case {
        const char* name;
        bool rescan; // the files are catalogued already and have all changed
        Loss loss;
    };
    const Case cases[] = {
        {"new files, cancelled while waiting for space", false, Loss::cancelInSpaceWait},
        {"changed files, cancelled while waiting for space", true, Loss::cancelInSpaceWait},
        {"new files, a batch write fails", false, Loss::failedWrite},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = QString("case%1").arg(n++);
        control = std::make_shared<ScanControl>();
        env.checkSpace = [](const QString&) { return std::optional<DiskSpace::Low>(); };
        onProgress = {};
        makeDir(dir);
        for (int i = 0; i < 4500; ++i)
            makeFile(QString("%1/f%2").arg(dir).arg(i));
        if (c.rescan) {
            ASSERT_EQ(scan(quick(), dir).newCount, 4500);
            for (int i = 0; i < 4500; ++i)
                setMtime(QString("%1/f%2").arg(dir).arg(i), 1000000.0);
        }

        int checks = 0;
        if (c.loss == Loss::cancelInSpaceWait) {
            // The third batch finds the catalog disk full; the user gives up.
            env.spaceRecheck = std::chrono::milliseconds(30);
            env.checkSpace = [&](const QString&) -> std::optional<DiskSpace::Low> {
                if (++checks == 3)
                    return DiskSpace::Low{1, 2};
                return std::nullopt;
            };
            onProgress = [&](const ScanProgress& p) {
                if (p.pausedForSpace)
                    control->cancel();
            };
        } else {
            poison(*store, QStringLiteral("f1234"));
        }
        const ScanSummary s = scan(quick(), dir);
        store->writer().sync([](SQLiteConnection& db) {
            db.run("DROP TRIGGER IF EXISTS poison");
            db.run("DROP TRIGGER IF EXISTS poison2");
        });

        EXPECT_NE(s.status, ScanStatus::completed);
        // The scanned folder's own row is written beside the batches and
        // not counted.
        const int64_t inserted = count("first_scan=? AND path<>?", {lastScanNo, dir});
        const int64_t rewritten = count("first_scan<>? AND last_scan=? AND is_dir=0", {lastScanNo, lastScanNo});
        EXPECT_LT(inserted + rewritten, 4500); // a batch was lost
        EXPECT_EQ(s.newCount, inserted);
        EXPECT_EQ(s.changedCount, rewritten);
    }
}

// Files removed while the scan runs: between the listing and the capture
// (the capture finds them gone), between the listing and the reading of
// their details, and a folder gone before it is listed. None is written as
// an empty file; stored rows are left to removal marking, and one problem
// line counts them all.
TEST_F(ScanRunnerTest, itemsThatVanishDuringTheScanAreNotWritten)
{
    class VanishingCapture : public CountingCapture {
    public:
        ExtractionResult extract(const QString& path, const QString& ext, ItemKind k, int64_t s,
                                 const ScanOptions& o, bool l, bool p, CaptureSignal only) const override
        {
            if (vanish.contains(QFileInfo(path).fileName()))
                ::unlink(QFile::encodeName(path).constData());
            return CountingCapture::extract(path, ext, k, s, o, l, p, only);
        }
        QStringList vanish;
    };
    auto vanishing = std::make_shared<VanishingCapture>();
    env.capture = vanishing;

    ScanOptions o; // standard: every file is captured
    o.hashMode = HashMode::none;
    for (const char* f : {"keep.txt", "changed.txt", "enriched.txt"})
        makeFile(f, "first");
    makeDir("dir");
    makeFile("dir/inner.txt", "inner");
    ASSERT_EQ(scan(o).newCount, 5);
    const auto before = rows();

    makeFile("changed.txt", "second version");
    makeFile("new-gone.txt", "new");
    makeFile("new-details-gone.txt", "new");
    vanishing->vanish = {"new-gone.txt", "changed.txt", "enriched.txt"};
    env.failEntryDetails = [](const QString& rel) { return rel == "new-details-gone.txt" ? ENOENT : 0; };
    env.failListing = [](const QString& rel) { return rel == "dir" ? ENOENT : 0; };
    o.hashMode = HashMode::partial; // the unchanged files now lack their hash: each is captured again
    const ScanSummary s = scan(o);

    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.errors, QStringList{"5 items vanished during the scan"});
    EXPECT_EQ(s.errorCount, 1);
    EXPECT_EQ(s.newCount, 0);
    EXPECT_EQ(s.changedCount, 0);
    EXPECT_EQ(s.removedCount, 3);
    EXPECT_EQ(count("path IN ('new-gone.txt','new-details-gone.txt')"), 0);
    const auto after = rows();
    for (const char* gone : {"changed.txt", "enriched.txt", "dir/inner.txt"}) {
        EXPECT_EQ(after[gone].section('|', 0, 0), before[gone].section('|', 0, 0)) << gone;
        EXPECT_EQ(after[gone].section('|', 1, 2), "1|" + before[gone].section('|', 2, 2)) << gone;
    }
    EXPECT_EQ(count("path='changed.txt' AND size=5"), 1);        // not rewritten
    EXPECT_EQ(count("path='enriched.txt' AND (sigs & 1)=0"), 1); // not enriched
    EXPECT_EQ(count("path='keep.txt' AND deleted=0 AND (sigs & 1)<>0"), 1);
    EXPECT_EQ(count("path='dir' AND deleted=0"), 1);
}

TEST_F(ScanRunnerTest, archiveMembersAreListedAndKeptWhenTheirReplacementFails)
{
    capture->members = {{"docs/a.txt", false, 3, std::nullopt},
                        {"docs/sub/b.txt", false, 4, std::nullopt},
                        {"c.txt", false, 5, std::nullopt}};
    makeFile("pack.zip", "zip1");
    ScanOptions o; // standard: archive listing on
    const ScanSummary first = scan(o);
    ASSERT_EQ(first.status, ScanStatus::completed) << first.errors.join("\n").toStdString();
    EXPECT_EQ(count("in_archive=1"), 5);
    EXPECT_EQ(count("path='pack.zip/docs' AND is_dir=1"), 1);
    EXPECT_EQ(count("path='pack.zip/docs/sub/b.txt' AND parent='pack.zip/docs/sub'"), 1);
    EXPECT_EQ(count("path='pack.zip' AND (sigs & 1024)<>0"), 1);
    const int64_t metaHits = store->writer().sync([](SQLiteConnection& c) {
        return c.scalarInt("SELECT count(*) FROM items_fts WHERE meta LIKE '%archive 5 entries%'");
    });
    EXPECT_EQ(metaHits, 1);

    // The archive changed; its new listing cannot be written.
    capture->members = {{"only.txt", false, 1, std::nullopt}};
    makeFile("pack.zip", "zip-two");
    poison(*store, "only.txt");
    const ScanSummary second = scan(o);
    EXPECT_EQ(second.status, ScanStatus::failed);
    EXPECT_EQ(count("in_archive=1"), 5); // the old members are still there
}

// An unchanged archive that only lacks a signal other than its listing is
// enriched without being listed again: its catalogued members are still
// there and must count as seen.
TEST_F(ScanRunnerTest, unchangedArchiveEnrichedForAnotherSignalKeepsItsMembers)
{
    capture->members = {{"docs/a.txt", false, 3, std::nullopt}, {"c.txt", false, 5, std::nullopt}};
    makeFile("pack.zip", "zip1");
    ScanOptions o; // standard: archive listing on
    o.hashMode = HashMode::none;
    ASSERT_EQ(scan(o).status, ScanStatus::completed);
    ASSERT_EQ(count("in_archive=1 AND deleted=0"), 3);

    o.hashMode = HashMode::partial; // now the archive also lacks its hash
    const ScanSummary s = scan(o);
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.newCount + s.changedCount, 0);
    EXPECT_EQ(s.removedCount, 0);
    EXPECT_EQ(count("in_archive=1 AND deleted=0 AND last_scan=?", {lastScanNo}), 3);
    EXPECT_EQ(count("path='pack.zip' AND (sigs & 1)<>0 AND (sigs & 1024)<>0"), 1);
}

TEST_F(ScanRunnerTest, packagesAreOneItemAndLinksAreNeverFollowed)
{
    makeDir("Tool.app");
    makeDir("Tool.app/Contents");
    makeFile("Tool.app/Contents/bin", QByteArray(10, 'b'));
    makeFile("Tool.app/Contents/res", QByteArray(20, 'r'));
    ASSERT_EQ(::symlink("bin", native("Tool.app/Contents/link").constData()), 0);
    ScanOptions o = quick();
    scan(o);
    EXPECT_EQ(count("path='Tool.app' AND is_dir=0 AND size=30 AND kind='application'"), 1);
    EXPECT_EQ(count("path LIKE 'Tool.app/%'"), 0);
    o.skipPackageInternals = false;
    scan(o);
    EXPECT_EQ(count("path='Tool.app' AND is_dir=1"), 1);
    EXPECT_EQ(count("path LIKE 'Tool.app/%' AND deleted=0"), 4);
}

TEST_F(ScanRunnerTest, moreThanFiveHundredProblemsAreCountedButNotAllKept)
{
    for (int i = 0; i < 510; ++i)
        makeDir(QString("d%1").arg(i));
    env.failListing = [](const QString& rel) { return rel.isEmpty() ? 0 : EACCES; };
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.errorCount, 510);
    EXPECT_EQ(s.errors.size(), 500);
}

TEST_F(ScanRunnerTest, capturesRunSixAtMostAndRecordsKeepQueueOrder)
{
    class SlowCapture : public CountingCapture {
    public:
        ExtractionResult extract(const QString& path, const QString& ext, ItemKind k, int64_t s,
                                 const ScanOptions& o, bool l, bool p, CaptureSignal only) const override
        {
            const int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
            ExtractionResult r = CountingCapture::extract(path, ext, k, s, o, l, p, only);
            r.hash = QStringLiteral("p256:") + QFileInfo(path).fileName();
            return r;
        }
        mutable std::atomic<int> running{0};
        mutable std::atomic<int> peak{0};
    };
    auto slow = std::make_shared<SlowCapture>();
    env.capture = slow;
    for (int i = 0; i < 20; ++i)
        makeFile(QString("f%1.txt").arg(i), "text");
    ScanOptions o;
    o.apply(ScanProfile::standard);
    const ScanSummary s = scan(o);
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(slow->calls, 20);
    // Six at most, whatever the number of cores.
    EXPECT_EQ(slow->peak, std::min(6, std::max(1, int(std::thread::hardware_concurrency()))));
    EXPECT_EQ(count("hash='p256:' || name"), 20);

    // A rescan of the unchanged files captures nothing.
    scan(o);
    EXPECT_EQ(runner->captureCount(), 0);
    EXPECT_EQ(slow->calls, 20);
}

// A slow file holds up only its own batch's write: the captures of the
// batches after it go on meanwhile, and every record is still written.
TEST_F(ScanRunnerTest, capturesOfLaterBatchesRunWhileOneFileIsSlow)
{
    if (BatchFlusher::captureWorkers(false) < 2)
        GTEST_SKIP() << "needs two capture threads";
    class OneSlowFile : public CountingCapture {
    public:
        ExtractionResult extract(const QString& path, const QString& ext, ItemKind k, int64_t s,
                                 const ScanOptions& o, bool l, bool p, CaptureSignal only) const override
        {
            const int64_t n = ++started;
            if (n == 1) {
                // The first file of the first batch waits for a file of a
                // later batch to be taken up.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (started <= batch && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                laterStarted = started > batch;
            }
            return CountingCapture::extract(path, ext, k, s, o, l, p, only);
        }
        int64_t batch = 0;
        mutable std::atomic<int64_t> started{0};
        mutable std::atomic<bool> laterStarted{false};
    };
    auto slow = std::make_shared<OneSlowFile>();
    batchSize = 8;
    slow->batch = batchSize;
    env.capture = slow;
    for (int i = 0; i < 40; ++i)
        makeFile(QString("f%1.txt").arg(i), "text");
    ScanOptions o;
    o.apply(ScanProfile::standard);
    const ScanSummary s = scan(o);
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_TRUE(slow->laterStarted);
    EXPECT_EQ(s.newCount, 40);
    EXPECT_EQ(count("is_dir=0 AND sigs<>0"), 40);
}

} // namespace
} // namespace qm::test
