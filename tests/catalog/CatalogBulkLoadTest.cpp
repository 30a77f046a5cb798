// The search indexes a first scan drops: exactly those go, the indexes the
// scanner reads through stay, and they come back whole, by the scan or by
// the next opening of the store after a scan that never got to it.
#include "CatalogTestUtil.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class CatalogBulkLoad : public ::testing::Test, public CatalogFixture {
protected:
    // name -> definition of every index in the catalog
    QMap<QString, QString> indexes()
    {
        return onWriter([](SQLiteConnection& c) {
            QMap<QString, QString> out;
            c.query(QStringLiteral("SELECT name, IFNULL(sql,'') FROM sqlite_master WHERE type='index'"), {},
                    [&](SQLiteConnection::Statement& r) { out.insert(r.text(0), r.text(1)); });
            return out;
        });
    }
};

TEST_F(CatalogBulkLoad, OnlySearchIndexesAreDroppedAndEachComesBackAsItWas)
{
    insertAll({fileRecord("a.txt"), fileRecord("b.jpg")});
    const QMap<QString, QString> full = indexes();
    ASSERT_TRUE(full.contains("items_size"));

    store->suspendSearchIndexes();
    const QMap<QString, QString> during = indexes();
    const QStringList gone = {"items_hash",  "items_dupkey", "items_firstseen", "items_kind",
                              "items_modified", "items_size", "items_taken"};
    for (const QString& name : gone)
        EXPECT_FALSE(during.contains(name)) << name.toStdString();
    for (auto it = during.constBegin(); it != during.constEnd(); ++it)
        EXPECT_EQ(full.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(during.size() + gone.size(), full.size());
    for (const char* kept : {"items_loc", "items_parent", "items_dev"})
        EXPECT_TRUE(during.contains(kept)) << kept;

    // Rows written meanwhile are in the rebuilt indexes like any other.
    insertAll({fileRecord("c.txt")});
    store->restoreSearchIndexes();
    EXPECT_EQ(indexes(), full);
    store->restoreSearchIndexes();
    EXPECT_EQ(indexes(), full);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(count("SELECT count(*) FROM items INDEXED BY items_size WHERE size>=0"), 3);
}

TEST_F(CatalogBulkLoad, OpeningTheStoreBuildsIndexesAScanLeftDropped)
{
    insertAll({fileRecord("a.txt")});
    const QMap<QString, QString> full = indexes();
    store->suspendSearchIndexes();
    store.reset();
    store = std::make_unique<CatalogStore>(dir.path());
    EXPECT_EQ(indexes(), full);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
}

} // namespace
