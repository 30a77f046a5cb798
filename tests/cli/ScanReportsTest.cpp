// What a scan says happened, run as a user runs it: files it may not read
// are named (as an ordinary user, dropped to with setpriv), names that are
// not UTF-8 read as a shell shows them, special files named like documents
// or archives never hold a scan up, a folder on no readable mount says why,
// and a first scan killed half-way leaves the drive's count at what it
// stored.
#include "RunCommand.h"
#include "TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm::test {
namespace {

constexpr uid_t kNobody = 65534;

QString catalogFolder(const TempDir& home)
{
    return home.path() + "/.local/share/Quillmarsh";
}

// The first row of `sql`, its columns joined with "|"; empty when there is
// none (or the database is not there yet). Read beside any writer.
QString firstRow(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    QString row;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row += (i ? "|" : "")
                       + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return row;
}

void giveTo(const QString& path, uid_t uid)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0) << path.toStdString();
    for (const QFileInfo& e : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        if (e.isDir() && !e.isSymLink())
            giveTo(e.filePath(), uid);
        else
            ASSERT_EQ(::lchown(QFile::encodeName(e.filePath()).constData(), uid, uid), 0);
    }
}

void writeBytes(const QByteArray& path, const QByteArray& content, mode_t mode)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

// The program as the user `uid`, dropped to with setpriv, with the words
// given to a shell so that arguments may hold any bytes: "$1" is the
// program, "$2" the first folder.
CommandResult runAs(uid_t uid, const TempDir& home, const QString& script, const QStringList& words)
{
    QProcess p;
    QProcessEnvironment env = homeEnvironment(home.path(), alone());
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.start("setpriv", QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                   "--clear-groups", "/bin/sh", "-c", script, "sh", QStringLiteral(QM_APP_BINARY)}
                           + words);
    EXPECT_TRUE(p.waitForStarted(10000));
    return finish(p);
}

