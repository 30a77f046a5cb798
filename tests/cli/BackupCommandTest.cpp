// quillmarsh backup and restore, run as the user runs them: a compressed
// backup of a scanned tree, a later scan, a restore, and a search that sees
// only what the backup held; and what either command refuses.
#include "RunCommand.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace qm::test {
namespace {

class BackupCommandTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args)
    {
        return runQuillmarsh(home.path(), QStringList{"-catalogLocation", catalog, "-minFreeSpaceMB", "1"} + args);
    }
    QStringList entries(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    TempDir home, tree;
    QString catalog = home.file("Catalog");
};

TEST_F(BackupCommandTest, ARestoredBackupBringsBackOnlyTheRowsItHeld)
{
    writeFile(tree.file("alpha.txt"), QByteArray("a"));
    writeFile(tree.file("beta.txt"), QByteArray("b"));
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const QString compressed = R"({"enabled":true,"frequency":"weekly","destinationPath":"","keep":5,)"
                               R"("compress":true,"includeThumbnails":false})";
    const CommandResult backup = quillmarsh({"-backupSettings", compressed, "backup"});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    const QString folder = backup.out.trimmed();
    EXPECT_TRUE(folder.startsWith(catalog + "/Backups/Quillmarsh-Backup-")) << folder.toStdString();
    EXPECT_EQ(entries(folder), QStringList({"Catalog.store.lzfse", "catalog.sqlite.lzfse"}));

    writeFile(tree.file("gamma.txt"), QByteArray("g"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    ASSERT_TRUE(quillmarsh({"search", "gamma"}).out.contains("gamma.txt"));

    const CommandResult restore = quillmarsh({"restore", folder, "--yes"});
    ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
    EXPECT_EQ(restore.out.trimmed(), "Staged " + folder + ". It is applied the next time Quillmarsh opens the catalog.");
    EXPECT_TRUE(QFileInfo::exists(catalog + "/pending-restore.json"));

    // The next command to open the catalog puts the backup in place.
    const CommandResult gamma = quillmarsh({"search", "gamma"});
    ASSERT_EQ(gamma.code, 0) << gamma.err.toStdString();
    EXPECT_FALSE(gamma.out.contains("gamma.txt")) << gamma.out.toStdString();
    const CommandResult alpha = quillmarsh({"search", "alpha"});
    EXPECT_TRUE(alpha.out.contains("alpha.txt")) << alpha.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(catalog + "/pending-restore.json"));
    EXPECT_FALSE(QFileInfo::exists(catalog + "/RestoreStaging"));

    const QStringList pre = QDir(catalog + "/Backups").entryList({"Quillmarsh-PreRestore-*"}, QDir::Dirs);
    ASSERT_EQ(pre.size(), 1);
    const QStringList replaced = entries(catalog + "/Backups/" + pre[0]);
    EXPECT_TRUE(replaced.contains("catalog.sqlite")) << replaced.join(' ').toStdString();
    EXPECT_TRUE(replaced.contains("Catalog.store")) << replaced.join(' ').toStdString();
    // The device registered by the first scan is still known: the restored
    // registry came from the backup, not an empty one.
    const CommandResult rescan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    EXPECT_TRUE(rescan.out.contains("Device: ")) << rescan.out.toStdString();
}

// A termination request (or Ctrl+C) while the backup is written stops it:
// the backup there was stays whole, nothing of the stopped one is left, and
// the command says it stopped instead of naming a folder.
TEST_F(BackupCommandTest, ATerminationRequestStopsTheBackupBeingWritten)
{
    writeFile(tree.file("alpha.txt"), QByteArray("a"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    const CommandResult first = quillmarsh({"backup"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QString kept = first.out.trimmed();
    // Rows enough that checking and copying the catalog takes a good part
    // of a second.
    {
        SQLiteConnection db(catalog + "/catalog.sqlite");
        db.exec("INSERT INTO items(device_id,volume_id,parent,path,name,size,first_seen,last_seen) "
                "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<150000) "
                "SELECT 'd','v','',printf('folder/%0100d',x),printf('%d',x),x,1,1 FROM r");
    }
    const QString backups = catalog + "/Backups";
    const auto all = [&] { return QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    auto p = startQuillmarsh(home.path(), {"-catalogLocation", catalog, "-minFreeSpaceMB", "1", "backup"});
    // Its temporary folder is made just before the catalog is checked.
    QDeadlineTimer deadline(30000);
    while (all().size() < 2 && p->state() == QProcess::Running && !deadline.hasExpired())
        QThread::usleep(500);
    ASSERT_EQ(all().size(), 2) << all().join(' ').toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    const CommandResult r = finish(*p);
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_EQ(r.out, "Stopped; no backup was made.\n");
    EXPECT_EQ(all(), QStringList{QFileInfo(kept).fileName()});
    SQLiteConnection copy(kept + "/catalog.sqlite", true);
    EXPECT_EQ(copy.scalarInt("SELECT count(*) FROM items WHERE device_id='d'"), 0);
    EXPECT_EQ(copy.scalarInt("SELECT count(*) FROM items WHERE name='alpha.txt'"), 1);
}

// A chosen folder that is not there yet is made with its parents; two
// backups in a row (in one second) are both made and no error is recorded.
TEST_F(BackupCommandTest, AMissingFolderIsMadeAndBackupsInARowAreAllKept)
{
    writeFile(tree.file("alpha.txt"), QByteArray("a"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    const QString chosen = home.file("not yet/made/Backups");
    const QString settings = R"({"enabled":true,"frequency":"weekly","destinationPath":")" + chosen
                             + R"(","keep":5,"compress":false,"includeThumbnails":false})";
    QStringList folders;
    for (int i = 0; i < 3; ++i) {
        const CommandResult r = quillmarsh({"-backupSettings", settings, "backup"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        folders << r.out.trimmed();
    }
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), 3) << folders.join(' ').toStdString();
    for (const QString& folder : folders) {
        EXPECT_TRUE(folder.startsWith(chosen + "/Quillmarsh-Backup-")) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder + "/catalog.sqlite").isFile()) << folder.toStdString();
    }
    // The stored outcome of the last backup holds no error.
    QFile conf(home.file(".config/Quillmarsh/Quillmarsh.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray stored = conf.readAll();
    EXPECT_TRUE(stored.contains("backupStatus")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("lastError")) << stored.toStdString();
}

TEST_F(BackupCommandTest, RefusalsAndUsageErrors)
{
    writeFile(tree.file("alpha.txt"), QByteArray("a"));
    writeFile(home.file("empty/readme.txt"), QByteArray("r"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    // A folder on a removable drive that is not plugged in: its mount point is not there.
    const QString gone = QStringLiteral("/media/quillmarsh-test-%1/Drive/Backups").arg(QCoreApplication::applicationPid());
    const QString unplugged = R"({"enabled":true,"frequency":"weekly","destinationPath":")" + gone
                              + R"(","keep":5,"compress":false,"includeThumbnails":false})";
    struct Case {
        QStringList args;
        int code;
        QString err;
    };
    const Case cases[] = {
        {{"backup", "extra"}, 2, "quillmarsh backup: takes no arguments, not \"extra\""},
        {{"restore"}, 2, "quillmarsh restore: no backup given"},
        {{"restore", "a", "--force"}, 2, "quillmarsh restore: unknown option \"--force\""},
        {{"-backupSettings", unplugged, "backup"}, 1,
         "Backup failed: Backup destination is not available: " + gone + " (the drive it is on is not mounted)"},
        {{"restore", home.file("empty"), "--yes"}, 1, "Could not restore: The backup contains no catalog.sqlite."},
        {{"restore", home.file("missing"), "--yes"}, 1, "Could not restore: The backup does not exist."},
        {{"restore", catalog, "--yes"}, 1,
         "Could not restore: A backup inside the catalog folder cannot be restored; only one in its Backups folder can."},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(gone).path()));

    // Without --yes the terminal is asked; anything but yes stages nothing.
    const CommandResult made = quillmarsh({"backup"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    auto p = startQuillmarsh(home.path(), {"-catalogLocation", catalog, "-minFreeSpaceMB", "1", "restore",
                                           made.out.trimmed()});
    p->write("n\n");
    p->closeWriteChannel();
    const CommandResult no = finish(*p);
    EXPECT_EQ(no.code, 3);
    EXPECT_TRUE(no.out.startsWith("Restore the catalog from this backup?\n")) << no.out.toStdString();
    EXPECT_TRUE(no.out.contains("Restore? [y/N] Nothing was staged.")) << no.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(catalog + "/pending-restore.json"));

    // A restore that cannot go in is abandoned, and the next command says so.
    const QString copy = home.file("copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char* name : {"catalog.sqlite", "Catalog.store"})
        ASSERT_TRUE(QFile::copy(made.out.trimmed() + "/" + name, copy + "/" + name));
    ASSERT_EQ(quillmarsh({"restore", copy, "--yes"}).code, 0);
    ASSERT_TRUE(QDir(catalog + "/Backups").removeRecursively());
    writeFile(catalog + "/Backups", QByteArray("in the way"));
    const CommandResult info = quillmarsh({"info"});
    EXPECT_EQ(info.code, 0);
    EXPECT_TRUE(info.err.contains("The staged restore could not be applied: Could not create " + catalog + "/Backups/"))
        << info.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(catalog + "/pending-restore.json"));
    // alpha.txt, and the folders from the volume root down to the scanned one.
    const auto onTheWay = QDir(tree.path()).canonicalPath().count(QLatin1Char('/'));
    EXPECT_TRUE(info.out.contains("Items: " + QString::number(1 + onTheWay))) << info.out.toStdString();
}

} // namespace
} // namespace qm::test
