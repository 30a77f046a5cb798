// A catalog that is damaged, in a folder this user may only read, or on a
// full disk, met through the commands as a user runs them: reads answer and
// leave every file as it was, writes say why they cannot, and a damaged
// catalog is named with the backup that replaces it and the line to run.
#include "LoopMount.h"
#include "RunCommand.h"
#include "SQLiteConnection.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {
namespace {

constexpr uid_t kNobody = 65534;

QByteArray checksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// The checksums of the catalog folder's files, by name (folders left out).
QMap<QString, QByteArray> checksums(const QString& folder)
{
    QMap<QString, QByteArray> sums;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        sums.insert(name, checksum(QDir(folder).filePath(name)));
    return sums;
}

// Makes every folder and file under `path` readable (and the folders
// enterable) by everyone, so that an unprivileged user can run the program
// from a home folder made by root.
void openToEveryone(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QFileInfo& e : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (e.isDir() && !e.isSymLink())
            openToEveryone(e.filePath());
        else
            ::chmod(QFile::encodeName(e.filePath()).constData(), 0644);
    }
}

class DamagedCatalogTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args, bool unprivileged = false)
    {
        const QStringList all = QStringList{"-catalogLocation", catalog, "-minFreeSpaceMB", "1"} + args;
        // As root every permission is granted: the reader runs as nobody.
        return unprivileged ? runQuillmarshAs(kNobody, home.path(), all) : runQuillmarsh(home.path(), all);
    }

    void scanTree()
    {
        writeFile(tree.file("alpha.txt"), QByteArray("a"));
        writeFile(tree.file("beta/gamma.txt"), QByteArray("g"));
        const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
        // The catalog folder as the scan's search index renewer leaves it.
        ASSERT_TRUE(waitForSearchIndex(catalog));
    }

    QString backUp()
    {
        const CommandResult backup = quillmarsh({"backup"});
        EXPECT_EQ(backup.code, 0) << backup.err.toStdString();
        return backup.out.trimmed();
    }

    // The reads a user makes, each answering from the catalog.
    void expectReadsAnswer(bool unprivileged)
    {
        const CommandResult info = quillmarsh({"info"}, unprivileged);
        EXPECT_EQ(info.code, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.contains("Items: ")) << info.out.toStdString();
        const CommandResult search = quillmarsh({"search", "gamma"}, unprivileged);
        EXPECT_EQ(search.code, 0) << search.err.toStdString();
        EXPECT_TRUE(search.out.contains("gamma.txt")) << search.out.toStdString() << search.err.toStdString();
        const CommandResult drives = quillmarsh({"list-drives"}, unprivileged);
        EXPECT_EQ(drives.code, 0) << drives.err.toStdString();
        const CommandResult exported = quillmarsh({"export", exportFile, "--format", "csv"}, unprivileged);
        EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
        EXPECT_TRUE(QFileInfo(exportFile).size() > 0);
    }

    TempDir home, tree, out;
    QString catalog = home.file("Catalog");
    QString exportFile = out.file("export.csv");
};

TEST_F(DamagedCatalogTest, ReadingACurrentCatalogLeavesItsFileAsItWas)
{
    scanTree();
    const QByteArray before = checksum(catalog + "/catalog.sqlite");
    expectReadsAnswer(false);
    EXPECT_EQ(checksum(catalog + "/catalog.sqlite"), before);
    EXPECT_FALSE(QFileInfo::exists(catalog + "/catalog.sqlite-wal"));
}

TEST_F(DamagedCatalogTest, ACatalogFolderThisUserMayOnlyReadAnswersReadsAndRefusesWrites)
{
    scanTree();
    openToEveryone(home.path());
    openToEveryone(out.path());
    ::chmod(QFile::encodeName(out.path()).constData(), 0777);
    ASSERT_EQ(::chmod(QFile::encodeName(catalog).constData(), 0555), 0);
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(10);
            ::_exit(::access(QFile::encodeName(catalog).constData(), R_OK | X_OK) == 0 ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WEXITSTATUS(status) != 0)
            GTEST_SKIP() << "an unprivileged user cannot reach " << qPrintable(catalog);
    }
    const auto before = checksums(catalog);

    expectReadsAnswer(true);
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"}, true);
    EXPECT_EQ(scan.code, 1);
    EXPECT_TRUE(scan.err.contains("The catalog folder " + catalog + " is read-only")) << scan.err.toStdString();
    const CommandResult backup = quillmarsh({"backup"}, true);
    EXPECT_EQ(backup.code, 1);
    EXPECT_TRUE(backup.err.contains("is read-only")) << backup.err.toStdString();

    ::chmod(QFile::encodeName(catalog).constData(), 0755);
    EXPECT_EQ(checksums(catalog), before);
}

