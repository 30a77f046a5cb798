// A first scan killed outright (SIGKILL) at moments spread over its run: the
// catalog it leaves opens with every index, passes SQLite's integrity check
// and keeps every item's full-text row, and scanning again stores what one
// clean scan stores.
#include "CatalogDump.h"
#include "CatalogStore.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace qm::test {
namespace {

class ScanKillTest : public ::testing::Test {
protected:
    static QString catalogOf(const TempDir& home) { return home.path() + "/.local/share/Quillmarsh"; }

    // The scanned rows with what differs between any two catalogs of one
    // tree blanked: ids of device and volume, times, scan numbers.
    static CatalogDump rowsOf(CatalogStore& store)
    {
        static const QRegularExpression varying(QStringLiteral(
            "\\b(first_seen|last_seen|removed_at|first_scan|last_scan)=[0-9.]+|\\b(device_id|volume_id)='[^']*'"));
        CatalogDump d = store.writer().sync([](SQLiteConnection& c) {
            return dumpTables(c, {"items", "items_fts", "item_tags", "content_fts"});
        });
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
    CatalogDump expected;
    QString indexes;
    {
        CatalogStore store(catalogOf(cleanHome));
        expected = rowsOf(store);
        indexes = scalarText(store, "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name");
    }
    ASSERT_GT(expected.value("items").size(), 3000);

    for (const int delayMs : {50, 150, 250, 400, 700}) {
        SCOPED_TRACE(delayMs);
        TempDir home;
        const auto p = startQuillmarsh(home.path(), scan);
        QThread::msleep(delayMs);
        p->kill();
        p->waitForFinished(10000);
        {
            CatalogStore store(catalogOf(home));
            EXPECT_EQ(scalarText(store, "PRAGMA integrity_check"), "ok\n");
            EXPECT_EQ(scalarText(store, "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"), indexes);
            EXPECT_EQ(scalarText(store, "SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"),
                      "0\n");
        }
        const CommandResult again = runQuillmarsh(home.path(), scan);
        ASSERT_EQ(again.code, 0) << again.err.toStdString() << again.out.toStdString();
        CatalogStore store(catalogOf(home));
        EXPECT_EQ(dumpDifferences(expected, rowsOf(store)), QStringList());
    }
}

} // namespace
} // namespace qm::test
