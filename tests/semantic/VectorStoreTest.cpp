/*
 * Exercises the vector store from both ends: some tests read the raw file and compare header and
 * row bytes, others append entries and check which items a search lists. Rows go to the file on
 * append, while the searchable index is filled when a usable search runs. Many tests therefore
 * search once before they append, cut or replace the file, so that a filled index has to notice
 * the change. A row's place in the file decides which row counts, so the order of the appends
 * matters in most of the ranking tests.
 */
#include "TempDir.h"
#include "VectorStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <cmath>
#include <random>
#include <thread>

using namespace qm;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

std::vector<float> randomVector(std::mt19937& rng, int dim)
{
    std::normal_distribution<float> normal;
    std::vector<float> v(static_cast<size_t>(dim));
    for (float& x : v)
        x = normal(rng);
    return v;
}

// A store in a temporary folder, with helpers to fill it.
class VectorStoreTest : public ::testing::Test {
protected:
    // The default name is shared by the tests without clashes, because the fixture, and with it
    // the folder, is built anew for each test.
    QString path(const char* name = "Vectors/dev-model.vec") const { return dir.file(QString::fromUtf8(name)); }

    // Item IDs count up from firstID and the locator is -1. The vectors come from the fixture's
    // generator, so a second call gives new vectors; pass another firstID as well, or the new rows
    // supersede the old ones.
    std::vector<VectorStore::Entry> randomEntries(int count, int dim, int64_t firstID = 1)
    {
        std::vector<VectorStore::Entry> out;
        for (int i = 0; i < count; ++i)
            out.push_back({firstID + i, -1, randomVector(rng, dim)});
        return out;
    }
    static std::vector<float> axis(int dim, int i, float sign = 1)
    {
        // The small filler keeps unrelated axes slightly apart from zero: with dim 8, axes 0 and 2
        // score about 0.02 against each other, while the same axis with sign -1 scores about
        // -0.998.
        std::vector<float> v(size_t(dim), 0.01f);
        v[size_t(i)] = sign;
        return v;
    }

    test::TempDir dir;
    // The fixed seed makes each test see the same vectors on every run, as long as its calls to
    // the generator keep their order.
    std::mt19937 rng{42};
};

} // namespace

