// The search index file beside the catalog: every write of the items or
// their full-text rows gives the catalog a new search stamp (and nothing
// else does, not even marking items seen, which no copy of the search data
// holds), and a file that is damaged in any way is never loaded, so a
// command answers by SQL instead.
#include "SearchFixture.h"

#include "AcceleratorIndexFile.h"
#include "Defaults.h"
#include "SearchAccelerator.h"
#include "SearchIndexDelta.h"
#include "SearchIndexPreload.h"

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
    const int64_t gone = idOf(QStringLiteral("Root/Sub/notes.txt"));
    // The writes of a rescan, in the order a scan makes them: a batch that
    // rewrites what changed and marks the rest seen, then the removal
    // marking of what it did not see.
    auto rescan = [&](std::optional<int64_t> changed, std::optional<int64_t> missing) {
        const int64_t no = ++scanNo;
        const QList<int64_t> all = store->writer().sync([](SQLiteConnection& c) {
            QList<int64_t> ids;
            c.query(QStringLiteral("SELECT id FROM items"), {}, [&](SQLiteConnection::Statement& r) { ids << r.int64(0); });
            return ids;
        });
        QList<int64_t> seen;
        QList<std::pair<int64_t, ItemRecord>> updates;
        for (const int64_t item : all) {
            if (item == changed)
                updates.append({item, fileRecord(QStringLiteral("Root/holiday.jpg"), 1000 + no)});
            else if (item != missing)
                seen.append(item);
        }
        store->writeBatch({}, updates, seen, no, at(1'700'000'000 + no));
        store->markRemoved(kDevice, kVolume, std::nullopt, no, at(1'700'000'000 + no));
    };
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
        // When an item was last seen is in no copy of the search data.
        {"items seen again", [&] { store->writeBatch({}, {}, {id}, ++scanNo, at(1'700'000'100)); }, false},
        {"an unchanged rescan", [&] { rescan(std::nullopt, std::nullopt); }, false},
        {"a rescan with one file changed", [&] { rescan(id, std::nullopt); }, true},
        {"a rescan with one file gone", [&] { rescan(std::nullopt, gone); }, true},
        {"a rescan with that file back", [&] { rescan(std::nullopt, std::nullopt); }, true},
        {"another unchanged rescan", [&] { rescan(std::nullopt, std::nullopt); }, false},
        {"a tag", [&] { store->addTag(id, QStringLiteral("zebra")); }, true},
        {"a tag taken off", [&] { store->removeTag(id, QStringLiteral("zebra")); }, true},
        {"a note", [&] { store->setNote(id, QStringLiteral("beach")); }, true},
        {"a folder seen again",
         [&] { store->touchSubtree(kDevice, kVolume, QStringLiteral("Root/Sub"), ++scanNo, at(1'700'000'150)); }, false},
        {"a folder's rows marked removed",
         [&] { store->markRemoved(kDevice, kVolume, QStringLiteral("Root/Sub"), ++scanNo, at(1'700'000'160)); }, true},
        {"the folder seen again, its rows back",
         [&] { store->touchSubtree(kDevice, kVolume, QStringLiteral("Root/Sub"), ++scanNo, at(1'700'000'170)); }, true},
        {"a folder that could not be read",
         [&] { store->touchProtectedSubtree(kDevice, kVolume, QStringLiteral("Root/Sub"), ++scanNo, at(1'700'000'180)); },
         false},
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

// A search from the command line reads the file while the program starts:
// what was read serves only the catalog state it holds, once; any other
// state is loaded afresh from the files, or not at all.
TEST_F(SearchIndexFileTest, AFileReadAheadServesOnlyTheStateItHolds)
{
    insert({fileRecord("Root/holiday.jpg"), fileRecord("Root/report.pdf")});
    writeFile();
    const QString folder = QFileInfo(store->url()).absolutePath();
    const QString aside = path() + QStringLiteral(".aside");
    struct Case {
        const char* what;
        std::function<void()> beforeReading;
        std::function<void()> afterReading; // the catalog and its files once the file was read
        std::function<QByteArray()> stamp;  // the state asked for
        size_t documents;                   // 0: no index
    };
    const Case cases[] = {
        {"the state read, its file gone since", [] {}, [&] { ASSERT_TRUE(QFile::rename(path(), aside)); },
         [&] { return stamp(); }, 2},
        {"the catalog written since, the file not", [] {}, [&] { insert({fileRecord("Root/new.txt")}); },
         [&] { return stamp(); }, 0},
        {"the catalog and its file written since", [] {},
         [&] {
             insert({fileRecord("Root/newer.txt")});
             writeFile();
         },
         [&] { return stamp(); }, 4},
        {"a state the file never held", [] {}, [] {}, [] { return QByteArray("no such state"); }, 0},
        {"no file at all", [&] { ASSERT_TRUE(QFile::rename(path(), aside)); }, [] {}, [&] { return stamp(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.beforeReading();
        const SearchIndexPreload preload(folder);
        preload.wait();
        c.afterReading();
        const std::unique_ptr<AcceleratorIndex> got = loadSearchIndexAt(store->url(), c.stamp());
        EXPECT_EQ(got ? got->documents() : 0, c.documents);
        // Taken once at most.
        EXPECT_FALSE(SearchIndexPreload::take(store->url(), c.stamp()));
        if (QFileInfo::exists(aside))
            ASSERT_TRUE(QFile::rename(aside, path()));
    }
}

} // namespace
} // namespace qm
