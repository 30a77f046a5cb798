/*
 * Turns lists of wanted item ids into retrieval plans and checks the stops, their order, their
 * weights and the printed checklist. The catalog cases insert rows, look up the ids the catalog
 * gave them and ask for a plan, with device labels, locations and online state passed in
 * separately as meta. Ordering of alternate labels and the checklist text are also checked on
 * hand-built values, which need no catalog. The last case joins both halves, from rows to text.
 */
#include "DriveCare.h"

#include "DriveCareFixture.h"
#include "TestItems.h"

#include <gtest/gtest.h>

#include <future>

namespace qm::test {
namespace {

const QString kDevice5 = QStringLiteral("B5555555-5555-4555-8555-555555555555");
const QString kDevice6 = QStringLiteral("B6666666-6666-4666-8666-666666666666");

using Meta = QHash<QString, RetrievalPlan::DeviceMeta>;

ItemRecord file(const QString& device, const QString& path, int64_t size, const std::optional<QString>& hash = {})
{
    ItemRecord r = itemRecord(device, kVolume, path, ItemKind::document, size);
    r.hash = hash;
    return r;
}

struct RetrievalPlanTest : ::testing::Test, DriveCareFixture {
    RetrievalPlan plan(const QList<int64_t>& ids, const Meta& meta = {}) { return wait(care.retrievalPlan(ids, meta)); }
};

TEST_F(RetrievalPlanTest, anEmptyListIsAnsweredWithoutTheCatalog)
{
    // The job holds the browse queue until the gate opens, so a plan that needed that queue could
    // not finish meanwhile. A shared_future is used because it can be copied into the lambda.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    QFuture<int> busy = store->browseQ().run([gate](SQLiteConnection&) {
        gate.wait();
        return 0;
    });
    const QFuture<RetrievalPlan> empty = care.retrievalPlan({}, {});
    // Checked while the gate is shut; after the release a queued plan could be finished too and
    // this would prove nothing. Waiting for the result also comes after the release, so a queued
    // plan would fail here and not hang.
    EXPECT_TRUE(empty.isFinished());
    release.set_value();
    busy.waitForFinished();
    EXPECT_EQ(wait(empty), RetrievalPlan{});
}

TEST_F(RetrievalPlanTest, foundItemsAreGroupedByDrive)
{
    const QString h = QStringLiteral("sha256:0a");
    insert({file(kDevice, "a.jpg", 100, h), file(kDevice, "b.jpg", 200), file(kDevice, "gone.jpg", 400),
            file(kDevice2, "d.jpg", 50, h), itemRecord(kDevice2, kVolume, "Folder", ItemKind::folder, 7)});
    markRemoved("gone.jpg");
    const int64_t a = idOf("a.jpg"), b = idOf("b.jpg"), d = idOf("d.jpg", kDevice2);
    const int64_t folder = idOf("Folder", kDevice2);

    // The second a, the removed gone.jpg and the unknown id 987654 drop out, which leaves four
    // items. The first stop weighs 100 + 200 = 300 and lists its ids as a, b although b was asked
    // for first. The second weighs 50 + 7 = 57: a folder with no files below it counts with its
    // own recorded size. A device without meta is shown by its id.
    const RetrievalPlan p = plan({b, a, a, idOf("gone.jpg"), 987654, d, folder},
                                 {{kDevice, {"Photos", "Shelf 2", true}}});
    EXPECT_EQ(p.steps, (QList<RetrievalStep>{{kDevice, "Photos", "Shelf 2", true, 2, 300, {a, b}, {kDevice2}},
                                             {kDevice2, kDevice2, "", false, 2, 57, {d, folder}, {"Photos"}}}));
    EXPECT_EQ(p.totalItems, 4);
    EXPECT_EQ(p.totalBytes, 357);
}

