// The copy test of the loss figure and the retirement report is written so
// that an index serves each half. These tests hold it to the plain form with
// one OR inside one EXISTS, which reads more obviously right but scans the
// items table once per file.
#include "DriveCare.h"

#include "DriveCareFixture.h"
#include "TestItems.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

namespace qm::test {
namespace {

// A file is lost with its device when no other device holds a copy. With a fingerprint, only an
// equal fingerprint counts and name and size are ignored; without one, the other row must lack it
// too and agree in name and size. So a hashed and an unhashed row are never copies of each other.
// COALESCE turns the null sum of an empty selection into 0.
const QString kPlainLoss = QStringLiteral(
    "SELECT count(*), COALESCE(sum(size),0) FROM items i\n"
    "WHERE i.device_id=? AND i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0\n"
    "  AND NOT EXISTS (\n"
    "    SELECT 1 FROM items o\n"
    "    WHERE o.device_id!=i.device_id AND o.is_dir=0 AND o.deleted=0 AND o.in_archive=0\n"
    "      AND (\n"
    "        (i.hash IS NOT NULL AND o.hash=i.hash)\n"
    "        OR (i.hash IS NULL AND o.hash IS NULL AND o.name=i.name AND o.size=i.size)\n"
    "      )\n"
    "  )");

// The same copy test, but as a flag on each file instead of a filter. hasCopy reads columns 0 and
// 2, so the path and has_copy must keep those places here and in DriveCare's statement.
const QString kPlainRetirement = QStringLiteral(
    "SELECT i.path, i.size,\n"
    "  EXISTS(\n"
    "    SELECT 1 FROM items o\n"
    "    WHERE o.deleted=0 AND o.is_dir=0 AND o.in_archive=0 AND o.device_id!=i.device_id\n"
    "      AND ((i.hash IS NOT NULL AND o.hash=i.hash)\n"
    "           OR (i.hash IS NULL AND o.hash IS NULL AND o.name=i.name AND o.size=i.size))\n"
    "  ) AS has_copy\n"
    "FROM items i\n"
    "WHERE i.device_id=? AND i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0");

const QString kDevices[] = {kDevice, kDevice2, kDevice3};

struct CopyConditionTest : ::testing::Test, DriveCareFixture {
    // A small pool of names, sizes and fingerprints, so that copies of
    // every sort (and near misses) are common.
    void fillRandomly(int rows)
    {
        // A fixed seed makes each run build the same rows, so a mismatch can be repeated. Adding,
        // dropping or reordering a pick changes all rows after it.
        std::mt19937 rng(20240611);
        const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        QList<ItemRecord> records;
        for (int k = 0; k < rows; ++k) {
            const QString device = kDevices[pick(3)];
            const QString name = QStringLiteral("n%1.bin").arg(pick(400));
            const bool gone = pick(10) == 0;
            // The row number k keeps paths unique, as in "d7/n12.bin", while the file name at the
            // end repeats. hasCopy relies on this, since it keys its answers by path.
            const QString path = (gone ? QStringLiteral("gone%1/") : QStringLiteral("d%1/")).arg(k) + name;
            const bool folder = pick(15) == 0;
            // Only one pick may stand in this argument list: C++ leaves the order of evaluation
            // open, and a second would make the rows depend on the compiler.
            ItemRecord r = itemRecord(device, kVolume, path, folder ? ItemKind::folder : ItemKind::document,
                                      pick(4)); // zero sizes included
            // Half the rows get no fingerprint. The other half draw the same numbers under two
            // prefixes, so "sha256:5" and "p256:5" turn up as near misses that must not match.
            switch (pick(4)) {
            case 0: r.hash = QStringLiteral("sha256:%1").arg(pick(300)); break;
            case 1: r.hash = QStringLiteral("p256:%1").arg(pick(300)); break;
            default: break;
            }
            r.inArchive = pick(10) == 0;
            // Neither plain statement looks at snapshots, so these rows must count like the
            // others.
            r.snapCount = pick(8) == 0 ? 1 : 0;
            records << r;
        }
        insert(records);
        // Works through the prefix given above: paths starting with "d" are not touched.
        sql(QStringLiteral("UPDATE items SET deleted=1 WHERE path LIKE 'gone%'"));
    }

