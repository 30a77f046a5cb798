// The search index file beside the catalog: every write of the items or
// their full-text rows gives the catalog a new search stamp (and nothing
// else does), and a file that is damaged in any way is never loaded, so a
// command answers by SQL instead.
#include "SearchFixture.h"

#include "AcceleratorIndexFile.h"
#include "Defaults.h"
#include "SearchAccelerator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace qm {
namespace {

using namespace qm::test;

class SearchIndexFileTest : public ::testing::Test, public SearchFixture {
protected:
    TempDir settingsDir;
    Defaults defaults{settingsDir.path() + QStringLiteral("/settings.conf")};

    QByteArray stamp()
    {
        return store->searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); });
    }

    QString path() const { return AcceleratorIndexFile::pathBeside(store->url()); }

    void writeFile()
    {
        SearchAccelerator builder(*store, &defaults);
        builder.startBuilding();
        ASSERT_TRUE(builder.waitForBuild(20'000));
        ASSERT_EQ(AcceleratorIndexFile::stampOf(path()), stamp());
    }
};

TEST_F(SearchIndexFileTest, EveryWriteOfItemsOrTheirTextGivesANewStampAndNothingElseDoes)
{
    insert({fileRecord("Root/holiday.jpg"), fileRecord("Root/report.pdf"), folderRecord("Root/Sub"),
            fileRecord("Root/Sub/notes.txt")});
    const int64_t id = idOf(QStringLiteral("Root/holiday.jpg"));
    struct Case {
        const char* what;
        std::function<void()> write;
        bool changes;
    };
    const Case cases[] = {
        {"a batch of new items", [&] { insert({fileRecord("Root/new.txt")}); }, true},
        {"an item rewritten",
         [&] { store->writeBatch({}, {{id, fileRecord("Root/holiday.jpg", 99)}}, {}, ++scanNo, at(1'700'000'000)); },
         true},
        {"items seen again", [&] { store->writeBatch({}, {}, {id}, ++scanNo, at(1'700'000'100)); }, true},
        {"a tag", [&] { store->addTag(id, QStringLiteral("zebra")); }, true},
        {"a tag taken off", [&] { store->removeTag(id, QStringLiteral("zebra")); }, true},
        {"a note", [&] { store->setNote(id, QStringLiteral("beach")); }, true},
        {"a folder seen again",
         [&] { store->touchSubtree(kDevice, kVolume, QStringLiteral("Root/Sub"), ++scanNo, at(1'700'000'150)); }, true},
        {"rows marked removed",
         [&] { store->markRemoved(kDevice, kVolume, std::nullopt, ++scanNo, at(1'700'000'200)); }, true},
        {"raw SQL on the items", [&] { exec("UPDATE items SET size = size + 1"); }, true},
        {"a folder deleted", [&] { store->deleteSubtree(kDevice, kVolume, QStringLiteral("Root/Sub")); }, true},
        {"the drive mirror", [&] { store->replaceDeviceInfo({}); }, false},
        {"a read", [&] { search->search(request(QStringLiteral("holiday")), 10, 0); }, false},
        {"a device deleted", [&] { store->deleteDevice(kDevice); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = stamp();
        ASSERT_FALSE(before.isEmpty());
        c.write();
        EXPECT_EQ(stamp() != before, c.changes);
    }
}

// Damage of every sort: the file is not loaded, a command's accelerator
// never serves from it, and searches are SQL's.
TEST_F(SearchIndexFileTest, ADamagedFileIsNeverLoaded)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 300; ++k)
        records.append(fileRecord(QStringLiteral("Root/holiday %1 report.txt").arg(k), 10 + k));
    insert(records);
    writeFile();
    QFile good(path());
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    ASSERT_GT(bytes.size(), 4096);
    ASSERT_TRUE(AcceleratorIndexFile::load(path()));

    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"cut in half", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"one byte short", [](QByteArray b) { return b.left(b.size() - 1); }},
        {"one byte more", [](QByteArray b) { return b + '\0'; }},
        {"a byte flipped in the middle", [](QByteArray b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x10); return b; }},
        {"a byte flipped in the last section", [](QByteArray b) { b[b.size() - 70] = char(b[b.size() - 70] ^ 1); return b; }},
        {"a section table entry changed", [](QByteArray b) { b[128 + 16] = char(b[128 + 16] + 1); return b; }},
        {"another layout", [](QByteArray b) { b[8] = char(b[8] + 1); return b; }},
        {"nothing but the header", [](QByteArray b) { return b.left(128); }},
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"garbage", [](QByteArray b) {
             for (qsizetype k = 0; k < b.size(); ++k)
                 b[k] = char((k * 2654435761u) >> 13);
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.damage(bytes));
        f.close();
        EXPECT_FALSE(AcceleratorIndexFile::load(path()));
        const std::shared_ptr<SearchAccelerator> fromFile = SearchAccelerator::fromFile(*store, &defaults);
        EXPECT_TRUE(!fromFile || !fromFile->isReady());
        CatalogSearch s(*store);
        s.setAccelerator(fromFile);
        StatementLog log(*store);
        const SearchOutcome got = s.search(request(QStringLiteral("holiday")), 50, 0);
        EXPECT_TRUE(log.take().join(QLatin1Char(' ')).contains(QStringLiteral("items_fts MATCH")));
        EXPECT_EQ(got.total, 300);
    }
    // Written again, it serves again.
    QFile::remove(path());
    writeFile();
    const std::shared_ptr<SearchAccelerator> fromFile = SearchAccelerator::fromFile(*store, &defaults);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->isReady());
}

} // namespace
} // namespace qm