TEST_F(VectorStoreTest, ANewFileIsJustTheHeader)
{
    VectorStore store(path(), QStringLiteral("abc"), 4);
    const QByteArray bytes = readAll(path());
    // Numbers are little-endian. The fields take 8 + 4 + 4 + 8 + 2 + 3 = 29 bytes, and zeros fill
    // the header up to 128, where the rows start.
    const QByteArray expected = QByteArray::fromHex("514d525645433031" // QMRVEC01
                                                    "01000000"         // version 1
                                                    "04000000"         // dim 4
                                                    "0000000000000000" // reserved
                                                    "0300"             // name length
                                                    "616263")          // abc
                                + QByteArray(128 - 29, '\0');
    EXPECT_EQ(bytes.toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(store.rowCount(), 0);
}

TEST_F(VectorStoreTest, LongModelNamesAreCutToAHundredBytes)
{
    VectorStore store(path(), QString(120, QLatin1Char('m')), 4);
    const QByteArray bytes = readAll(path());
    ASSERT_EQ(bytes.size(), 128);
    // The name length sits at byte 24 and the name at 26, so a cut name ends at byte 125 and two
    // padding bytes remain. Without the cut, 120 bytes would run past the header.
    EXPECT_EQ(uint8_t(bytes[24]), 100);
    EXPECT_EQ(bytes.mid(26, 100), QByteArray(100, 'm'));
    EXPECT_EQ(bytes.mid(126), QByteArray(2, '\0'));
}

TEST_F(VectorStoreTest, OpeningChecksOnlyMagicAndDimension)
{
    { VectorStore created(path(), QStringLiteral("abc"), 4); }
    QByteArray header = readAll(path());

    // Gives the error kind, or nullopt when the file opens. The probe file is rewritten on each
    // call, and the model name differs from the stored "abc" to show that a mismatch there does
    // not stop the opening.
    auto openKind = [&](const QByteArray& bytes, int dim) -> std::optional<VectorStoreError::Kind> {
        test::writeFile(path("Vectors/probe.vec"), bytes);
        try {
            VectorStore store(path("Vectors/probe.vec"), QStringLiteral("other model"), dim);
            return std::nullopt;
        } catch (const VectorStoreError& e) {
            return e.kind();
        }
    };
    QByteArray version7 = header;
    // Byte 8 is the low byte of the version field, right after the eight magic bytes.
    version7[8] = 7;
    QByteArray badMagic = header;
    badMagic[0] = 'X';
    // The header stores dimension 4, so asking for 5 has to fail; the next case is one byte short
    // of a whole header.
    EXPECT_EQ(openKind(header, 5), VectorStoreError::Kind::corrupt);
    EXPECT_EQ(openKind(header.left(127), 4), VectorStoreError::Kind::corrupt);
    EXPECT_EQ(openKind(badMagic, 4), VectorStoreError::Kind::corrupt);
    EXPECT_EQ(openKind(version7, 4), std::nullopt);
    EXPECT_EQ(openKind(header, 4), std::nullopt);
    // Nothing is repaired: the bad file keeps failing.
    EXPECT_EQ(readAll(path("Vectors/probe.vec")), header);
}

TEST_F(VectorStoreTest, AppendWritesQuantisedUnitRowsAndSkipsUnusableOnes)
{
    VectorStore store(path(), QStringLiteral("abc"), 3);
    // Two of the five entries can be stored, items 7 and 11. The unusable ones are dropped one by
    // one and do not make the whole batch fail.
    store.append({{7, -1, {1.0f, -0.25f, 0.0f}},
                  {8, 0, {1.0f, 2.0f}},                  // wrong length
                  {9, 0, {0, 0, 0}},                     // no norm
                  {10, 0, {NAN, 1, 1}},                  // unusable norm
                  {11, 900, {0.0f, 0.0f, -2.0f}}});
    const QByteArray bytes = readAll(path());
    // A row is 8 bytes of item ID, 4 of locator, 4 of scale and one signed byte per component,
    // which makes 16 + 3 = 19 here.
    ASSERT_EQ(bytes.size(), 128 + 2 * 19);
    const QByteArray first = bytes.mid(128, 19);
    // The squared length is 1 + 0.0625, so the largest component of the unit vector is about
    // 0.970. The scale maps that component to 127, and -0.25 becomes -31.75, rounded to -32, which
    // is the byte e0.
    const float unit = 1.0f / std::sqrt(1.0625f);
    float scale;
    std::memcpy(&scale, first.constData() + 12, 4);
    EXPECT_EQ(first.left(12).toHex(), QByteArray("0700000000000000ffffffff"));
    EXPECT_FLOAT_EQ(scale, unit / 127);
    EXPECT_EQ(first.mid(16).toHex(), QByteArray("7fe000")); // 127, -32, 0
    // The second row follows directly, with no gap for the three skipped entries: ID 11 is 0b and
    // locator 900 is 0x0384.
    EXPECT_EQ(bytes.mid(128 + 19, 12).toHex(), QByteArray("0b0000000000000084030000"));
    EXPECT_EQ(store.rowCount(), 2);

    // Nothing usable: the file is not touched.
    store.append({{1, 0, {0, 0, 0}}});
    store.append({});
    EXPECT_EQ(readAll(path()).size(), 128 + 2 * 19);
}

TEST_F(VectorStoreTest, ATornTailIsIgnoredThenCutByTheNextAppend)
{
    const int dim = 4, row = dim + 16;
    {
        VectorStore store(path(), QStringLiteral("abc"), dim);
        store.append(randomEntries(2, dim));
    }
    QByteArray bytes = readAll(path());
    // Half a row, 10 of 20 bytes, stands for an append that was interrupted. The file is then 178
    // bytes long, and (178 - 128) / 20 still gives two whole rows.
    test::writeFile(path(), bytes + QByteArray(row / 2, '\x55'));
    VectorStore store(path(), QStringLiteral("abc"), dim);
    EXPECT_EQ(store.rowCount(), 2);
    EXPECT_EQ(store.search(axis(dim, 0), 10).size(), 2u);
    store.append({{99, -1, axis(dim, 1)}});
    const QByteArray after = readAll(path());
    ASSERT_EQ(after.size(), 128 + 3 * row);
    // The whole rows must survive byte for byte, and the new row must start where the torn bytes
    // began. Appending behind them instead would shift every later row by 10 bytes.
    EXPECT_EQ(after.left(128 + 2 * row), bytes);
    EXPECT_EQ(after.mid(128 + 2 * row, 8).toHex(), QByteArray("6300000000000000"));
    const auto hits = store.search(axis(dim, 1), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].itemID, 99);
}

