// The search index file after a command that changed the catalog: the
// command ends without waiting for it, a detached background process of the
// program renews it, commands in a row leave one current file, and neither a
// scan nor the catalog's writer ever waits for that process.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include "CatalogFolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace qm::test {
namespace {

class SearchIndexRenewalTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args, alone()); }
    CommandResult scan()
    {
        const CommandResult r = quillmarsh({"scan", tree.path(), "--profile", "quick"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
        return r;
    }
    QList<pid_t> renewers() const { return renewersOf(catalog); }

    TempDir home;
    TempDir tree;
    QString catalog = home.path() + "/.local/share/Quillmarsh";
};

// While a renewer holds its lock (here the test holds it), a scan that
// changed the catalog ends at once with the index file not yet rewritten
// (only its changes file), a second one too, beside an open read of the
// catalog as a building renewer keeps; a search meanwhile finds the new
// files. Once the lock is let go, the waiting renewers leave one index
// file, current, beside the last changes file, and nothing else.
TEST_F(SearchIndexRenewalTest, ScansEndBeforeTheFileIsRenewedAndTwoInARowLeaveOneCurrentFile)
{
    writeFile(tree.file("Photos/harbour.jpg"), QByteArray(100, 'x'));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QByteArray first = catalogStamp(catalog);

    std::optional<HeldRenewerLock> held(std::in_place, catalog);
    writeFile(tree.file("Photos/lighthouse.jpg"), QByteArray(200, 'x'));
    scan();
    EXPECT_NE(catalogStamp(catalog), first);
    EXPECT_NE(AcceleratorIndexFile::stampOf(catalog + "/catalog.search-index"), catalogStamp(catalog));
    {
        // A read that stays open over the whole scan, as a renewer's build does.
        SQLiteConnection reader(catalog + "/catalog.sqlite");
        reader.exec("BEGIN");
        EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM items WHERE name='lighthouse.jpg'"), 1);
        writeFile(tree.file("Photos/breakwater.jpg"), QByteArray(300, 'x'));
        scan();
        reader.exec("COMMIT");
    }
    EXPECT_NE(AcceleratorIndexFile::stampOf(catalog + "/catalog.search-index"), catalogStamp(catalog));
    const CommandResult found = quillmarsh({"search", "breakwater"});
    EXPECT_TRUE(found.out.startsWith("breakwater.jpg\t")) << found.out.toStdString();
    EXPECT_TRUE(found.out.endsWith("Total: 1\n")) << found.out.toStdString();

    const QByteArray last = catalogStamp(catalog);
    held.reset();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    EXPECT_EQ(AcceleratorIndexFile::stampOf(catalog + "/catalog.search-index"), last);
    EXPECT_TRUE(renewers().isEmpty());
    EXPECT_EQ(QDir(catalog).entryList({"catalog.search-index*"}, QDir::Files, QDir::Name),
              QStringList({"catalog.search-index", "catalog.search-index.changes", "catalog.search-index.checked",
                           "catalog.search-index.lock"}));
    EXPECT_FALSE(QFileInfo::exists(catalog + "/catalog.sqlite-wal"));
}

// A renewer killed while it wrote (a shutdown) leaves its temporary file,
// as large as the index; the next renewal removes it. A temporary file of a
// process that still runs is another writer's and stays.
TEST_F(SearchIndexRenewalTest, ARenewalRemovesTheTemporaryFilesOfKilledRenewers)
{
    writeFile(tree.file("notes.txt"), QByteArray("a"));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));

    auto finishedProcess = [] {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
        return pid;
    };
    const QString killed = QString("%1/catalog.search-index.tmp-%2").arg(catalog).arg(finishedProcess());
    const QString running = QString("%1/catalog.search-index.tmp-%2").arg(catalog).arg(::getpid());
    // A writer whose process ids are not ours (another machine on a shared
    // folder) is known by the lock it holds on its file.
    const QString locked = QString("%1/catalog.search-index.tmp-%2").arg(catalog).arg(finishedProcess());
    for (const QString& f : {killed, running, locked})
        writeFile(f, QByteArray(4096, 'x'));
    const int held = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    writeFile(tree.file("more notes.txt"), QByteArray("b"));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(locked));
    ::close(held);
    QFile::remove(running);
    QFile::remove(locked);
}

