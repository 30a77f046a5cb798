// A first scan killed outright (SIGKILL) at moments spread over its run: the
// catalog it leaves opens with every index, passes SQLite's integrity check
// and keeps every item's full-text row, and scanning again stores what one
// clean scan stores.
#include "CatalogDump.h"
#include "CatalogStore.h"
#include "LoopMount.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <utility>
#include <sqlite3.h>
#include <sys/time.h>

namespace qm::test {
namespace {

class ScanKillTest : public ::testing::Test {
protected:
    static QString catalogOf(const TempDir& home) { return home.path() + "/.local/share/Quillmarsh"; }

    // The whole catalog with what differs between any two catalogs of one
    // tree blanked: ids of device and volume, times, scan numbers, the space
    // used on the disk (the test's own catalogs fill it), and the scans
    // themselves (a stopped scan and its rescan are two where the clean run
    // made one).
    static CatalogDump rowsOf(CatalogStore& store)
    {
        static const QRegularExpression varying(QStringLiteral(
            "\\b(first_seen|last_seen|removed_at|first_scan|last_scan|last_scanned|updated|used)=[0-9.]+"
            "|\\b(device_id|volume_id)='[^']*'"));
        CatalogDump d = store.writer().sync([](SQLiteConnection& c) { return dumpCatalog(c); });
        d.remove(QStringLiteral("scans"));
        for (QStringList& rows : d) {
            for (QString& row : rows)
                row.replace(varying, QStringLiteral("#"));
            rows.sort();
        }
        return d;
    }
    static QString scalarText(CatalogStore& store, const QString& sql)
    {
        return store.writer().sync([&](SQLiteConnection& c) {
            QString v;
            c.query(sql, {}, [&](SQLiteConnection::Statement& r) { v += r.text(0) + QLatin1Char('\n'); });
            return v;
        });
    }

    static QString indexesOf(CatalogStore& store)
    {
        return scalarText(store, "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name");
    }
    // What a clean scan left in the home's catalog: its rows and indexes.
    static std::pair<CatalogDump, QString> scannedIn(const TempDir& home)
    {
        CatalogStore store(catalogOf(home));
        return {rowsOf(store), indexesOf(store)};
    }
    // A catalog a stopped scan left opens whole, with the clean scan's
    // indexes and every item's full-text row, and scanning again stores
    // what the clean scan stored.
    static void expectMadeWholeByRescan(const TempDir& home, const QStringList& scan,
                                        const std::pair<CatalogDump, QString>& clean)
    {
        {
            CatalogStore store(catalogOf(home));
            EXPECT_EQ(scalarText(store, "PRAGMA integrity_check"), "ok\n");
            EXPECT_EQ(indexesOf(store), clean.second);
            EXPECT_EQ(scalarText(store, "SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"),
                      "0\n");
        }
        const CommandResult again = runQuillmarsh(home.path(), scan);
        ASSERT_EQ(again.code, 0) << again.err.toStdString() << again.out.toStdString();
        CatalogStore store(catalogOf(home));
        const QStringList differences = dumpDifferences(clean.first, rowsOf(store));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).left(4000).toStdString();
    }

    // The first row of `sql` over a catalog another process writes, its
    // columns joined with "|"; empty until the catalog is there.
    static QString readBeside(const QString& database, const char* sql)
    {
        sqlite3* db = nullptr;
        QString row;
        if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    row += (i ? "|" : "") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return row;
    }

