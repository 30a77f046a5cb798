// Meaning search as the application wires it: the built-in embedding,
// the indexer and the real lookup behind catalog search, on a catalog
// written by the real item writer.
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "EmbeddingBackends.h"
#include "MeaningSearch.h"
#include "SearchRequest.h"
#include "TempDir.h"
#include "TestItems.h"
#include "WordVectorBackend.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm {
namespace {

// Runs a whole meaning search from written items to ranked rows. The fixture opens a fresh catalog
// for each test and skips when the built-in word table is not the current embedding. A test writes
// records, has MeaningIndexing embed them, then queries through a CatalogSearch given a
// MeaningLookup on the same store. One test checks the ranking, the other checks that searching
// keeps working while a second thread indexes into that store.
const QString kDevice = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kOther = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");

// Time zone, locale and the current time are fixed, so a query reads the same on whatever machine
// and day the test runs.
SearchRequest request(const QString& text)
{
    SearchRequest r;
    r.text = text;
    r.calendar.timeZoneID = QStringLiteral("UTC");
    r.calendar.locale = QStringLiteral("en_US");
    r.now = 1'710'000'000;
    return r;
}

class MeaningSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset precedes current() and is repeated in TearDown, so a backend picked in one
        // test is not carried into the next.
        EmbeddingBackends::resetForTesting();
        backend = EmbeddingBackends::current();
        // After a skip here GoogleTest does not run the test body, so the store left null below is
        // not used. TearDown still runs.
        if (!backend || backend->id() != WordVectorBackend::builtInID())
            GTEST_SKIP() << "the built-in word table is not installed";
        store = std::make_unique<CatalogStore>(dir.file(QStringLiteral("catalog")));
    }
    void TearDown() override { EmbeddingBackends::resetForTesting(); }

    void write(const QList<ItemRecord>& records, const QString& device)
    {
        // Each call takes a new scan number for its device, so the batches of two devices belong
        // to separate scans.
        store->writeBatch(records, {}, {}, store->newScanNo(device),
                          QDateTime::fromSecsSinceEpoch(1'705'000'000, QTimeZone::utc()));
    }

    static ItemRecord photo(const QString& device, const QString& path, const QString& labels)
    {
        ItemRecord r = test::itemRecord(device, kVolume, path, ItemKind::image, 2'000'000);
        r.derived.labels = labels;
        return r;
    }

    // The folder is declared before the store, so it is destroyed after it and the catalog files
    // outlive their user.
    test::TempDir dir;
    std::unique_ptr<CatalogStore> store;
    EmbeddingBackends::BackendPtr backend;
};

TEST_F(MeaningSearchTest, APhotoLabelledDogIsTheFirstHitOfPuppy)
{
    write({photo(kDevice, QStringLiteral("Photos/2021/IMG_0001.jpg"), QStringLiteral("dog")),
           photo(kDevice, QStringLiteral("Photos/2021/IMG_0002.jpg"), QStringLiteral("car")),
           photo(kDevice, QStringLiteral("Photos/2021/IMG_0003.jpg"), QStringLiteral("bicycle")),
           test::itemRecord(kDevice, kVolume, QStringLiteral("Work/Finance/Budget2024.xlsx"), ItemKind::spreadsheet),
           test::itemRecord(kDevice, kVolume, QStringLiteral("src/parser/main.cpp"), ItemKind::code)},
          kDevice);
    const int64_t handled = MeaningIndexing::indexDevices(*store, {{kDevice, QStringLiteral("Disk")}}, *backend,
                                                          MeaningIndexing::capBytes(500), false, {}, {});
    // All five records count as handled, including the spreadsheet and the source file, which have
    // no label set here.
    EXPECT_EQ(handled, 5);

    CatalogSearch search(*store, std::make_shared<MeaningLookup>(*store));
    const SearchOutcome outcome = search.search(request(QStringLiteral("meaning:puppy")), 50, 0);
    ASSERT_FALSE(outcome.rows.isEmpty());
    EXPECT_EQ(outcome.rows[0].name, QStringLiteral("IMG_0001.jpg"));
    // "puppy" is in no name: without the lookup nothing is found.
    CatalogSearch words(*store);
    EXPECT_TRUE(words.search(request(QStringLiteral("meaning:puppy")), 50, 0).rows.isEmpty());
}

TEST_F(MeaningSearchTest, SearchesWhileAnotherThreadIndexes)
{
    QList<ItemRecord> first, second;
    for (int i = 0; i < 600; ++i) {
        // The index makes each path unique. Multiples of 3 are labelled dog, which gives 200 dogs
        // and 400 cats on this device.
        first << photo(kDevice, QStringLiteral("Photos/%1/IMG_%2.jpg").arg(2000 + i % 20).arg(i),
                       i % 3 ? QStringLiteral("cat") : QStringLiteral("dog"));
        second << photo(kOther, QStringLiteral("Camera/IMG_%1.jpg").arg(i), QStringLiteral("dog"));
    }
    write(first, kDevice);
    write(second, kOther);
    // The first device is indexed before the thread starts, so even the earliest search has dogs
    // to find.
    MeaningIndexing::indexDevices(*store, {{kDevice, QStringLiteral("One")}}, *backend, MeaningIndexing::capBytes(500),
                                  false, {}, {});

    // Both threads touch these values while the other runs, hence atomics. The lambda holds
    // references to locals, so the thread has to be joined before the test returns.
    std::atomic<bool> started{false}, finished{false};
    std::atomic<int64_t> handled{0};
    std::thread indexer([&] {
        handled = MeaningIndexing::indexDevices(*store, {{kOther, QStringLiteral("Two")}}, *backend,
                                                MeaningIndexing::capBytes(500), false, {},
                                                [&](const MeaningIndexing::Target&, const SemanticIndexer::Progress&) {
                                                    started = true;
                                                });
        finished = true;
    });
    CatalogSearch search(*store, std::make_shared<MeaningLookup>(*store));
    // If the indexer ends after two searches, the loop still makes three more, so the count
    // compared below is at least 5.
    int searches = 0, found = 0;
    // Searches go on until the indexer is done, and at least a few meet it.
    while (!finished || searches < 5) {
        const SearchOutcome o = search.search(request(QStringLiteral("meaning:puppy")), 20, 0);
        ++searches;
        // A search adds 1 however many rows it returns. Equality with the number of searches
        // therefore means that not one came back empty.
        found += o.rows.isEmpty() ? 0 : 1;
    }
    indexer.join();
    EXPECT_TRUE(started.load());
    EXPECT_EQ(found, searches);
    // The total covers the target passed to the thread, 600 items of the second device, and not
    // the 1200 in the store.
    EXPECT_EQ(handled.load(), 600);
}

} // namespace
} // namespace qm