TEST_F(VectorStoreTest, ALaterRowOfTheSameItemAndLocatorSupersedes)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    store.append({{1, 5, axis(dim, 0)}, {2, -1, axis(dim, 2)}});
    EXPECT_EQ(store.search(axis(dim, 0), 5).front().itemID, 1); // indexed before the new row
    // Same item and same locator, but the opposite direction. If the old row stayed live, item 1
    // would still score near 1 and come first.
    store.append({{1, 5, axis(dim, 0, -1)}});
    const auto hits = store.search(axis(dim, 0), 5);
    // A search has no lower limit on the score, so item 1 is still listed although it now points
    // away from the query.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].itemID, 2); // near 0 beats the newer, opposite row
    EXPECT_EQ(hits[1].itemID, 1);
    EXPECT_LT(hits[1].score, -0.9f);
}

TEST_F(VectorStoreTest, EachItemIsListedOnceWithItsBestRow)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    // The larger w is, the closer the vector lies to axis 0. Against that axis 0.95 scores about
    // 0.999 and 0.9 about 0.995, so item 1 wins by its locator 900 row alone; its other rows score
    // below item 2.
    auto near = [&](float w) {
        std::vector<float> v(dim, 0.0f);
        v[0] = w;
        v[1] = 1 - w;
        return v;
    };
    store.append({{1, -1, near(0.2f)}, {1, 0, near(0.5f)}, {1, 900, near(0.95f)}, {1, 1800, near(0.7f)},
                  {2, -1, near(0.9f)}});
    const auto hits = store.search(axis(dim, 0, 1), 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].itemID, 1);
    EXPECT_EQ(hits[0].locator, 900);
    EXPECT_EQ(hits[1].itemID, 2);
    // The limit counts items, not rows: five rows are stored, yet one hit is asked for and one
    // comes back.
    EXPECT_EQ(store.search(axis(dim, 0, 1), 1).size(), 1u);
}

TEST_F(VectorStoreTest, AnOwnTextRowRetiresEveryEarlierRowOfItsItem)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    // The extra 0.5 lowers the score against axis 2 to about 0.9. Item 1's passage at 900 matches
    // that axis fully, so item 2 can come first only when that passage is retired.
    std::vector<float> mostlyTwo = axis(dim, 2);
    mostlyTwo[4] = 0.5f;
    store.append({{1, -1, axis(dim, 0)}, {1, 0, axis(dim, 1)}, {1, 900, axis(dim, 2)}, {2, 0, mostlyTwo}});
    store.search(axis(dim, 0), 5); // the first rows are indexed before the change
    // The item changed: its new text has no passages at these offsets.
    store.append({{1, -1, axis(dim, 3)}});
    const auto hits = store.search(axis(dim, 2), 5);
    // Item 1 stays in the list through its new text row on axis 3, with a score of about 0.02.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].itemID, 2);
    EXPECT_EQ(hits[1].itemID, 1);
    EXPECT_EQ(hits[1].locator, -1); // only the new text row is left
    // Passages appended after the text row count again.
    store.append({{1, 900, axis(dim, 2)}});
    // Retirement reaches backwards only: the passage stands after the text row in the file, so it
    // counts and beats item 2 again.
    const auto again = store.search(axis(dim, 2), 5);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].itemID, 1);
    EXPECT_EQ(again[0].locator, 900);
}

TEST_F(VectorStoreTest, ATombstoneHidesTheItem)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    store.append({{1, -1, axis(dim, 0)}, {1, 0, axis(dim, 0)}, {2, -1, axis(dim, 1)}});
    const int64_t tomb[] = {1};
    store.appendTombstones(tomb);
    // A tombstone is a row of its own, so the count goes from three to four, and nothing is
    // removed from the file. It hides the item's text row and its passage alike.
    EXPECT_EQ(store.rowCount(), 4);
    const auto hits = store.search(axis(dim, 0), 5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].itemID, 2);
    // A later vector brings the item back.
    store.append({{1, -1, axis(dim, 0)}});
    EXPECT_EQ(store.search(axis(dim, 0), 5).front().itemID, 1);
}

