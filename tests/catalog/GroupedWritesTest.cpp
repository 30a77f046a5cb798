// Batches that share a transaction: nothing of them is seen or told before
// their commit, every other write of the writer's queue commits them first
// instead of joining them, and what they commit is what batch-by-batch
// writes commit, full-text rows included.
#include "CatalogTestUtil.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <mutex>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

class GroupedWrites : public ::testing::Test, public CatalogFixture {
protected:
    // A count read by a connection of its own, as another reader sees it.
    int64_t countBeside(const char* sql)
    {
        sqlite3* db = nullptr;
        int64_t n = -1;
        if (sqlite3_open_v2((dir.path() + "/catalog.sqlite").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    // Two batches: files with nothing but a name to index, and files with
    // tags and metadata of their own.
    static QList<QList<ItemRecord>> batches()
    {
        QList<ItemRecord> plain;
        QList<ItemRecord> rich;
        for (int i = 0; i < 30; ++i) {
            plain << fileRecord(QString("new/plain %1.txt").arg(i));
            ItemRecord r = fileRecord(QString("new/rich %1.jpg").arg(i));
            r.kind = ItemKind::image;
            r.tags = {"red"};
            r.metaText = QString("camera %1").arg(i);
            rich << r;
        }
        return {plain, rich};
    }
    static QStringList fullTextOf(CatalogStore& s)
    {
        QStringList rows;
        s.writer().sync([&](SQLiteConnection& c) {
            c.query("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts ORDER BY rowid", {},
                    [&](SQLiteConnection::Statement& r) {
                        QStringList cols;
                        for (int k = 0; k < 7; ++k)
                            cols << r.text(k);
                        rows << cols.join('|');
                    });
        });
        return rows;
    }
};

TEST_F(GroupedWrites, AreSeenAndToldOnlyOnceCommittedAndAnyOtherWriteCommitsThemFirst)
{
    insertAll({fileRecord("old.txt")});
    QList<CatalogChange> told;
    store->setChangeListener([&](const CatalogChange& c) { told << c; });
    const int64_t before = countBeside("SELECT count(*) FROM items");

    store->beginGroupedWrites(kDevice, kVolume, 1000000, 3600);
    for (const QList<ItemRecord>& batch : batches())
        EXPECT_EQ(store->writeBatch(kDevice, kVolume, {}, batch, {}, {}, 2, at(6000)).inserted, 30);
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), before);
    EXPECT_TRUE(told.isEmpty());

    // A user's edit meanwhile runs in a transaction of its own, after the
    // batches have committed.
    store->addTag(1, "mine");
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), before + 60);
    EXPECT_EQ(countBeside("SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"), 0);
    EXPECT_EQ(countBeside("SELECT count(*) FROM item_tags WHERE tag='mine' AND user=1"), 1);
    // The batches are told by the end of the group, after the edit, as
    // the one change their one commit made.
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.front().inserted);
    store->endGroupedWrites();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].inserted);

    // The same batches written one by one store the same full-text rows.
    CatalogFixture plain;
    plain.insertAll({fileRecord("old.txt")});
    for (const QList<ItemRecord>& batch : batches())
        plain.store->writeBatch(kDevice, kVolume, {}, batch, {}, {}, 2, at(6000));
    plain.store->addTag(1, "mine");
    EXPECT_EQ(lines(fullTextOf(*store)), lines(fullTextOf(*plain.store)));
}

TEST_F(GroupedWrites, CommitOnceTheyHoldTheirRowsAndAfterTheGroupEndsWriteOneByOne)
{
    store->beginGroupedWrites(kDevice, kVolume, 50, 3600);
    const QList<QList<ItemRecord>> two = batches();
    store->writeBatch(kDevice, kVolume, {}, two[0], {}, {}, 2, at(6000));
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), 0);
    QList<CatalogChange> told;
    store->setChangeListener([&](const CatalogChange& c) { told << c; });
    // The second batch reaches the limit: both commit, and are told as one
    // change, with the stamp's move of their commit, before the call returns.
    store->writeBatch(kDevice, kVolume, {}, two[1], {}, {}, 2, at(6000));
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), 60);
    EXPECT_EQ(countBeside("SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"), 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].inserted);
    EXPECT_EQ(told[0].steps.size(), 1u);
    store->endGroupedWrites();

    insertAll({fileRecord("after.txt")});
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), 61);
    EXPECT_EQ(countBeside("SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"), 0);
}

// The commit that ends a group, or that another write forces, is told with
// the stamp's move it made, so whoever follows the catalog's changes sees
// every commit accounted for. A batch of another writer (a second scan)
// never joins the group: it lands and is told on its own.
TEST_F(GroupedWrites, EveryCommitIsToldWithItsStampMoveAndAnotherWritersBatchNeverJoins)
{
    const QList<QList<ItemRecord>> two = batches();
    QList<CatalogChange> told;
    std::mutex toldLock;
    store->setChangeListener([&](const CatalogChange& c) {
        std::lock_guard lock(toldLock);
        told << c;
    });

    store->beginGroupedWrites(kDevice, kVolume, 1000000, 3600);
    store->writeBatch(kDevice, kVolume, {}, two[0], {}, {}, 2, at(6000));
    std::thread other([&] { store->writeBatch(kDevice, kVolume, {}, two[1], {}, {}, 3, at(6000)); });
    other.join();
    EXPECT_EQ(countBeside("SELECT count(*) FROM items"), 60);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].steps.size(), 1u);
    store->endGroupedWrites();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1].steps.size(), 1u);

    store->beginGroupedWrites(kDevice, kVolume, 1000000, 3600);
    store->writeBatch(kDevice, kVolume, {}, {fileRecord("last.txt")}, {}, {}, 4, at(6000));
    store->endGroupedWrites();
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[2].inserted);
    EXPECT_EQ(told[2].steps.size(), 1u);
}

} // namespace