TEST_F(DamagedCatalogTest, ACatalogOnAFullDiskAnswersReadsAndRefusesWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    catalog = out.file("disk/Catalog");
    QDir().mkpath(out.file("disk"));
    if (::mount("tmpfs", QFile::encodeName(out.file("disk")).constData(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{out.file("disk")};
    exportFile = home.file("export.csv");

    scanTree();
    // Fill the disk to its last byte.
    {
        QFile filler(out.file("disk/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size()) {
        }
        QByteArray byte(1, 'x');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    const auto before = checksums(catalog);

    expectReadsAnswer(false);
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    EXPECT_EQ(scan.code, 1);
    EXPECT_TRUE(scan.err.contains("is full")) << scan.err.toStdString();
    EXPECT_EQ(checksums(catalog), before);
}

// Cuts the catalog file to half its length, as a disk that failed mid-write does.
void truncateToHalf(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
}

TEST_F(DamagedCatalogTest, ACatalogThatNoLongerOpensIsNamedAndRestoredFromItsBackup)
{
    scanTree();
    const QString backup = backUp();
    ASSERT_TRUE(backup.startsWith(catalog + "/Backups/Quillmarsh-Backup-")) << backup.toStdString();
    truncateToHalf(catalog + "/catalog.sqlite");

    // Every command says what is wrong and how to put it right.
    for (const QStringList& args : {QStringList{"info"}, QStringList{"search", "alpha"}, QStringList{"list-drives"},
                                    QStringList{"scan", tree.path()}}) {
        const CommandResult r = quillmarsh(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("The catalog " + catalog + "/catalog.sqlite is damaged"))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("The newest backup is " + backup)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("run: quillmarsh -catalogLocation " + catalog + " restore " + backup))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("PRAGMA")) << r.err.toStdString();
    }

    const CommandResult restore = quillmarsh({"restore", backup, "--yes"});
    ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
    const CommandResult search = quillmarsh({"search", "gamma"});
    ASSERT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("gamma.txt")) << search.out.toStdString();
    // The damaged file is kept aside, not deleted.
    const QStringList pre = QDir(catalog + "/Backups").entryList({"Quillmarsh-PreRestore-*"}, QDir::Dirs);
    ASSERT_EQ(pre.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(catalog + "/Backups/" + pre[0] + "/catalog.sqlite"));
}

// Marks the items table's first page as holding fragmented bytes it does
// not hold: every read still works, SQLite's check reports the page.
void damageItemsPage(const QString& path)
{
    int64_t root = 0;
    int64_t pageSize = 0;
    {
        // Read-write, so that closing it removes the log as a clean end does.
        SQLiteConnection db(path);
        root = db.scalarInt("SELECT rootpage FROM sqlite_master WHERE name='items'");
        pageSize = db.scalarInt("PRAGMA page_size");
    }
    ASSERT_GT(root, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    char header[8];
    ASSERT_EQ(f.read(header, 8), 8);
    ASSERT_EQ(header[0], 0x0d) << "the items table outgrew one page";
    header[7] = char(header[7] + 42);
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    ASSERT_EQ(f.write(header, 8), 8);
}

// A process that opened the catalog and ended without closing it, as a
// killed one does: its log stays beside the file.
void endWithoutClosing(const QString& path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A writer killed after its last commit: its frames are in the log.
        auto* db = new SQLiteConnection(path);
        db->exec("CREATE TABLE IF NOT EXISTS killed_writer(x)");
        db->exec("INSERT INTO killed_writer VALUES (1)");
        ::_exit(db->scalarInt("SELECT count(*) FROM sqlite_master") > 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
}

TEST_F(DamagedCatalogTest, ADamagedPageIsFoundAfterAnUncleanEndAndBeforeABackup)
{
    scanTree();
    const QString backup = backUp();
    damageItemsPage(catalog + "/catalog.sqlite");
    // Backups are named to the second.
    QThread::msleep(1100);

    // Before a backup: said in words, with the backup that replaces it.
    const CommandResult refused = quillmarsh({"backup"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("No backup was made. The catalog " + catalog + "/catalog.sqlite is damaged"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("The newest backup is " + backup)) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("VACUUM")) << refused.err.toStdString();
    EXPECT_EQ(QDir(catalog + "/Backups").entryList({"Quillmarsh-Backup-*"}, QDir::Dirs).size(), 1);

    // After an unclean end: every command says so, and keeps saying so.
    // (The first opening carries the killed writer's committed frames into
    // the file, as any opening after such an end does; nothing after it
    // changes the file.)
    endWithoutClosing(catalog + "/catalog.sqlite");
    QByteArray afterFirst;
    for (int run = 0; run < 2; ++run) {
        const CommandResult info = quillmarsh({"info"});
        EXPECT_EQ(info.code, 1) << info.out.toStdString();
        EXPECT_TRUE(info.err.contains("The catalog " + catalog + "/catalog.sqlite is damaged")) << info.err.toStdString();
        EXPECT_TRUE(info.err.contains("restore " + backup)) << info.err.toStdString();
        if (run == 0)
            afterFirst = checksum(catalog + "/catalog.sqlite");
    }
    EXPECT_EQ(checksum(catalog + "/catalog.sqlite"), afterFirst);

    // A reader that could not remove the log leaves it empty: that is no
    // unclean end, and the catalog opens without the whole-file check.
    // (This one is damaged only where the check looks, so opening it tells.)
    const QString log = catalog + "/catalog.sqlite-wal";
    ASSERT_TRUE(QFile::resize(log, 0));
    const CommandResult afterReader = quillmarsh({"info"});
    EXPECT_EQ(afterReader.code, 0) << afterReader.err.toStdString();
}

// The log of a catalog the search index renewer has open (it holds its lock
// all that time) is in use, not left by an unclean end: a command opening the
// catalog to write then does not check the whole file (a damaged page shows
// it); after the same unclean end with nobody holding the lock, it does.
TEST_F(DamagedCatalogTest, ALogInUseByTheSearchIndexRenewerIsNoUncleanEnd)
{
    scanTree();
    damageItemsPage(catalog + "/catalog.sqlite");
    endWithoutClosing(catalog + "/catalog.sqlite");
    const int lock = ::open(QFile::encodeName(catalog + "/catalog.search-index.lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const CommandResult beside = quillmarsh({"info"});
    EXPECT_EQ(beside.code, 0) << beside.err.toStdString();
    ::close(lock);

    endWithoutClosing(catalog + "/catalog.sqlite");
    const CommandResult after = quillmarsh({"info"});
    EXPECT_EQ(after.code, 1) << after.out.toStdString();
    EXPECT_TRUE(after.err.contains("The catalog " + catalog + "/catalog.sqlite is damaged")) << after.err.toStdString();
}

TEST_F(DamagedCatalogTest, WhatIsWrongIsSaidInWordsWithTheFileNamed)
{
    scanTree();
    writeFile(out.file("notes.txt"), QByteArray("not a database at all\n"));
    QDir().mkpath(out.file("cut"));
    ASSERT_TRUE(QFile::copy(catalog + "/catalog.sqlite", out.file("cut/catalog.sqlite")));
    truncateToHalf(out.file("cut/catalog.sqlite"));

    struct Case {
        const char* name;
        QStringList args;
        QString said;
    };
    const Case restores[] = {
        {"a cut-short backup", {"restore", out.file("cut/catalog.sqlite"), "--yes"},
         out.file("cut/catalog.sqlite") + " is damaged: it is cut short or corrupt, so it cannot be restored."},
        {"a text file", {"restore", out.file("notes.txt"), "--yes"},
         out.file("notes.txt") + " is not a Quillmarsh catalog: it is not a database file."},
    };
    for (const Case& c : restores) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(r.err.contains(c.said)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("PRAGMA")) << c.name << ": " << r.err.toStdString();
    }

    // A registry store that is no database.
    QFile::rename(catalog + "/Catalog.store", out.file("Catalog.store"));
    writeFile(catalog + "/Catalog.store", QByteArray("junk junk junk junk junk junk junk junk junk junk junk junk\n"));
    const CommandResult registry = quillmarsh({"info"});
    EXPECT_EQ(registry.code, 1);
    EXPECT_TRUE(registry.err.contains("The registry store " + catalog + "/Catalog.store is damaged (file is not a database)"))
        << registry.err.toStdString();
    QFile::remove(catalog + "/Catalog.store");
    QFile::rename(out.file("Catalog.store"), catalog + "/Catalog.store");

    // A folder where the catalog file belongs.
    QFile::rename(catalog + "/catalog.sqlite", out.file("catalog.sqlite"));
    QDir().mkpath(catalog + "/catalog.sqlite");
    const CommandResult folder = quillmarsh({"info"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_TRUE(folder.err.contains(catalog + "/catalog.sqlite is a folder, not a catalog file.")) << folder.err.toStdString();
}

TEST_F(DamagedCatalogTest, AMistypedCatalogLocationIsRefusedAndNothingIsMade)
{
    const QString deep = out.file("nonexistent/readonly/x");
    struct Case {
        QString location;
        QStringList args;
        QString said;
    };
    const Case cases[] = {
        {deep, {"info"}, "the catalog location " + deep + " does not exist, nor does the folder " + out.file("nonexistent/readonly") + " that would hold it"},
        {deep, {"scan", tree.path()}, "does not exist, nor does the folder"},
        {deep, {"--headless"}, "does not exist, nor does the folder"},
        {"relative/Catalog", {"info"}, "the catalog location \"relative/Catalog\" is not a full path"},
    };
    for (const Case& c : cases) {
        const CommandResult r = runQuillmarsh(home.path(), QStringList{"-catalogLocation", c.location} + c.args,
                                              QProcessEnvironment());
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out.file("nonexistent")));
    // A missing last folder is a new catalog, as on a first start.
    const CommandResult first = runQuillmarsh(home.path(), {"-catalogLocation", out.file("New"), "info"});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo(out.file("New/catalog.sqlite")).isFile());
}

} // namespace
} // namespace qm::test