// Files this user may not read, and a folder without search permission:
// the scan names the first five and counts the rest, in its output and in
// its record, and a name that is not UTF-8 reads "\xHH" for its bytes.
TEST(ScanReports, FilesThatCannotBeReadAreNamedAsTheShellShowsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    TempDir home;
    TempDir tree;
    const QByteArray root = QFile::encodeName(tree.path());
    QStringList expected;
    for (int k = 1; k <= 6; ++k) {
        writeBytes(root + "/secret " + QByteArray::number(k) + ".txt", "hidden", 0);
        expected << tree.path() + QStringLiteral("/secret %1.txt").arg(k);
    }
    ASSERT_TRUE(QDir(tree.path()).mkpath("locked"));
    writeBytes(root + "/locked/a.txt", "a", 0644);
    writeBytes(root + "/locked/b.txt", "b", 0644);
    expected << tree.path() + "/locked/a.txt" << tree.path() + "/locked/b.txt";
    ASSERT_EQ(::mkdir(root + "/caf\xe9", 0755), 0);
    writeBytes(root + "/caf\xe9/r\xe9sum\xe9.txt", "cv", 0);
    expected << tree.path() + "/caf\\xe9/r\\xe9sum\\xe9.txt";
    giveTo(home.path(), kNobody);
    giveTo(tree.path(), kNobody);
    ASSERT_EQ(::chmod(root + "/locked", 0644), 0);

    const CommandResult all = runAs(kNobody, home, "exec \"$1\" scan \"$2\" --profile standard", {tree.path()});
    ::chmod(root + "/locked", 0755);
    if (all.err.contains("Permission denied") || all.err.contains("setpriv"))
        GTEST_SKIP() << "an unprivileged user cannot reach the test folders: " << all.err.toStdString();
    ASSERT_EQ(all.code, 0) << all.err.toStdString() << all.out.toStdString();
    static const QRegularExpression line("^  9 items could not be read \\(permission denied\\): (.*) and 4 more$",
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(all.out);
    ASSERT_TRUE(m.hasMatch()) << all.out.toStdString();
    const QStringList named = m.captured(1).split(", ");
    EXPECT_EQ(named.size(), 5) << all.out.toStdString();
    for (const QString& path : named)
        EXPECT_TRUE(expected.contains(path)) << path.toStdString();
    EXPECT_FALSE(all.out.contains(QChar(0xDBFF))) << "an escape character is shown as it is stored";
    // The record the window lists keeps the same line.
    const QString report =
        firstRow(catalogFolder(home) + "/Catalog.store", "SELECT report FROM \"ScanRecord\" ORDER BY scanNo DESC");
    EXPECT_TRUE(report.contains(m.captured(0).trimmed())) << report.toStdString();

    // The folder that is not UTF-8, given as its bytes: shown as a shell shows it.
    const CommandResult one = runAs(kNobody, home, "exec \"$1\" scan \"$(printf '%s/caf\\351' \"$2\")\" --profile standard",
                                    {tree.path()});
    ASSERT_EQ(one.code, 0) << one.err.toStdString() << one.out.toStdString();
    EXPECT_TRUE(one.out.contains("Scanning " + tree.path() + "/caf\\xe9 (")) << one.out.toStdString();
    EXPECT_TRUE(one.out.contains("  1 item could not be read (permission denied): " + tree.path()
                                 + "/caf\\xe9/r\\xe9sum\\xe9.txt\n"))
        << one.out.toStdString();
}

// A FIFO, a socket and (as root) a device node named as archives and
// documents are catalogued by their details and never opened; a sparse
// 2 GB file of zeros named .pdf is no PDF. The scan ends well within the
// time an archive tool waits on one pipe.
TEST(ScanReports, SpecialFilesAndFilesThatAreNotWhatTheirNameSaysNeverHoldAScanUp)
{
    TempDir home;
    TempDir tree;
    const QByteArray root = QFile::encodeName(tree.path());
    for (const char* name : {"/held.zip", "/held.tar.gz", "/held.7z", "/held.pdf"})
        ASSERT_EQ(::mkfifo(root + name, 0644), 0) << name;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = root + "/listening.zip";
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    ::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    if (::geteuid() == 0)
        ASSERT_EQ(::mknod(root + "/endless.zip", S_IFCHR | 0644, makedev(1, 5)), 0); // reads as /dev/zero
    {
        QFile zeros(tree.file("zeros.pdf"));
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
        ASSERT_TRUE(zeros.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    writeFile(tree.file("notes.txt"), QByteArray("a note"));

    auto p = startQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "deep"}, alone());
    const bool ended = p->waitForFinished(50000);
    if (!ended)
        p->kill();
    ::close(sock);
    ASSERT_TRUE(ended) << "the scan was still reading after 50 s";
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString() << p->readAllStandardOutput().toStdString();

    const QString catalog = catalogFolder(home) + "/catalog.sqlite";
    for (const char* name : {"held.zip", "held.tar.gz", "held.7z", "held.pdf", "listening.zip", "zeros.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(firstRow(catalog, QStringLiteral("SELECT count(*) FROM items WHERE name='%1'").arg(name)), "1");
    }
    EXPECT_EQ(firstRow(catalog, "SELECT count(*) FROM items WHERE in_archive=1"), "0");
    // Their listed details (owner, permissions) and nothing read from them.
    EXPECT_EQ(firstRow(catalog, "SELECT count(*) FROM items, json_each(items.attrs) g WHERE (items.name LIKE 'held%' "
                                "OR items.name LIKE '%.zip') AND g.key <> 'File'"),
              "0");
    EXPECT_EQ(firstRow(catalog, "SELECT count(*) FROM items WHERE name='zeros.pdf' AND attrs LIKE '%\"PDF\"%'"), "0");
}

// A folder the mount table says nothing of (seen in a chroot without /proc)
// gives the reason and the folder, and exit code 1.
TEST(ScanReports, AFolderOnNoReadableMountSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    TempDir home;
    TempDir tree;
    writeFile(tree.file("a.txt"), QByteArray("a"));
    QProcess p;
    p.setProcessEnvironment(homeEnvironment(home.path(), alone()));
    p.start("unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c",
                        "mount -t tmpfs none /proc && exec \"$0\" scan \"$1\"", QStringLiteral(QM_APP_BINARY),
                        tree.path()});
    ASSERT_TRUE(p.waitForStarted(10000));
    const CommandResult r = finish(p);
    if (r.err.contains("unshare:") || r.err.contains("mount:"))
        GTEST_SKIP() << "no private mount namespace here: " << r.err.toStdString();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.toStdString(), ("quillmarsh scan: the mount table (/proc/self/mountinfo) could not be read, so no "
                                    "mounted volume can be found for "
                                    + tree.path() + "; nothing was scanned.\n")
                                       .toStdString());
}

// A first scan killed once it has written a batch: the drive lists as many
// items as the catalog holds of it, not the 0 it was registered with.
TEST(ScanReports, ADriveWhoseFirstScanWasKilledCountsWhatWasStored)
{
    TempDir home;
    TempDir tree;
    for (int d = 0; d < 60; ++d) {
        ASSERT_TRUE(QDir(tree.path()).mkpath(QString("folder %1").arg(d)));
        for (int f = 0; f < 100; ++f)
            writeFile(tree.file(QString("folder %1/file %2.txt").arg(d).arg(f)), QByteArray::number(f));
    }
    auto p = startQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, alone());
    const QString catalog = catalogFolder(home) + "/catalog.sqlite";
    ASSERT_TRUE(waitUntil([&] { return firstRow(catalog, "SELECT count(*) FROM items").toInt() > 1000; }, 30000));
    p->kill();
    ASSERT_TRUE(p->waitForFinished(10000));
    if (p->readAllStandardOutput().contains("Scan completed"))
        GTEST_SKIP() << "the scan ended before it was killed";
    const QString stored = firstRow(catalog, "SELECT count(*) FROM items WHERE deleted=0");

    const CommandResult listed = runQuillmarsh(home.path(), {"list-drives"}, alone());
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    static const QRegularExpression count(" - ([0-9,]+) items\n");
    const QRegularExpressionMatch m = count.match(listed.out);
    ASSERT_TRUE(m.hasMatch()) << listed.out.toStdString();
    EXPECT_EQ(m.captured(1).remove(','), stored) << listed.out.toStdString();
}

} // namespace
} // namespace qm::test