// A wanted folder weighs what its files do: the present ones below it, not
// those of a folder named like it, removed ones or archive members.
TEST_F(RetrievalPlanTest, aFolderWeighsItsFiles)
{
    ItemRecord member = file(kDevice, "Trip/photos.zip/inside.jpg", 5000);
    member.inArchive = true;
    // Trip weighs 300 + 200 = 500, the nested file included. The sizes that must stay out, 1000,
    // 5000, 4000 and 8000, are distinct, so a wrong total tells which rule broke. Trip 2 and Trips
    // guard against matching a bare name prefix.
    insert({itemRecord(kDevice, kVolume, "Trip", ItemKind::folder, 0), file(kDevice, "Trip/a.jpg", 300),
            itemRecord(kDevice, kVolume, "Trip/day 2", ItemKind::folder, 0), file(kDevice, "Trip/day 2/b.jpg", 200),
            file(kDevice, "Trip/gone.jpg", 1000), member, file(kDevice, "Trip 2/c.jpg", 4000),
            file(kDevice, "Trips/d.jpg", 8000), file(kDevice, "other.jpg", 10)});
    markRemoved("Trip/gone.jpg");
    const int64_t trip = idOf("Trip"), other = idOf("other.jpg");
    const RetrievalPlan p = plan({trip, other});
    ASSERT_EQ(p.steps.size(), 1);
    EXPECT_EQ(p.steps[0].totalBytes, 510);
    EXPECT_EQ(p.itemBytes, (QHash<int64_t, int64_t>{{trip, 500}, {other, 10}}));
    EXPECT_EQ(p.totalBytes, 510);
}

TEST_F(RetrievalPlanTest, stopsComeOnlineFirstThenByItemsThenByBytes)
{
    constexpr int64_t GB = 1'000'000'000;
    // The stops are built so that the sort keys disagree. kDevice is online and goes first with a
    // single byte. kDevice2 follows with 10 items of 1 byte, then kDevice3 with 3 items and 1 GB.
    // kDevice5 and kDevice4 tie at 2 items, and 6 GB goes before 5 GB.
    QList<ItemRecord> rows{file(kDevice, "one", 1)};
    for (int k = 0; k < 10; ++k)
        rows << file(kDevice2, QStringLiteral("ten%1").arg(k), 1);
    rows << file(kDevice3, "t1", GB / 2) << file(kDevice3, "t2", GB / 4) << file(kDevice3, "t3", GB / 4);
    rows << file(kDevice4, "f1", 2 * GB) << file(kDevice4, "f2", 3 * GB);
    rows << file(kDevice5, "s1", 3 * GB) << file(kDevice5, "s2", 3 * GB);
    insert(rows);
    QList<int64_t> ids;
    // Ids are asked for newest first, so the expected order cannot simply follow the request.
    store->browseQ().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT id FROM items ORDER BY id DESC"), {},
                [&](SQLiteConnection::Statement& r) { ids << r.int64(0); });
    });
    const RetrievalPlan p = plan(ids, {{kDevice, {"On", "", true}}});
    QStringList order;
    for (const RetrievalStep& s : p.steps)
        order << s.deviceID;
    EXPECT_EQ(order, (QStringList{kDevice, kDevice2, kDevice3, kDevice5, kDevice4}));
    EXPECT_EQ(p.totalItems, 18);
}

TEST_F(RetrievalPlanTest, alternatesAreOtherDrivesHoldingThePresentFingerprint)
{
    const QString h1 = QStringLiteral("sha256:01"), h2 = QStringLiteral("sha256:02");
    // A copy inside an archive counts as an alternate here, unlike in the risk and retirement
    // reports.
    ItemRecord archived = file(kDevice5, "z.zip/x1", 10, h1);
    archived.inArchive = true;
    insert({file(kDevice, "x1", 10, h1), file(kDevice, "x2", 20, h2), file(kDevice, "x1-again", 10, h1),
            file(kDevice2, "c1", 10, h1), file(kDevice2, "c2", 20, h2), file(kDevice3, "c1", 10, h1),
            file(kDevice4, "c2", 20, h2), file(kDevice6, "gone", 10, h1), archived,
            // Name and size alike, no fingerprint: not a copy here.
            file(kDevice3, "bare.txt", 5), file(kDevice2, "bare.txt", 5)});
    markRemoved("gone", kDevice6);
    const Meta meta{{kDevice2, {"Backup", "", false}},
                    {kDevice3, {"Spare", "", false}},
                    {kDevice4, {"Spare", "", false}},
                    {kDevice6, {"Gone", "", false}}};

    // kDevice2 holds copies of both wanted files and is named once; kDevice3 and kDevice4 share
    // the label Spare and merge into one entry. kDevice6 drops out because its copy is removed,
    // and kDevice itself is not listed in spite of x1-again. kDevice5 has no meta, so its id takes
    // part in the sort.
    const RetrievalPlan p = plan({idOf("x1"), idOf("x2"), idOf("bare.txt", kDevice3)}, meta);
    ASSERT_EQ(p.steps.size(), 2);
    EXPECT_EQ(p.steps[0].deviceID, kDevice);
    EXPECT_EQ(p.steps[0].alternates, (QStringList{kDevice5, "Backup", "Spare"}));
    EXPECT_EQ(p.steps[1].deviceID, kDevice3);
    EXPECT_TRUE(p.steps[1].alternates.isEmpty());
}