    TempDir tree;
};

TEST_F(ScanKillTest, aKilledFirstScanLeavesACatalogThatARescanMakesWhole)
{
    for (int d = 0; d < 30; ++d) {
        const QString dir = QString("folder %1").arg(d);
        ASSERT_TRUE(QDir(tree.path()).mkpath(dir));
        for (int f = 0; f < 100; ++f) {
            QFile file(tree.file(QString("%1/file %2.txt").arg(dir).arg(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(f));
        }
    }
    const QStringList scan = {"scan", tree.path(), "--profile", "quick"};

    TempDir cleanHome;
    const CommandResult clean = runQuillmarsh(cleanHome.path(), scan);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    const std::pair<CatalogDump, QString> expected = scannedIn(cleanHome);
    ASSERT_GT(expected.first.value("items").size(), 3000);

    for (const int delayMs : {50, 150, 250, 400, 700}) {
        SCOPED_TRACE(delayMs);
        TempDir home;
        const auto p = startQuillmarsh(home.path(), scan);
        QThread::msleep(delayMs);
        p->kill();
        p->waitForFinished(10000);
        expectMadeWholeByRescan(home, scan, expected);
    }
}

// A first scan of a folder beside a catalog that holds more rows than the
// folder writes its batches in shared transactions. Read beside it, the
// catalog only ever shows whole commits (every item with its full-text
// row); killed at moments spread over its run, it leaves a catalog that
// opens whole and that scanning the folder again makes what one clean scan
// makes.
TEST_F(ScanKillTest, aKilledFolderScanBesideALargerCatalogLeavesWholeCommitsThatARescanCompletes)
{
    const auto fill = [&](const QString& top, int folders) {
        for (int d = 0; d < folders; ++d) {
            const QString dir = QString("%1/folder %2").arg(top).arg(d);
            ASSERT_TRUE(QDir(tree.path()).mkpath(dir));
            for (int f = 0; f < 100; ++f) {
                QFile file(tree.file(QString("%1/file %2.txt").arg(dir).arg(f)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray::number(f));
            }
        }
    };
    fill("other", 40);
    fill("target", 30);
    const QStringList before = {"scan", tree.file("other"), "--profile", "quick"};
    const QStringList scan = {"scan", tree.file("target"), "--profile", "quick"};

    TempDir cleanHome;
    ASSERT_EQ(runQuillmarsh(cleanHome.path(), before).code, 0);
    const CommandResult clean = runQuillmarsh(cleanHome.path(), scan);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains("Scan completed: 3030 new, ")) << clean.out.toStdString();
    const std::pair<CatalogDump, QString> expected = scannedIn(cleanHome);

    for (const int delayMs : {150, 500}) {
        SCOPED_TRACE(delayMs);
        TempDir home;
        ASSERT_EQ(runQuillmarsh(home.path(), before).code, 0);
        const QString database = catalogOf(home) + "/catalog.sqlite";
        const auto p = startQuillmarsh(home.path(), scan);
        const QDeadlineTimer stop(delayMs);
        while (!stop.hasExpired() && p->state() != QProcess::NotRunning) {
            const QString missing =
                readBeside(database, "SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)");
            EXPECT_TRUE(missing == "0" || missing.isEmpty()) << missing.toStdString();
            QThread::msleep(5);
        }
        if (p->state() != QProcess::NotRunning && p->processId() > 0)
            ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(30000);
        expectMadeWholeByRescan(home, scan, expected);
    }
}

// A first scan of a folder large enough to take the fast path, as the
// command runs it: on a volume the catalog holds nothing of, beside
// another catalogued folder of the volume, on a volume already holding a
// scan of the folder above, and on a second volume (a tmpfs mounted for the
// test) the catalog holds nothing of while it holds a folder of the first.
// Killed outright, or stopped with Ctrl+C, once it has written rows (on the
// second volume also half-way and as its last rows go in): the catalog
// opens whole, with every index and every item's full-text row, and
// scanning the folder again stores what one clean scan stores.
enum class Before { nothing, otherFolder, folderAbove, otherVolume };

class FolderScanKillTest : public ScanKillTest, public ::testing::WithParamInterface<Before> {
protected:
    void SetUp() override
    {
        if (GetParam() == Before::otherVolume) {
            second.mount(tree.file("volume2"), 64);
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        for (int d = 0; d < 100; ++d) {
            const QString dir = QString("%1/folder %2").arg(targetRel()).arg(d);
            ASSERT_TRUE(QDir(tree.path()).mkpath(dir));
            for (int f = 0; f < 200; ++f) {
                QFile file(tree.file(QString("%1/file %2.txt").arg(dir).arg(f)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        ASSERT_TRUE(QDir(tree.path()).mkpath("other/inner"));
        for (int f = 0; f < 50; ++f) {
            QFile file(tree.file(QString("other/inner/note %1.md").arg(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // The catalog's scans before the folder's own.
    void prepare(const TempDir& home)
    {
        QStringList before;
        if (GetParam() == Before::otherFolder || GetParam() == Before::otherVolume)
            before = {"scan", tree.file("other"), "--profile", "quick"};
        if (GetParam() == Before::folderAbove)
            before = {"scan", tree.path(), "--profile", "quick"};
        if (before.isEmpty())
            return;
        const bool away = GetParam() == Before::folderAbove;
        // Moving the folder aside changes the tree's modification time, which
        // the scan of the tree stores in its folder's row: each catalog made
        // here must see the same one.
        const auto pinTreeTime = [&] {
            const struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(tree.path()).constData(), times), 0);
        };
        if (away) {
            ASSERT_TRUE(QDir(tree.path()).rename("target", ".target"));
            pinTreeTime();
        }
        const CommandResult r = runQuillmarsh(home.path(), before);
        if (away) {
            ASSERT_TRUE(QDir(tree.path()).rename(".target", "target"));
            pinTreeTime();
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The scanned folder, relative to the tree: on the second volume, in its
    // root, so the scan is a folder scan there too.
    QString targetRel() const { return GetParam() == Before::otherVolume ? "volume2/target" : "target"; }
    QStringList scan() const { return {"scan", tree.file(targetRel()), "--profile", "quick"}; }
    // Declared after the tree it is mounted in, so it goes first.
    TmpfsVolume second;
};

TEST_P(FolderScanKillTest, aKilledOrStoppedFirstFolderScanLeavesACatalogThatARescanMakesWhole)
{
    TempDir cleanHome;
    prepare(cleanHome);
    const CommandResult clean = runQuillmarsh(cleanHome.path(), scan());
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains("Scan completed: 20100 new, ")) << clean.out.toStdString();
    const std::pair<CatalogDump, QString> expected = scannedIn(cleanHome);
    ASSERT_GE(expected.first.value("items").size(), 20100);
    if (GetParam() == Before::otherVolume) {
        // The folder's rows are a device of their own, beside the other folder's.
        CatalogStore store(catalogOf(cleanHome));
        ASSERT_EQ(scalarText(store, "SELECT count(DISTINCT device_id || volume_id) FROM items"), "2\n");
    }

    // Where the scan is stopped: once more than `rows` of the folder's rows
    // are in the catalog and it reads `when` (rows in, full text staged,
    // size index there). The first three are met while the fast path still
    // holds the full text and the indexes back; the last once the full text
    // is loaded, while the indexes are built (or, when the scan has just
    // ended, after).
    struct Stop {
        int signal;
        int rows;
        const char* when;
    };
    QList<Stop> stops = {{SIGKILL, 1000, "1|1|0"}, {SIGINT, 1000, "1|1|0"}};
    if (GetParam() == Before::otherVolume)
        stops << Stop{SIGKILL, 10000, "1|1|0"} << Stop{SIGKILL, 20000, "1|0|"};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(QString("signal %1 after %2 rows").arg(stop.signal).arg(stop.rows).toStdString());
        TempDir home;
        prepare(home);
        const auto p = startQuillmarsh(home.path(), scan());
        // The catalog is read beside the scan, as another reader would, and
        // shows the path taken.
        const QString database = catalogOf(home) + "/catalog.sqlite";
        const QByteArray query = QString("SELECT (SELECT count(*) FROM items) > %1, "
                                         "(SELECT count(*) FROM sqlite_master WHERE name='items_fts_stage'), "
                                         "(SELECT count(*) FROM sqlite_master WHERE name='items_size')")
                                     .arg(stop.rows)
                                     .toUtf8();
        const QDeadlineTimer deadline(30000);
        QString written;
        while (!deadline.hasExpired() && p->state() != QProcess::NotRunning) {
            written = readBeside(database, query.constData());
            if (written.startsWith(stop.when))
                break;
            QThread::msleep(2);
        }
        if (QString(stop.when).size() == 5)
            EXPECT_EQ(written, stop.when);
        else
            EXPECT_TRUE(written.startsWith(stop.when)) << written.toStdString();
        // Never a process id of 0, which would signal the test's own group.
        if (p->state() != QProcess::NotRunning && p->processId() > 0)
            ::kill(pid_t(p->processId()), stop.signal);
        p->waitForFinished(30000);
        expectMadeWholeByRescan(home, scan(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FolderScanKillTest,
                         ::testing::Values(Before::nothing, Before::otherFolder, Before::folderAbove,
                                           Before::otherVolume),
                         [](const ::testing::TestParamInfo<Before>& info) {
                             switch (info.param) {
                             case Before::nothing: return std::string("EmptyVolume");
                             case Before::otherFolder: return std::string("BesideAnotherFolder");
                             case Before::folderAbove: return std::string("VolumeHoldingOtherItems");
                             case Before::otherVolume: return std::string("EmptyVolumeBesideAnotherVolume");
                             }
                             return std::string();
                         });

} // namespace
} // namespace qm::test