    // An aggregate without GROUP BY yields exactly one row, so the callback runs once even for a
    // device with no files.
    CatalogStore::FileTotals totals(const QString& statement, const QString& device)
    {
        return store->browseQ().sync([&](SQLiteConnection& c) {
            CatalogStore::FileTotals t;
            c.query(statement, {device}, [&](SQLiteConnection::Statement& r) {
                t.files = r.int64(0);
                t.bytes = r.int64(1);
            });
            return t;
        });
    }

    // A hash by path, because the plain statement has no ORDER BY and row order must not decide
    // the comparison.
    QHash<QString, bool> hasCopy(const QString& statement, const QString& device)
    {
        return store->browseQ().sync([&](SQLiteConnection& c) {
            QHash<QString, bool> out;
            c.query(statement, {device},
                    [&](SQLiteConnection::Statement& r) { out.insert(r.text(0), r.int64(2) != 0); });
            return out;
        });
    }

    // Column 3 of EXPLAIN QUERY PLAN is the readable detail. The statement itself is not run, but
    // its one parameter is bound all the same.
    QStringList plan(const QString& statement)
    {
        return store->browseQ().sync([&](SQLiteConnection& c) {
            QStringList details;
            c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement, {kDevice},
                    [&](SQLiteConnection::Statement& r) { details << r.text(3); }, false);
            return details;
        });
    }
};

TEST_F(CopyConditionTest, theIndexedFormAnswersAsThePlainForm)
{
    fillRandomly(2000);
    // About 1134 of the 2000 rows should be countable: 9/10 not removed, 14/15 not folders, 9/10
    // outside archives and 3/4 with a size above zero. That leaves room for more than 200 of each
    // answer.
    int withCopy = 0;
    int without = 0;
    for (const QString& device : kDevices) {
        SCOPED_TRACE(device.toStdString());
        const CatalogStore::FileTotals loss = totals(DriveCare::lossStatement(), device);
        EXPECT_EQ(loss, totals(kPlainLoss, device));
        const QHash<QString, bool> rows = hasCopy(DriveCare::retirementStatement(), device);
        EXPECT_EQ(rows, hasCopy(kPlainRetirement, device));
        for (const bool copy : rows)
            ++(copy ? withCopy : without);
        // Ties the public call to the statement just compared, so both give the same figure.
        EXPECT_EQ(wait(care.lossIfDeviceFails(device)), loss);
    }
    // Both answers must be common, or the comparison shows little.
    EXPECT_GT(withCopy, 200);
    EXPECT_GT(without, 200);
}

TEST_F(CopyConditionTest, eachHalfOfTheCopyTestSearchesItsIndex)
{
    fillRandomly(300);
    for (const QString& statement : {DriveCare::lossStatement(), DriveCare::retirementStatement()}) {
        const QStringList details = plan(statement);
        SCOPED_TRACE(details.join(QStringLiteral("; ")).toStdString());
        // The match is on SQLite's own wording. It needs the inner table to keep the alias o and
        // the index its name, and a covering index would fail too, being printed as "USING
        // COVERING INDEX".
        EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const QString& d) {
            return d.startsWith(QStringLiteral("SEARCH o USING INDEX items_hash"));
        }));
        EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const QString& d) {
            return d.startsWith(QStringLiteral("SEARCH o USING INDEX items_dupkey"));
        }));
        // Finding both searches is not enough, as a further branch could still read the whole
        // table for each file.
        EXPECT_FALSE(std::any_of(details.begin(), details.end(),
                                 [](const QString& d) { return d.startsWith(QStringLiteral("SCAN o")); }));
    }
}

} // namespace
} // namespace qm::test