// The renewer a scan started, seen while it waits for the lock: a session of
// its own, its standard files on /dev/null and no file of the scan's, the
// root folder as its working folder (not the scan's, which may be on a
// drive to eject), a lower CPU priority and the idle I/O class.
TEST_F(SearchIndexRenewalTest, TheRenewerIsDetachedFromTheCommandAndRunsAtLowPriority)
{
    writeFile(tree.file("notes.txt"), QByteArray("a"));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    HeldRenewerLock held(catalog);
    writeFile(tree.file("more notes.txt"), QByteArray("b"));
    const CommandResult fromTree = finish(*startQuillmarsh(home.path(), {"scan", ".", "--profile", "quick"}, alone(), tree.path()));
    ASSERT_EQ(fromTree.code, 0) << fromTree.err.toStdString();
    QList<pid_t> running;
    ASSERT_TRUE(waitUntil([&] { return !(running = renewers()).isEmpty(); }, 10000));
    ASSERT_EQ(running.size(), 1);
    const pid_t pid = running.front();

    EXPECT_EQ(::getsid(pid), pid);
    EXPECT_EQ(QFileInfo(QString("/proc/%1/cwd").arg(pid)).symLinkTarget(), "/");
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(QFileInfo(QString("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget(), "/dev/null") << fd;
    // Once it waits on the lock file, that is the one file of the catalog
    // folder it has open.
    const auto openInCatalog = [&] {
        QStringList open;
        for (const QFileInfo& fd : QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().startsWith(catalog))
                open << QFileInfo(fd.symLinkTarget()).fileName();
        return open;
    };
    ASSERT_TRUE(waitUntil([&] { return !openInCatalog().isEmpty(); }, 10000));
    EXPECT_EQ(openInCatalog(), QStringList({"catalog.search-index.lock"}));
    errno = 0;
    EXPECT_GE(::getpriority(PRIO_PROCESS, id_t(pid)), 10);
    EXPECT_EQ(errno, 0);
    constexpr int kWhoProcess = 1, kClassShift = 13, kClassIdle = 3;
    EXPECT_EQ(::syscall(SYS_ioprio_get, kWhoProcess, pid) >> kClassShift, kClassIdle);

    held.release();
    EXPECT_TRUE(waitForSearchIndex(catalog));
}

// Run by itself, beside a writer that holds the catalog folder's lock and
// has changed the catalog: it renews the file without that lock and prints
// nothing. For a folder without a catalog it writes nothing, quietly.
TEST_F(SearchIndexRenewalTest, TheRenewerReadsBesideTheWriterAndFailsQuietly)
{
    writeFile(tree.file("notes.txt"), QByteArray("a"));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    {
        CatalogFolderLock writerLock(catalog);
        ASSERT_TRUE(writerLock.tryLock());
        CatalogStore writer(catalog);
        writer.addTag(writer.writer().sync([](SQLiteConnection& c) {
            return c.scalarInt("SELECT id FROM items WHERE name='notes.txt'");
        }),
                      "zebrafish");
        ASSERT_FALSE(searchIndexIsCurrent(catalog));
        const CommandResult renewed = quillmarsh({"--renew-search-index", catalog});
        EXPECT_EQ(renewed.code, 0);
        EXPECT_EQ(renewed.out + renewed.err, "");
        EXPECT_TRUE(searchIndexIsCurrent(catalog));
        EXPECT_TRUE(writerLock.isLocked());
    }

    TempDir empty;
    const CommandResult missing = quillmarsh({"--renew-search-index", empty.file("Quillmarsh")});
    EXPECT_NE(missing.code, 0);
    EXPECT_EQ(missing.out + missing.err, "");
    EXPECT_FALSE(QFileInfo::exists(empty.file("Quillmarsh")));
}

// A file of an older layout (an earlier version of the program wrote it)
// is not current whatever stamp it names: searches answer by SQL with the
// same lines, and the renewer writes it again in the layout of today.
TEST_F(SearchIndexRenewalTest, AFileOfAnOlderLayoutIsNotCurrentAndIsRenewed)
{
    writeFile(tree.file("Photos/harbour.jpg"), QByteArray(100, 'x'));
    writeFile(tree.file("notes.txt"), QByteArray("a"));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QString indexFile = catalog + "/catalog.search-index";
    const QStringList search = {"search", "singlecopy:yes"};
    const CommandResult fromFile = quillmarsh(search);
    ASSERT_EQ(fromFile.code, 0) << fromFile.err.toStdString();
    ASSERT_TRUE(fromFile.out.endsWith("Total: 2\n")) << fromFile.out.toStdString();

    QFile f(indexFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(12);
    ASSERT_EQ(head.left(8), "QMSRCHIX");
    const char layout = head[8];
    ASSERT_GT(layout, 1);
    ASSERT_TRUE(f.seek(8));
    f.write(QByteArray(1, char(layout - 1)));
    f.close();

    EXPECT_FALSE(searchIndexIsCurrent(catalog));
    EXPECT_EQ(quillmarsh(search).out, fromFile.out);
    const CommandResult renewed = quillmarsh({"--renew-search-index", catalog});
    EXPECT_EQ(renewed.code, 0);
    EXPECT_TRUE(searchIndexIsCurrent(catalog));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(12)[8], layout);
    f.close();
    EXPECT_EQ(quillmarsh(search).out, fromFile.out);
}

} // namespace
} // namespace qm::test