TEST_F(VectorStoreTest, HeldItemsAreThoseWhoseNewestRowIsAVector)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    const int64_t asked[] = {1, 2, 3, 4};
    // An empty store answers with an empty list. Item 3 is never stored and has to stay out of the
    // later answers too.
    EXPECT_TRUE(store.heldItems(asked).empty()); // no file rows yet
    store.append({{1, -1, axis(dim, 0)}, {2, -1, axis(dim, 1)}, {4, -1, axis(dim, 2)}, {4, 0, axis(dim, 3)}});
    const int64_t tomb[] = {2};
    store.appendTombstones(tomb);
    // Item 4 has two rows but is named once, and item 2 is left out because its tombstone is newer
    // than its vector.
    EXPECT_EQ(store.heldItems(asked), (std::vector<int64_t>{1, 4}));
    store.append({{2, -1, axis(dim, 1)}});
    EXPECT_EQ(store.heldItems(asked), (std::vector<int64_t>{1, 2, 4}));
}

TEST_F(VectorStoreTest, TheScoringModeFollowsRowsAndK)
{
    const int dim = 16;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    // Exactly 2000 rows are still scored one by one; the single row added below tips the same
    // query into the prefilter.
    store.append(randomEntries(2000, dim));
    const auto query = randomVector(rng, dim);
    store.search(query, 100);
    EXPECT_EQ(store.lastSearch().mode, VectorStore::Mode::exact);
    EXPECT_EQ(store.lastSearch().scored, 2000);

    // Starting at 5000 keeps clear of IDs 1 to 2000. A reused ID would supersede a row instead of
    // adding an item.
    store.append(randomEntries(1, dim, 5000));
    const auto prefiltered = store.search(query, 100);
    EXPECT_EQ(store.lastSearch().mode, VectorStore::Mode::prefilter);
    EXPECT_EQ(store.lastSearch().candidates, 2000);
    EXPECT_GE(store.lastSearch().scored, 2000); // ties at the threshold may add some
    EXPECT_LE(store.lastSearch().scored, 2001);
    EXPECT_EQ(prefiltered.size(), 100u);

    // With the same 2001 rows, a large k alone brings back exact scoring, and so does the last
    // argument of the next search.
    store.search(query, 600);
    EXPECT_EQ(store.lastSearch().mode, VectorStore::Mode::exact);
    store.search(query, 100, std::nullopt, true);
    EXPECT_EQ(store.lastSearch().mode, VectorStore::Mode::exact);
    // The third argument asks for 100 candidates, which is under the floor, so the store reports
    // 400.
    store.search(query, 10, 100);
    EXPECT_EQ(store.lastSearch().candidates, 400); // never fewer than 400
}

TEST_F(VectorStoreTest, ThePrefilterFindsAStoredVectorAndScoresLikeExact)
{
    const int dim = 32;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    auto entries = randomEntries(5000, dim);
    store.append(entries);
    const auto& target = entries[1234];
    const auto filtered = store.search(target.vector, 20);
    // Without this check the comparison below could pass by setting one exact search against
    // another.
    ASSERT_EQ(store.lastSearch().mode, VectorStore::Mode::prefilter);
    const auto exact = store.search(target.vector, 20, std::nullopt, true);
    ASSERT_FALSE(filtered.empty());
    EXPECT_EQ(filtered[0].itemID, target.itemID);
    // Whole hits are compared here, not just IDs: the prefilter may choose which rows are scored,
    // but must not change the score of a row it keeps.
    EXPECT_EQ(filtered[0], exact[0]);
    EXPECT_GT(filtered[0].score, 0.99f);
}

TEST_F(VectorStoreTest, BadQueriesGiveNothingAndLoadNothing)
{
    const int dim = 4;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    store.append(randomEntries(3, dim));
    // The three queries fail for different reasons: wrong length, no norm and a k of zero. Each
    // has to be turned down before the file is mapped, which the zero counts below confirm.
    EXPECT_TRUE(store.search(std::vector<float>{1, 0, 0}, 5).empty());
    EXPECT_TRUE(store.search(std::vector<float>{0, 0, 0, 0}, 5).empty());
    EXPECT_TRUE(store.search(std::vector<float>{1, 0, 0, 0}, 0).empty());
    EXPECT_EQ(store.loadedRows(), 0);
    EXPECT_EQ(store.mappedBytes(), 0u);
    // The first usable query maps the file and loads all three rows; the append had not done so.
    EXPECT_EQ(store.search(std::vector<float>{1, 0, 0, 0}, 5).size(), 3u);
    EXPECT_EQ(store.loadedRows(), 3);
}

