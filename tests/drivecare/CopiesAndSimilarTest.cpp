/*
 * Fills a catalog with rows that have no files behind them and checks the two DriveCare reads that
 * start from one item: its copies, matched by fingerprint text, and its look-alikes, matched by
 * image hash. Each test inserts first, marks rows removed where it needs to, and only then asks,
 * since idOf turns paths into the ids the catalog assigned. Answers arrive as futures, so the
 * tests block on wait before they compare.
 */
#include "DriveCare.h"

#include "DriveCareFixture.h"
#include "TestItems.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qm::test {
namespace {

struct CopiesAndSimilarTest : ::testing::Test, DriveCareFixture {
    template <class T>
    static T wait(QFuture<T> f)
    {
        f.waitForFinished();
        return f.result();
    }

    // Sorted, so a test compares which rows came back and not their order. Expected lists must
    // then be written in ascending id, here the order of insertion.
    QList<int64_t> copyIds(int64_t id)
    {
        QList<int64_t> ids;
        for (const CatalogRow& r : wait(care.copiesOfItem(id)))
            ids << r.id;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static ItemRecord image(const QString& path, std::optional<uint64_t> dhash)
    {
        ItemRecord r = itemRecord(kDevice, kVolume, path, ItemKind::image);
        r.derived.dhash = dhash;
        return r;
    }
};

TEST_F(CopiesAndSimilarTest, copiesAreThePresentItemsWithTheSameFingerprintTextTheItemIncluded)
{
    const QString h = QStringLiteral("sha256:aaaa");
    insert({copyRow(kDevice, "one.jpg", h), copyRow(kDevice2, "two.jpg", h), copyRow(kDevice3, "three.jpg", h),
            copyRow(kDevice, "partial.jpg", QStringLiteral("p256:aaaa")), copyRow(kDevice, "bare.jpg", std::nullopt),
            copyRow(kDevice, "gone.jpg", QStringLiteral("sha256:bbbb")), copyRow(kDevice2, "kept1.jpg", "sha256:bbbb"),
            copyRow(kDevice3, "kept2.jpg", "sha256:bbbb"), copyRow(kDevice, "gonebare.jpg", std::nullopt)});
    markRemoved("gone.jpg");
    markRemoved("gonebare.jpg");

    const QList<CatalogRow> rows = wait(care.copiesOfItem(idOf("one.jpg")));
    ASSERT_EQ(rows.size(), 3);
    // A set drops repeats, so with the size of 3 above this proves one row per device.
    QSet<QString> devices;
    for (const CatalogRow& r : rows)
        devices << r.deviceID;
    EXPECT_EQ(devices, (QSet<QString>{kDevice, kDevice2, kDevice3}));
    EXPECT_EQ(copyIds(idOf("one.jpg")),
              (QList<int64_t>{idOf("one.jpg"), idOf("two.jpg", kDevice2), idOf("three.jpg", kDevice3)}));

    // A partial and a full fingerprint of the same digest are not copies.
    EXPECT_EQ(copyIds(idOf("partial.jpg")), QList<int64_t>{idOf("partial.jpg")});
    // Two null fingerprints do not match: bare.jpg and gonebare.jpg both lack one, yet neither
    // brings the other back.
    EXPECT_EQ(copyIds(idOf("bare.jpg")), QList<int64_t>{idOf("bare.jpg")});
    // A removed item is left out, its copies are not; without a fingerprint
    // it comes back alone, removed or not.
    EXPECT_EQ(copyIds(idOf("gone.jpg")), (QList<int64_t>{idOf("kept1.jpg", kDevice2), idOf("kept2.jpg", kDevice3)}));
    EXPECT_EQ(copyIds(idOf("gonebare.jpg")), QList<int64_t>{idOf("gonebare.jpg")});
    EXPECT_EQ(copyIds(987654), QList<int64_t>{});
}

TEST_F(CopiesAndSimilarTest, copiesStopAtAHundred)
{
    // One row more than the hundred in the test's name, so a read without a cap would return 101.
    QList<ItemRecord> rows;
    for (int i = 0; i < 101; ++i)
        rows << copyRow(kDevice, QStringLiteral("c%1.jpg").arg(i), QStringLiteral("sha256:cccc"));
    insert(rows);
    EXPECT_EQ(wait(care.copiesOfItem(idOf("c50.jpg"))).size(), DriveCare::copiesLimit);
}

TEST_F(CopiesAndSimilarTest, similarImagesAreTheNearestByDifferingBits)
{
    const uint64_t own = 0x8000'0000'0000'00F0ull; // negative as a signed column
    // Distances from own: ^0x3, ^0x5 and ^0x9 flip two bits each, ^0x8000'0000'0000'0000 flips the
    // top bit alone, and ~own flips all 64. The top-bit case gives 1 only if bits are counted
    // rather than values subtracted.
    insert({image("own.jpg", own), image("same.jpg", own), image("far.jpg", ~own),
            // Three at distance 2, written so that id and fingerprint order agree.
            image("two-a.jpg", own ^ 0x3ull), image("two-b.jpg", own ^ 0x5ull), image("two-c.jpg", own ^ 0x9ull),
            image("one.jpg", own ^ 0x8000'0000'0000'0000ull), image("none.jpg", std::nullopt),
            itemRecord(kDevice, kVolume, "plain.txt")});
    const auto similar = [&](const QString& path, int maxDistance, int limit) {
        return wait(care.similarImages(idOf(path), maxDistance, limit));
    };

    EXPECT_EQ(similar("own.jpg", 6, 12),
              (QList<SimilarImage>{{idOf("same.jpg"), 0},
                                   {idOf("one.jpg"), 1},
                                   {idOf("two-a.jpg"), 2},
                                   {idOf("two-b.jpg"), 2},
                                   {idOf("two-c.jpg"), 2}}));
    EXPECT_EQ(similar("own.jpg", 64, 12).last(), (SimilarImage{idOf("far.jpg"), 64}));
    EXPECT_EQ(similar("own.jpg", 0, 12), (QList<SimilarImage>{{idOf("same.jpg"), 0}}));
    // The limit cuts after the sort by distance: of the five matches within 6, the nearest two
    // stay.
    EXPECT_EQ(similar("own.jpg", 6, 2), (QList<SimilarImage>{{idOf("same.jpg"), 0}, {idOf("one.jpg"), 1}}));
    EXPECT_TRUE(similar("own.jpg", -1, 12).isEmpty());
    EXPECT_TRUE(similar("own.jpg", 6, 0).isEmpty());
    // The widest distance is asked for, so these empty answers come from the missing hash, the
    // item that is no image and the unknown id, not from the range.
    EXPECT_TRUE(similar("none.jpg", 64, 12).isEmpty());
    EXPECT_TRUE(similar("plain.txt", 64, 12).isEmpty());
    EXPECT_TRUE(wait(care.similarImages(987654, 64, 12)).isEmpty());
}

} // namespace
} // namespace qm::test
