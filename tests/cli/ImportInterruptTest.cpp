// quillmarsh import stopped with Ctrl+C at each stage of its work, as the
// user stops it: while the file is first read, while its items are written,
// once every item is written but before the catalog commits, and after the
// commit while the registry is being saved. Before the commit the command
// says that nothing was imported and exits 3; after it the import finishes.
// Either way the catalog's rows and the registry's devices name the same
// devices afterwards.
//
// The file is a named pipe the test writes, so the command is caught at a
// stage rather than after a guessed delay: it waits inside a read until the
// test writes on. The registry save is held back by a write lock the test
// takes on the registry once the command has opened it.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {
namespace {

QString catalogFolderOf(const TempDir& home)
{
    return home.path() + "/.local/share/Quillmarsh";
}

// One export of one device with `items` items.
QByteArray exportOf(const char* label, const char* key, int items)
{
    QByteArray s = QByteArray(R"({"format":"quillmarsh-export","version":1,"devices":[{"label":")") + label
                   + R"(","kind":"externalHDD","identity_keys":[")" + key
                   + R"("],"volumes":[{"id":"v1","name":"Shelf"}],"items":[)";
    for (int i = 0; i < items; ++i) {
        if (i > 0)
            s += ',';
        s += QStringLiteral(R"({"path":"folder %1/file %2.txt","volume_id":"v1","size":%2})")
                 .arg(i / 100)
                 .arg(i)
                 .toUtf8();
    }
    return s + "]}]}";
}

// The first column of every row of `sql` over the catalog folder's two
// stores: the catalog, with the registry attached as "reg".
QStringList rowsOf(const TempDir& home, const char* sql)
{
    const QString folder = catalogFolderOf(home);
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2((folder + "/catalog.sqlite").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        const QByteArray attach = "ATTACH DATABASE '" + (folder + "/Catalog.store").toUtf8() + "' AS reg";
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else
            rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The registry's devices by label, each with how many catalog rows it has;
// then every catalog row or scan that names no registry device.
QStringList devicesAndStrays(const TempDir& home)
{
    QStringList out = rowsOf(home, "SELECT d.label || ': ' || (SELECT count(*) FROM items i WHERE i.device_id = d.id)"
                                   " FROM reg.\"Device\" d ORDER BY d.label");
    out << rowsOf(home, "SELECT 'stray item ' || device_id FROM items WHERE device_id NOT IN (SELECT id FROM reg.\"Device\")"
                        " UNION ALL SELECT 'stray scan ' || device_id FROM scans"
                        " WHERE device_id NOT IN (SELECT id FROM reg.\"Device\")");
    return out;
}

// The write end of the pipe, once the command has opened it to read. A
// command that stopped reading makes writes fail rather than end the test.
class PipeWriter {
public:
    PipeWriter(const QString& path, QProcess& reader) : quietPipe_(std::signal(SIGPIPE, SIG_IGN))
    {
        const QDeadlineTimer deadline(30000);
        while (fd_ < 0 && !deadline.hasExpired() && reader.state() != QProcess::NotRunning) {
            fd_ = ::open(path.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0)
                QThread::msleep(2);
        }
        if (fd_ >= 0)
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~PipeWriter()
    {
        close();
        std::signal(SIGPIPE, quietPipe_);
    }
    bool isOpen() const { return fd_ >= 0; }
    bool write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    void (*quietPipe_)(int);
    int fd_ = -1;
};

// Whether process `pid` has let go of every handle on `path` within 30 s.
bool waitUntilClosed(pid_t pid, const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        bool open = false;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            open = open || fd.symLinkTarget() == target;
        if (!open)
            return true;
        QThread::msleep(1);
    }
    return false;
}

enum class Stage { firstRead, itemsWritten, everyItemWritten, registrySave };

struct Case {
    const char* name;
    Stage stage;
    bool imported;
};

class ImportInterruptTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // A catalog holding an earlier import, which must come through whole.
        const QString earlier = files.file("earlier.json");
        writeFile(earlier, exportOf("Earlier Disk", "uuid:earlier", 20));
        const CommandResult r = runQuillmarsh(home.path(), {"import", earlier}, alone());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(devicesAndStrays(home), QStringList{"Earlier Disk: 20"});
    }

    TempDir home, files;
};

constexpr int kItems = 6000;

TEST_P(ImportInterruptTest, CtrlCImportsAllOrNothingAndSaysWhich)
{
    const Case& c = GetParam();
    const QByteArray content = exportOf("Shelf Disk", "uuid:shelf", kItems);
    const QByteArray half = content.left(content.size() / 2);
    const QByteArray rest = content.mid(half.size());
    const QString file = files.file("shelf.json");
    ASSERT_EQ(::mkfifo(file.toUtf8().constData(), 0600), 0);

    const auto p = startQuillmarsh(home.path(), {"import", file}, alone());
    const auto interrupt = [&] { ASSERT_EQ(::kill(pid_t(p->processId()), SIGINT), 0); };
    sqlite3* registry = nullptr;
    {
        // The first reading; the stores are open by now.
        PipeWriter pipe(file, *p);
        ASSERT_TRUE(pipe.isOpen());
        if (c.stage == Stage::registrySave) {
            // The registry takes no write while the test holds this.
            ASSERT_EQ(sqlite3_open((catalogFolderOf(home) + "/Catalog.store").toUtf8().constData(), &registry),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(registry, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (c.stage == Stage::firstRead) {
            ASSERT_TRUE(pipe.write(half));
            interrupt();
            pipe.write(rest); // the command may have stopped reading
        } else {
            ASSERT_TRUE(pipe.write(content));
        }
    }
    if (c.stage != Stage::firstRead) {
        // The second reading, inside the catalog's transaction, once the
        // first has let go of the pipe.
        ASSERT_TRUE(waitUntilClosed(pid_t(p->processId()), file));
        PipeWriter pipe(file, *p);
        ASSERT_TRUE(pipe.isOpen());
        ASSERT_TRUE(pipe.write(c.stage == Stage::itemsWritten ? half : content));
        if (c.stage != Stage::registrySave)
            interrupt();
        if (c.stage == Stage::itemsWritten)
            pipe.write(rest); // the command may have stopped reading
    }
    if (registry) {
        // Committed to the catalog: the rows can be read beside it.
        const QString all = QString::number(20 + kItems);
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && p->state() != QProcess::NotRunning
               && rowsOf(home, "SELECT count(*) FROM items") != QStringList{all})
            QThread::msleep(5);
        EXPECT_EQ(rowsOf(home, "SELECT count(*) FROM items"), QStringList{all});
        interrupt();
        sqlite3_exec(registry, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(registry);
    }
    const CommandResult r = finish(*p);
    const std::string shown = r.out.toStdString() + r.err.toStdString();
    if (c.imported) {
        EXPECT_EQ(r.code, 0) << shown;
        EXPECT_EQ(r.out, QStringLiteral("Imported 1 device(s) and 6,000 items. Devices that already exist were skipped.\n"))
            << shown;
        EXPECT_EQ(devicesAndStrays(home), (QStringList{"Earlier Disk: 20", "Shelf Disk: 6000"}));
    } else {
        EXPECT_EQ(r.code, 3) << shown;
        EXPECT_EQ(r.out, "Import cancelled; nothing was imported.\n") << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(devicesAndStrays(home), QStringList{"Earlier Disk: 20"});
    }
    // The catalog takes the next import as if nothing had happened.
    if (!c.imported) {
        ASSERT_EQ(::unlink(file.toUtf8().constData()), 0);
        writeFile(file, content);
        const CommandResult again = runQuillmarsh(home.path(), {"import", file}, alone());
        EXPECT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_EQ(devicesAndStrays(home), (QStringList{"Earlier Disk: 20", "Shelf Disk: 6000"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, ImportInterruptTest,
                         ::testing::Values(Case{"WhileTheFileIsFirstRead", Stage::firstRead, false},
                                           Case{"WhileItsItemsAreWritten", Stage::itemsWritten, false},
                                           Case{"OnceEveryItemIsWrittenBeforeTheCommit", Stage::everyItemWritten, false},
                                           Case{"AfterTheCommitWhileTheRegistryIsSaved", Stage::registrySave, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm::test
