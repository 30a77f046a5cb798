/*
 * Runs CopyJob on real files in a temporary folder and compares what lands in the destination,
 * byte for byte or as a sorted listing, with the job's counters and error lines. Most tests write
 * sources, call the run helper, which blocks until the job's future finishes, and then look at the
 * job and the tree. The static steps, choosing a free name and copying one item, are also tested
 * alone, because a normal run picks a free name first and so cannot reach a collision. One test
 * mounts a tiny file system to make a copy fail half-way.
 */
#include "CopyJob.h"

#include "FileNames.h"
#include "SystemLock.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {
namespace {

// Member order matters: source and destination are built from dir, so dir comes first, and job
// comes last so that it is destroyed before the folder it works in is.
struct CopyJobTest : ::testing::Test {
    TempDir dir;
    QString source = dir.file("source");
    QString destination = dir.file("destination");
    CopyJob job;

    CopyJobTest()
    {
        QDir().mkpath(source);
        QDir().mkpath(destination);
    }

    QString src(const QString& rel) const { return source + '/' + rel; }

    // An empty target means the usual destination. The ASSERT leaves only this helper when the
    // wait runs out; the calling test carries on with its own checks.
    void run(const QList<CopyJob::Item>& items, const QString& to = {})
    {
        QFuture<void> f = job.run(items, to.isEmpty() ? destination : to);
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }, 10000));
    }

    // Every entry below a folder, relative and sorted.
    static QStringList tree(const QString& folder)
    {
        // Hidden and System are needed to see dot files and links that point nowhere. Links are
        // not followed, so a link to a folder is one entry with nothing below it.
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // A file that cannot be opened reads as empty, so callers compare with contents that are not
    // empty.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(CopyJobTest, anEmptyRunEndsAtOnce)
{
    int finished = 0;
    QObject::connect(&job, &CopyJob::finishedChanged, [&] { ++finished; });
    QFuture<void> f = job.run({}, destination);
    // Checked without waiting: with nothing to copy, the future must already be finished when run
    // returns.
    EXPECT_TRUE(f.isFinished());
    EXPECT_EQ(job.total(), 0);
    EXPECT_EQ(job.done(), 0);
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(job.isRunning());
    EXPECT_EQ(finished, 1);
    // The wanted list's Dismiss.
    job.setFinished(false);
    EXPECT_FALSE(job.finished());
}

TEST_F(CopyJobTest, takenNamesGetTheNextFreeNumber)
{
    writeFile(src("a/IMG_0001.JPG"), QByteArray("first"));
    writeFile(src("b/IMG_0001.JPG"), QByteArray("second"));
    writeFile(src("Photos/x.jpg"), QByteArray("x"));
    writeFile(src("notes"), QByteArray("n"));
    QDir().mkpath(destination + "/Photos");
    writeFile(destination + "/notes", QByteArray("already here"));

    // Names are settled item by item, so the second IMG_0001.JPG sees the first one's copy and
    // becomes "IMG_0001 2.JPG". The folder Photos is numbered as well, not merged into the empty
    // one already there.
    run({{src("a/IMG_0001.JPG"), "IMG_0001.JPG"},
         {src("b/IMG_0001.JPG"), "IMG_0001.JPG"},
         {src("Photos"), "Photos"},
         {src("notes"), "notes"}});

    EXPECT_EQ(job.errors(), QStringList{});
    // The sort goes by character code: a space comes before a dot, and capitals before small
    // letters.
    EXPECT_EQ(tree(destination),
              (QStringList{"IMG_0001 2.JPG", "IMG_0001.JPG", "Photos", "Photos 2", "Photos 2/x.jpg", "notes",
                           "notes 2"}));
    EXPECT_EQ(read(destination + "/IMG_0001.JPG"), "first");
    EXPECT_EQ(read(destination + "/IMG_0001 2.JPG"), "second");
    EXPECT_EQ(read(destination + "/notes"), "already here");
    EXPECT_EQ(read(destination + "/notes 2"), "n");
}

TEST_F(CopyJobTest, uniqueTargetNumbersTheBaseNameAndKeepsTheExtension)
{
    writeFile(destination + "/report.pdf", QByteArray("r"));
    writeFile(destination + "/report 2.pdf", QByteArray("r"));
    writeFile(destination + "/archive.tar.gz", QByteArray("a"));
    writeFile(destination + "/.profile", QByteArray("p"));
    ASSERT_EQ(::symlink("nowhere", FileNames::toNative(destination + "/dangling").constData()), 0);
    // Only the last dot starts an extension, hence "archive.tar 2.gz", and a leading dot starts
    // none, hence ".profile 2". With "report 2.pdf" taken as well, the count goes on to 3. The
    // dangling link still occupies its name, though a check that follows links would call it free.
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"new.txt", "new.txt"},         {"report.pdf", "report 3.pdf"}, {"archive.tar.gz", "archive.tar 2.gz"},
        {".profile", ".profile 2"},     {"dangling", "dangling 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyJob::uniqueTarget(destination + '/' + c.name), destination + '/' + c.target) << c.name;
}

TEST_F(CopyJobTest, aFailedItemIsOneErrorLineAndTheRunGoesOn)
{
    writeFile(src("one.txt"), QByteArray("1"));
    writeFile(src("three.txt"), QByteArray("3"));
    int done = 0;
    QObject::connect(&job, &CopyJob::doneChanged, [&] { ++done; });
    run({{src("one.txt"), "one.txt"}, {src("two.txt"), "two.txt"}, {src("three.txt"), "three.txt"}});

    // The line is the item's name and the system's error text. The failed item still counts as
    // done, so done reaches total and a progress display can complete.
    EXPECT_EQ(job.errors(), QStringList{"two.txt: No such file or directory"});
    EXPECT_EQ(job.total(), 3);
    EXPECT_EQ(job.done(), 3);
    EXPECT_EQ(done, 3);
    // The last name stays in place after the run ends.
    EXPECT_EQ(job.current(), "three.txt");
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(job.isRunning());
    EXPECT_EQ(tree(destination), (QStringList{"one.txt", "three.txt"}));
}

TEST_F(CopyJobTest, namesThatLeaveTheDestinationAreRefused)
{
    writeFile(src("f.txt"), QByteArray("f"));
    // Joined from parts because a literal would end at the NUL. Passed on as a C string, this name
    // would be cut to "a" and would create a file nobody asked for.
    const QString nul = QString("a") + QChar(0) + "b";
    run({{src("f.txt"), ".."}, {src("f.txt"), "a/b"}, {src("f.txt"), ""}, {src("f.txt"), "."},
         {src("f.txt"), "/etc/x"}, {src("f.txt"), nul}, {src("f.txt"), "fine.txt"}});

    // Six of the seven names are refused and the valid one at the end is still copied. The lines
    // begin with the source's name, as the wanted name may be empty or unprintable.
    EXPECT_EQ(job.errors().size(), 6);
    for (const QString& line : job.errors())
        EXPECT_TRUE(line.startsWith("f.txt: ")) << line.toStdString();
    EXPECT_EQ(job.done(), 7);
    EXPECT_EQ(tree(destination), QStringList{"fine.txt"});
    // Nothing next to the destination or above it either.
    EXPECT_EQ(tree(dir.path()), (QStringList{"destination", "destination/fine.txt", "source", "source/f.txt"}));
}

TEST_F(CopyJobTest, symbolicLinksAreCopiedAsLinks)
{
    writeFile(src("data/real.txt"), QByteArray("real"));
    ASSERT_EQ(::symlink("real.txt", FileNames::toNative(src("data/link.txt")).constData()), 0);
    ASSERT_EQ(::symlink("/etc", FileNames::toNative(src("etc")).constData()), 0);
    run({{src("data"), "data"}, {src("etc"), "etc"}});

    EXPECT_EQ(job.errors(), QStringList{});
    // The link holds the relative text "real.txt", so the copy resolves to the real.txt beside it
    // in the destination. A link rewritten to an absolute path would still point into the source.
    EXPECT_EQ(QFileInfo(destination + "/data/link.txt").symLinkTarget(), destination + "/data/real.txt");
    EXPECT_TRUE(QFileInfo(destination + "/data/link.txt").isSymLink());
    EXPECT_TRUE(QFileInfo(destination + "/etc").isSymLink());
    // Had the link to /etc been followed, its contents would be listed here under "etc".
    EXPECT_EQ(tree(destination), (QStringList{"data", "data/link.txt", "data/real.txt", "etc"}));
}

TEST_F(CopyJobTest, aNameTakenMeanwhileIsAnErrorNeverAnOverwrite)
{
    writeFile(src("f.txt"), QByteArray("new"));
    writeFile(src("dir/g.txt"), QByteArray("g"));
    writeFile(destination + "/f.txt", QByteArray("theirs"));
    QDir().mkpath(destination + "/dir");
    // As if someone took the names between the choice and the copy.
    EXPECT_EQ(CopyJob::copyItem(src("f.txt"), destination + "/f.txt"), "f.txt: File exists");
    // An existing folder is refused even when empty; g.txt must not be merged into it.
    EXPECT_EQ(CopyJob::copyItem(src("dir"), destination + "/dir"), "dir: File exists");
    EXPECT_EQ(read(destination + "/f.txt"), "theirs");
    EXPECT_EQ(tree(destination), (QStringList{"dir", "f.txt"}));
}

TEST_F(CopyJobTest, aRunStartedDuringAnotherWaitsForIt)
{
    writeFile(src("a.txt"), QByteArray("a"));
    writeFile(src("b.txt"), QByteArray("b"));
    // The missing item gives the first run an error, so the empty list at the end shows that the
    // second run cleared it.
    QFuture<void> first = job.run({{src("a.txt"), "a.txt"}, {src("missing"), "missing"}}, destination);
    QFuture<void> second = job.run({{src("b.txt"), "b.txt"}}, destination);
    EXPECT_FALSE(first.isFinished());
    // Still the first run's total: the waiting run must not touch the counters before its turn.
    EXPECT_EQ(job.total(), 2);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(job.total(), 1);
    EXPECT_EQ(job.done(), 1);
    EXPECT_EQ(job.errors(), QStringList{}); // the second run starts afresh
    EXPECT_EQ(tree(destination), (QStringList{"a.txt", "b.txt"}));
}

// A copy that runs out of space part-way leaves nothing behind, while what
// was in the destination before stays.
TEST_F(CopyJobTest, aCopyFailingOnAFullDiskLeavesNoPartialTarget)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SystemLock lock("loop"); // the mount table is shared with the volume tests
    const QString small = dir.file("small");
    QDir().mkpath(small);
    if (::mount("tmpfs", FileNames::toNative(small).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    writeFile(small + "/kept.txt", QByteArray("kept"));
    // 1 MiB cannot fit in 256 KiB, so both items fail while writing. The small a.txt does fit,
    // which means the failed folder has to be removed with whatever was already copied into it.
    writeFile(src("big.bin"), qsizetype(1024 * 1024));
    writeFile(src("folder/a.txt"), QByteArray("a"));
    writeFile(src("folder/big.bin"), qsizetype(1024 * 1024));

    run({{src("big.bin"), "big.bin"}, {src("folder"), "folder"}}, small);
    // Listed before the unmount, which would uncover the empty folder underneath. A failed wait
    // inside run does not skip the unmount either, since its ASSERT returns from the helper alone.
    const QStringList left = tree(small);
    ::umount2(FileNames::toNative(small).constData(), MNT_DETACH);

    EXPECT_EQ(job.errors(), (QStringList{"big.bin: No space left on device", "folder: No space left on device"}));
    EXPECT_EQ(left, QStringList{"kept.txt"});
}

} // namespace
} // namespace qm::test