TEST_F(RetrievalPlanTest, aLongListIsOneStatement)
{
    insert({file(kDevice, "a", 1), file(kDevice, "b", 2)});
    QList<int64_t> ids;
    // The filler ids run in steps of 7 up to 2,100,000, far more than SQLite's default limit on
    // bound parameters, so a statement with one parameter per id would not do.
    for (int64_t k = 1; k <= 300'000; ++k)
        ids << k * 7;
    ids << idOf("a") << idOf("b");
    const RetrievalPlan p = plan(ids);
    EXPECT_EQ(p.totalItems, 2);
    EXPECT_EQ(p.totalBytes, 3);
}

TEST(AlternatesOrderTest, byCodePointsOfTheComposedText)
{
    struct Case {
        const char* what;
        QStringList labels;
        QStringList expected;
    };
    // Comparing UTF-16 units would put the emoji first, because its leading surrogate D83D is
    // below FF5E. By code point 1F600 is the higher one, so it belongs last.
    const QString emoji = QStringLiteral("\U0001F600 Drive");  // above the basic plane: a surrogate pair
    const QString wide = QStringLiteral("\uFF5E Drive");       // high in the basic plane
    const QString composed = QStringLiteral("\u00E9cole");
    const QString decomposed = QStringLiteral("e\u0301cole");
    // In the third row the plain e of the decomposed text would sort before z, but composed it is
    // U+00E9 and comes after; the label is still returned as it was given. In the fourth, both
    // spellings of the same word collapse into one entry.
    const Case cases[] = {
        {"upper case first, not locale order", {"beta", "Zeta", "alpha"}, {"Zeta", "alpha", "beta"}},
        {"code points, not UTF-16 units", {emoji, wide}, {wide, emoji}},
        {"composed before comparing", {decomposed, "zed"}, {"zed", decomposed}},
        {"canonically equal texts once", {composed, "x", decomposed, "x"}, {"x", composed}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sortedAlternates(c.labels), c.expected);
    }
}

RetrievalStep step(const QString& label, const QString& location, bool online, int64_t bytes,
                   const QList<int64_t>& ids, const QStringList& alternates = {})
{
    return {QStringLiteral("ID-") + label, label, location, online, ids.size(), bytes, ids, alternates};
}

RetrievalPlan planOf(const QList<RetrievalStep>& steps)
{
    RetrievalPlan p;
    p.steps = steps;
    for (const RetrievalStep& s : steps) {
        p.totalItems += s.itemCount;
        p.totalBytes += s.totalBytes;
    }
    return p;
}

TEST(PullChecklistTest, goldenTexts)
{
    struct Case {
        const char* what;
        RetrievalPlan plan;
        QHash<int64_t, QString> names;
        QString expected;
    };
    QList<int64_t> many;
    QHash<int64_t, QString> manyNames;
    for (int64_t k = 1; k <= 25; ++k) {
        many << k;
        // Ids 3 and 7 stay unnamed. A stop lists from its first 20 ids, and an unnamed one uses up
        // its place without a line, so the text has 18 names and ends at file20.jpg.
        if (k != 3 && k != 7)
            manyNames.insert(k, QStringLiteral("file%1.jpg").arg(k));
    }
    QList<int64_t> ten;
    for (int64_t k = 100; k < 110; ++k)
        ten << k;
    // Sizes are in decimal units and rounded: 1500 bytes read 2 KB, and 2,500,000,002 read 2.5 GB.
    const Case cases[] = {
        {"an empty plan", RetrievalPlan{}, {}, "Quillmarsh Retrieval Checklist (0 items, Zero KB)"},
        {"one item",
         planOf({step("Photos A", "Shelf 3", true, 1500, {42})}),
         {{42, "a.jpg"}},
         "Quillmarsh Retrieval Checklist (1 item, 2 KB)\n"
         "1. [ ] Photos A [ONLINE] - Shelf 3 (1 item, 2 KB)\n"
         "       - a.jpg"},
        {"twenty places, unnamed ids using some",
         planOf({step("Big", "Box 1", false, 25'000'000, many)}),
         manyNames,
         "Quillmarsh Retrieval Checklist (25 items, 25 MB)\n"
         "1. [ ] Big [OFFLINE] - Box 1 (25 items, 25 MB)\n"
         "       - file1.jpg\n       - file2.jpg\n       - file4.jpg\n       - file5.jpg\n       - file6.jpg\n"
         "       - file8.jpg\n       - file9.jpg\n       - file10.jpg\n       - file11.jpg\n       - file12.jpg\n"
         "       - file13.jpg\n       - file14.jpg\n       - file15.jpg\n       - file16.jpg\n       - file17.jpg\n"
         "       - file18.jpg\n       - file19.jpg\n       - file20.jpg"},
        {"no location, offline, alternates, no names",
         planOf({step("Near", "Desk", true, 2, {1}), step("Far", "", false, 2'500'000'000, ten, {"Backup", "Spare"})}),
         {},
         "Quillmarsh Retrieval Checklist (11 items, 2.5 GB)\n"
         "1. [ ] Near [ONLINE] - Desk (1 item, 2 bytes)\n"
         "2. [ ] Far [OFFLINE] - location not set (10 items, 2.5 GB)\n"
         "       Alternate drives with copies: Backup, Spare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As standard strings, so a failure prints the two texts.
        EXPECT_EQ(c.plan.renderChecklist(c.names).toStdString(), c.expected.toStdString());
    }
}

TEST_F(RetrievalPlanTest, theChecklistOfAPlanFromTheCatalog)
{
    const QString h = QStringLiteral("sha256:0c");
    // The online stop leads with 1 item against 10. Of the ten far files just far0.txt has a
    // fingerprint, and that is enough to give its stop alternates; the two drives labelled Spare
    // print once. The total is 1,500,000 + 10,000 bytes, shown as 1.5 MB.
    QList<ItemRecord> rows{file(kDevice, "near.txt", 1'500'000)};
    for (int k = 0; k < 10; ++k)
        rows << file(kDevice2, QStringLiteral("far%1.txt").arg(k), 1000, k == 0 ? std::optional(h) : std::nullopt);
    rows << file(kDevice3, "copy.txt", 1000, h) << file(kDevice4, "copy.txt", 1000, h);
    insert(rows);
    QList<int64_t> ids{idOf("near.txt")};
    QHash<int64_t, QString> names{{idOf("near.txt"), "near.txt"}};
    for (int k = 0; k < 10; ++k)
        ids << idOf(QStringLiteral("far%1.txt").arg(k), kDevice2);
    names.insert(idOf("far0.txt", kDevice2), "far0.txt");

    // The checklist is printed, so it takes no display setting: in binary
    // units the first stop would read 1.4 MB.
    const QString text = plan(ids, {{kDevice, {"Desk drive", "top drawer", true}},
                                    {kDevice3, {"Spare", "", false}},
                                    {kDevice4, {"Spare", "", false}}})
                             .renderChecklist(names);
    EXPECT_EQ(text.toStdString(), (QString("Quillmarsh Retrieval Checklist (11 items, 1.5 MB)\n"
                            "1. [ ] Desk drive [ONLINE] - top drawer (1 item, 1.5 MB)\n"
                            "       - near.txt\n"
                            "2. [ ] ")
                        + kDevice2
                        + " [OFFLINE] - location not set (10 items, 10 KB)\n"
                          "       Alternate drives with copies: Spare\n"
                          "       - far0.txt")
                                      .toStdString());
}

} // namespace
} // namespace qm::test