TEST_F(VectorStoreTest, DestroyDeletesTheFileAndEmptiesTheIndex)
{
    const int dim = 4;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    store.append(randomEntries(3, dim));
    // Fills the index first, so that destroy has something to empty.
    EXPECT_EQ(store.search(axis(dim, 0), 5).size(), 3u);
    QFile::remove(path()); // already gone
    store.destroy();
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(store.loadedRows(), 0);
    EXPECT_EQ(store.rowCount(), 0);
    // A second destroy does no harm, and a search then finds nothing. An append throws, so a
    // destroyed store does not quietly start a new file.
    store.destroy();
    EXPECT_TRUE(store.search(axis(dim, 0), 5).empty());
    EXPECT_THROW(store.append(randomEntries(1, dim)), VectorStoreError);
}

TEST_F(VectorStoreTest, AFileCutShortWhileOpenIsIndexedAgain)
{
    const int dim = 8, row = dim + 16;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    auto entries = randomEntries(300, dim);
    store.append(entries);
    EXPECT_EQ(store.search(entries[0].vector, 5).size(), 5u);
    ASSERT_EQ(store.loadedRows(), 300);
    // Leaves 100 whole rows and 8 of the 24 bytes of the next one, while the store still has 300
    // rows loaded.
    ASSERT_TRUE(QFile::resize(path(), 128 + 100 * row + row / 3));
    const auto hits = store.search(entries[42].vector, 300);
    EXPECT_EQ(store.loadedRows(), 100);
    ASSERT_EQ(hits.size(), 100u);
    EXPECT_EQ(hits[0].itemID, entries[42].itemID);
    for (const auto& h : hits)
        EXPECT_LE(h.itemID, entries[99].itemID);
    // Appends go on from the whole rows that are left.
    store.append({{7777, -1, entries[250].vector}});
    // The original row of this vector, item 251, went with the cut, so 7777 is the match. The
    // count of 101 shows that the partial row was dropped as well.
    EXPECT_EQ(store.search(entries[250].vector, 1).front().itemID, 7777);
    EXPECT_EQ(store.rowCount(), 101);
}

TEST_F(VectorStoreTest, AFileReplacedWhileOpenIsIndexedAgain)
{
    const int dim = 8;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    auto entries = randomEntries(50, dim);
    // The first file has 50 rows with IDs from 1, and its replacement has 80 with IDs from 1000.
    // By size alone the swap would look like 30 appended rows.
    store.append(entries);
    EXPECT_EQ(store.search(entries[0].vector, 5).size(), 5u);
    // Another file with more rows takes the name; the old mapping must not grow over it.
    {
        VectorStore other(path("Vectors/other.vec"), QStringLiteral("abc"), dim);
        other.append(randomEntries(80, dim, 1000));
    }
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::rename(path("Vectors/other.vec"), path()));
    const auto hits = store.search(entries[0].vector, 200);
    EXPECT_EQ(store.loadedRows(), 80);
    ASSERT_EQ(hits.size(), 80u);
    for (const auto& h : hits)
        EXPECT_GE(h.itemID, 1000);
}

TEST_F(VectorStoreTest, FourThreadsSearchingAndAppendingShareOneStore)
{
    const int dim = 24;
    VectorStore store(path(), QStringLiteral("abc"), dim);
    store.append(randomEntries(2500, dim));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // std::mt19937 is not safe to share between threads, so each thread seeds its own and
            // leaves the fixture's generator alone.
            std::mt19937 local{static_cast<uint32_t>(t)};
            try {
                for (int i = 0; i < 30; ++i) {
                    // Threads 0 and 2 append and threads 1 and 3 search. A search asks for at most
                    // 39 hits and 2500 items are stored beforehand, so a short answer is a failure
                    // whatever the writers have done.
                    if (t % 2 == 0) {
                        std::vector<VectorStore::Entry> batch;
                        for (int j = 0; j < 20; ++j)
                            batch.push_back({100000 + t * 10000 + i * 20 + j, -1, randomVector(local, dim)});
                        store.append(batch);
                    } else if (store.search(randomVector(local, dim), 10 + i).size() != size_t(10 + i)) {
                        ++failures;
                    }
                }
            } catch (const std::exception&) {
                // An exception leaving a thread function would end the whole program, so it is
                // counted instead.
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // The writers' ID ranges start at 100000 and 120000 and span 600 each, so no row supersedes
    // another: 2500 + 1200 = 3700.
    EXPECT_EQ(store.rowCount(), 2500 + 2 * 30 * 20);
    // The last append may have come after the last search, so one more search brings the index
    // level with the file.
    store.search(randomVector(rng, dim), 5);
    EXPECT_EQ(store.loadedRows(), store.rowCount());
}
