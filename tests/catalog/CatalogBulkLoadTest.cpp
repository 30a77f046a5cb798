// The search indexes a first scan drops: exactly those go, the indexes the
// scanner reads through stay, and they come back whole, by the scan or by
// the next opening of the store after a scan that never got to it.
#include "CatalogDump.h"
#include "CatalogTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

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

    struct Case {
        bool keepPartial;
        QStringList gone;
    };
    const QStringList others = {"items_dupkey", "items_firstseen", "items_kind", "items_modified", "items_size"};
    const Case cases[] = {{false, others + QStringList{"items_hash", "items_taken"}}, {true, others}};
    int rows = 2;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.keepPartial ? "keeping the partial ones" : "all of them");
        store->suspendSearchIndexes(tc.keepPartial);
        const QMap<QString, QString> during = indexes();
        for (const QString& name : tc.gone)
            EXPECT_FALSE(during.contains(name)) << name.toStdString();
        for (auto it = during.constBegin(); it != during.constEnd(); ++it)
            EXPECT_EQ(full.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(during.size() + tc.gone.size(), full.size());
        for (const char* kept : {"items_loc", "items_parent", "items_dev"})
            EXPECT_TRUE(during.contains(kept)) << kept;

        // Rows written meanwhile are in the rebuilt indexes like any other.
        insertAll({fileRecord(QString("c%1.txt").arg(rows))});
        ++rows;
        store->restoreSearchIndexes();
        EXPECT_EQ(indexes(), full);
        store->restoreSearchIndexes();
        EXPECT_EQ(indexes(), full);
        EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(count("SELECT count(*) FROM items INDEXED BY items_size WHERE size>=0"), rows);
    }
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

namespace {

// What may happen to a first scan's new items between their writing and the
// load of their full-text rows.
struct Meanwhile {
    const char* name;
    std::function<void(CatalogFixture&)> act;
};

ItemRecord photo(const QString& path, int64_t size = 10)
{
    ItemRecord r = fileRecord(path, size);
    r.kind = ItemKind::image;
    r.metaText = "Canon";
    r.tags = {"zeta", "alpha"};
    return r;
}

// The catalog after a first scan's writes, `act` and a later batch, with the
// new volume's full-text rows staged or written batch by batch.
CatalogDump firstScan(const Meanwhile& m, bool staged, CatalogFixture& f)
{
    f.insertAll({fileRecord("other.txt", 1, "33333333-3333-3333-3333-333333333333")});
    if (staged) {
        f.store->suspendSearchIndexes();
        f.store->stageFullText(kDevice, kVolume);
    }
    f.insertAll({photo("d/a.jpg"), photo("d/b.jpg"), photo("c.jpg")});
    if (staged) {
        // Found by name only, until the load; another volume's new rows are
        // written as always.
        EXPECT_EQ(f.count("SELECT count(*) FROM items_fts"), 1);
        f.insertAll({fileRecord("late.txt", 1, "33333333-3333-3333-3333-333333333333")});
        EXPECT_EQ(f.count("SELECT count(*) FROM items_fts"), 2);
    } else {
        f.insertAll({fileRecord("late.txt", 1, "33333333-3333-3333-3333-333333333333")});
    }
    m.act(f);
    f.insertAll({photo("e.jpg")});
    if (staged)
        f.store->restoreSearchIndexes();
    return f.onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
}

} // namespace

TEST(CatalogStagedFullText, EveryChangeMeanwhileEndsAsWithoutStaging)
{
    const Meanwhile cases[] = {
        {"nothing", [](CatalogFixture&) {}},
        {"user tag", [](CatalogFixture& f) { f.store->addTag(f.idOf("d/a.jpg"), "mine"); }},
        {"note", [](CatalogFixture& f) { f.store->setNote(f.idOf("c.jpg"), "a note"); }},
        {"enrichment",
         [](CatalogFixture& f) {
             CatalogStore::Enrichment e;
             e.id = f.idOf("d/b.jpg");
             e.result.captured = CaptureSignal(CaptureSignal::placeNames);
             e.result.derived.place = "Oslo, Oslo, NO";
             f.store->writeEnrichment({e}, 2, at(6000));
         }},
        {"record changed",
         [](CatalogFixture& f) {
             ItemRecord r = photo("d/a.jpg", 99);
             r.metaText = "Nikon";
             f.store->writeBatch({}, {{f.idOf("d/a.jpg"), r}}, {}, 1, at(5000));
         }},
        {"row replaced at its location", [](CatalogFixture& f) { f.insertAll({photo("c.jpg", 77)}); }},
        {"folder deleted", [](CatalogFixture& f) { f.store->deleteSubtree(kDevice, kVolume, "d"); }},
        {"device deleted", [](CatalogFixture& f) { f.store->deleteDevice(kDevice); }},
    };
    for (const Meanwhile& m : cases) {
        SCOPED_TRACE(m.name);
        CatalogFixture plain;
        CatalogFixture staged;
        const CatalogDump expected = firstScan(m, false, plain);
        const CatalogDump got = firstScan(m, true, staged);
        EXPECT_EQ(lines(dumpDifferences(expected, got)), "");
        EXPECT_EQ(staged.text("PRAGMA integrity_check"), "ok");
    }
}

TEST(CatalogStagedFullText, TheLoadTellsListenersWhichRowsItAdded)
{
    CatalogFixture f;
    f.store->suspendSearchIndexes();
    f.store->stageFullText(kDevice, kVolume);
    // Two whole runs of rows and a rest, then a folder deleted meanwhile:
    // its items' staged rows are not loaded and not reported.
    QList<ItemRecord> records;
    for (int i = 0; i < 70; ++i)
        records << fileRecord(QString("%1/f%2.txt").arg(i % 7 == 3 ? "gone" : "kept").arg(i));
    records << fileRecord("a.txt") << fileRecord("b.txt");
    f.insertAll(records);
    QList<int64_t> kept;
    for (const ItemRecord& r : records)
        if (!r.path.startsWith("gone/"))
            kept << f.idOf(r.path);
    std::sort(kept.begin(), kept.end());
    f.store->deleteSubtree(kDevice, kVolume, "gone");
    QList<CatalogChange> seen;
    f.store->setChangeListener([&](const CatalogChange& c) { seen << c; });
    f.store->restoreSearchIndexes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].items, kept);
    EXPECT_EQ(f.count("SELECT count(*) FROM items_fts"), kept.size());
}

TEST(CatalogStagedFullText, OpeningTheStoreLoadsRowsAKilledScanLeftStaged)
{
    const Meanwhile nothing{"nothing", [](CatalogFixture&) {}};
    CatalogFixture plain;
    const CatalogDump expected = firstScan(nothing, false, plain);

    CatalogFixture f;
    f.insertAll({fileRecord("other.txt", 1, "33333333-3333-3333-3333-333333333333")});
    f.store->suspendSearchIndexes();
    f.store->stageFullText(kDevice, kVolume);
    f.insertAll({photo("d/a.jpg"), photo("d/b.jpg"), photo("c.jpg")});
    f.insertAll({fileRecord("late.txt", 1, "33333333-3333-3333-3333-333333333333")});
    f.insertAll({photo("e.jpg")});
    f.store.reset();
    f.store = std::make_unique<CatalogStore>(f.dir.path());
    EXPECT_EQ(lines(dumpDifferences(expected, f.onWriter([](SQLiteConnection& c) { return dumpCatalog(c); }))), "");
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");
}
