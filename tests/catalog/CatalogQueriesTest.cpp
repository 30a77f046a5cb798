// Item, folder, tag, note, statistics, duplicate, coverage and device-info
// queries over a catalog written through the real writer.
#include "CatalogStore.h"
#include "TempDir.h"
#include "TestItems.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

using namespace qm;

namespace {

// Blocks the test thread until the query finishes. An exception held by the future is rethrown
// here, so a failing query fails the test that awaits it.
template <class T>
T await(QFuture<T> f)
{
    f.waitForFinished();
    return f.result();
}

// Gives every test an empty catalog of its own. Members are destroyed in reverse order, so the
// store goes before the directory it was opened on; keep dir declared above store.
struct Catalog : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<CatalogStore> store = std::make_unique<CatalogStore>(dir.path());
    // A fixed UTC time handed to writeBatch, so what the tests write does not depend on the clock.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    // The volume is derived from the device: device "D" gets volume "D-V", which is the volume the
    // children queries below must ask for.
    static ItemRecord file(const QString& device, const QString& path, int64_t size, ItemKind kind = ItemKind::other,
                           std::optional<QString> hash = std::nullopt)
    {
        ItemRecord r = test::itemRecord(device, device + "-V", path, kind, size);
        r.hash = hash;
        return r;
    }
    static ItemRecord folder(const QString& device, const QString& path) { return file(device, path, 0, ItemKind::folder); }

    // Writes in slices of 2,000, each under a new scan number. The number is taken for the device
    // of the slice's first record, even if the slice mixes devices. 60,001 records make 31 slices,
    // the last holding one record; an empty list writes nothing.
    void write(const QList<ItemRecord>& records)
    {
        for (qsizetype i = 0; i < records.size(); i += 2000) {
            const int64_t scan = store->newScanNo(records[i].deviceID);
            store->writeBatch(records.mid(i, 2000), {}, {}, scan, now);
        }
    }

    // Looks up by path alone, without the device, so it is only meaningful for a path the test has
    // written once.
    int64_t idOf(const QString& path)
    {
        return store->writer().sync([&](SQLiteConnection& c) {
            return c.scalarInt("SELECT id FROM items WHERE path=?", {path});
        });
    }

    // Changes the tables directly on the writer connection, which lets a test set up states such
    // as deleted=1 or malformed attrs.
    void sql(const QString& statement, const SQLiteConnection::Params& params = {})
    {
        store->writer().sync([&](SQLiteConnection& c) { c.run(statement, params); });
    }

    static QStringList names(const QList<CatalogRow>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out << r.name;
        return out;
    }

    // Returns the planner's steps as one string. Column 3 of EXPLAIN QUERY PLAN is the readable
    // detail, which names the index a step uses. The parameters must fit the placeholders in the
    // query.
    QString plan(const QString& query, const SQLiteConnection::Params& params)
    {
        return store->browseQ().sync([&](SQLiteConnection& c) {
            QStringList steps;
            c.query("EXPLAIN QUERY PLAN " + query, params,
                    [&](SQLiteConnection::Statement& r) { steps << r.text(3); }, false);
            return steps.join(" | ");
        });
    }
};

} // namespace

TEST_F(Catalog, ChildrenOrderings)
{
    // The mixed case of "Banana.jpg", the archives that come first by size, and the row marked
    // deleted each make one of the orderings below distinguishable from plain insertion or byte
    // order.
    write({folder("D", "top"), file("D", "top/cherry.zip", 30, ItemKind::archive),
           file("D", "top/Banana.jpg", 10, ItemKind::image), file("D", "top/apple.jpg", 20, ItemKind::image),
           file("D", "top/zeta.zip", 5, ItemKind::archive), folder("D", "top/sub"), file("D", "top/gone.txt", 1)});
    sql("UPDATE items SET deleted=1 WHERE path='top/gone.txt'");
    using S = CatalogStore::BrowseSort;
    auto list = [&](S sort, bool asc, bool removed = false) {
        return names(await(store->children("D", "D-V", "top", sort, asc, removed)));
    };
    // Names compare without regard to case: in byte order "Banana.jpg" would come before
    // "apple.jpg". The folder leads although "sub" sorts after both.
    EXPECT_EQ(list(S::name, true), (QStringList{"sub", "apple.jpg", "Banana.jpg", "cherry.zip", "zeta.zip"}));
    // Descending order reverses the files, but the folder keeps its place at the top.
    EXPECT_EQ(list(S::name, false), (QStringList{"sub", "zeta.zip", "cherry.zip", "Banana.jpg", "apple.jpg"}));
    // The direction applies to the names only: kinds always ascend.
    EXPECT_EQ(list(S::kind, false), (QStringList{"sub", "zeta.zip", "cherry.zip", "Banana.jpg", "apple.jpg"}));
    // File sizes ascend 5, 10, 20, 30.
    EXPECT_EQ(list(S::size, true), (QStringList{"sub", "zeta.zip", "Banana.jpg", "apple.jpg", "cherry.zip"}));
    // With removed rows included, "gone.txt" takes its normal place by name instead of being
    // appended.
    EXPECT_EQ(list(S::name, true, true),
              (QStringList{"sub", "apple.jpg", "Banana.jpg", "cherry.zip", "gone.txt", "zeta.zip"}));
}

TEST_F(Catalog, ChildrenStopsAtFiftyThousandWithFoldersFirst)
{
    // The folder names start with "zz" and so sort after every file name. With 60,000 children and
    // a limit of 50,000, a query that limited by name before putting folders first would lose all
    // ten. The zero padding makes name order equal number order.
    QList<ItemRecord> records{folder("D", "big")};
    for (int i = 0; i < 59'990; ++i)
        records << file("D", QStringLiteral("big/f%1").arg(i, 5, 10, QLatin1Char('0')), i);
    for (int i = 0; i < 10; ++i)
        records << folder("D", QStringLiteral("big/zz-dir%1").arg(i));
    write(records);
    const auto rows = await(store->children("D", "D-V", "big", CatalogStore::BrowseSort::name, true, false));
    ASSERT_EQ(rows.size(), 50'000);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(rows[i].isDir) << i;
    EXPECT_FALSE(rows[10].isDir);
    // Ten folders fill rows 0 to 9, so the first file by name must be row 10.
    EXPECT_EQ(rows[10].name, "f00000");
}

TEST_F(Catalog, ItemsByIdRunInChunksOfFiveHundred)
{
    // The table starts empty, so these rows get the ids 1 to 1,300 that the list below relies on.
    QList<ItemRecord> records;
    for (int i = 0; i < 1'300; ++i)
        records << file("D", QStringLiteral("f%1").arg(i), 1);
    write(records);
    // 1,200 ids: a repeat inside the first chunk and an unknown id at the end.
    QList<int64_t> ids{1, 1};
    for (int64_t id = 2; id <= 1'197; ++id)
        ids << id;
    ids << 1'198 << 999'999;
    ASSERT_EQ(ids.size(), 1'200);

    int statements = 0;
    // The hook is installed inside sync, on the connection the browse queue uses. SQLite takes a
    // plain C callback, so the lambda captures nothing and reaches the counter through ctx.
    store->browseQ().sync([&](SQLiteConnection& c) {
        sqlite3_trace_v2(
            c.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void* stmt, void*) {
                // Counts only statements with an IN list, so anything else run on the connection
                // does not disturb the number.
                if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).contains(" IN ("))
                    ++*static_cast<int*>(ctx);
                return 0;
            },
            &statements);
    });
    const auto rows = await(store->items(ids));
    // The hook must be removed before statements goes out of scope, because SQLite keeps the raw
    // pointer to it.
    store->browseQ().sync([](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    // 1,200 ids in chunks of 500 are 500 + 500 + 200, hence three statements.
    EXPECT_EQ(statements, 3);
    // The repeated id 1 gives one row and 999,999 gives none: 1,200 - 2 = 1,198.
    EXPECT_EQ(rows.size(), 1'198);
    EXPECT_TRUE(await(store->items({})).isEmpty());
}

TEST_F(Catalog, DetailToleratesBadAttributesAndCapsTranscripts)
{
    write({file("D", "a.mp3", 10, ItemKind::audio)});
    const int64_t id = idOf("a.mp3");
    // Text that is not JSON must leave the groups empty without failing the rest of the record;
    // place, dhash and transcript are still checked below.
    sql("UPDATE items SET attrs='{not json' WHERE id=?", {qint64(id)});
    sql("INSERT INTO item_signals(item_id, place, dhash) VALUES (?, 'Oslo', -1)", {qint64(id)});
    // Lines go in from the latest to the earliest, so the expected result needs a sort by start
    // before the cut to 200. A cut in insertion order would keep w300 to w101. The column name
    // "end" is quoted because END is an SQL keyword.
    for (int i = 300; i > 0; --i)
        sql("INSERT INTO item_transcript(item_id, start, \"end\", text) VALUES (?,?,?,?)",
            {qint64(id), double(i), double(i) + 0.5, QStringLiteral("w%1").arg(i)});
    const auto d = await(store->detail(id));
    EXPECT_TRUE(d.groups.isEmpty());
    EXPECT_EQ(d.place, "Oslo");
    EXPECT_EQ(d.dhash, std::numeric_limits<uint64_t>::max()); // stored signed, read back unsigned
    ASSERT_EQ(d.transcript.size(), 200);
    EXPECT_EQ(d.transcript.front().start, 1.0);
    EXPECT_EQ(d.transcript.back().text, "w200");

    // Valid groups parse; a group holding a non-text value makes them all empty.
    sql("UPDATE items SET attrs=? WHERE id=?", {QStringLiteral(R"({"Audio":{"Codec":"mp3"}})"), qint64(id)});
    EXPECT_EQ(await(store->detail(id)).groups.value("Audio").value("Codec"), "mp3");
    sql("UPDATE items SET attrs=? WHERE id=?", {QStringLiteral(R"({"Audio":{"Rate":44100}})"), qint64(id)});
    EXPECT_TRUE(await(store->detail(id)).groups.isEmpty());
    // Unknown ids give an empty record, not an error.
    EXPECT_EQ(await(store->detail(987654)), CatalogStore::ItemDetail());
}

TEST_F(Catalog, TagsAndNotes)
{
    // Tags carried by the record are stored as automatic ones, the counterpart of those given
    // through addTag.
    ItemRecord r = file("D", "photo.jpg", 10, ItemKind::image);
    r.tags = {"beach"};
    write({r});
    const int64_t id = idOf("photo.jpg");
    store->addTag(id, "beach"); // already automatic: stays automatic
    store->addTag(id, "family");
    store->setNote(id, "Summer trip");
    auto d = await(store->detail(id));
    ASSERT_EQ(d.tags.size(), 2);
    // The second member tells whether the user gave the tag. Adding "beach" again neither
    // duplicates the tag nor turns it into a user tag.
    EXPECT_EQ(d.tags[0], (CatalogStore::ItemDetail::Tag{"beach", false}));
    EXPECT_EQ(d.tags[1], (CatalogStore::ItemDetail::Tag{"family", true}));
    EXPECT_EQ(d.note, "Summer trip");
    // The full-text row finds the item by its tags and its note.
    auto ftsHits = [&](const QString& match) {
        // MATCH runs on the search connection, so a hit also shows that the writer's change is
        // committed and visible there.
        return store->searchQ().sync([&](SQLiteConnection& c) {
            return c.scalarInt("SELECT count(*) FROM items_fts WHERE items_fts MATCH ?", {match});
        });
    };
    EXPECT_EQ(ftsHits("tags:family"), 1);
    // The note is indexed in the same full-text column as the tags, and matching ignores case:
    // "Summer trip" is found by "summer".
    EXPECT_EQ(ftsHits("tags:summer"), 1);

    store->removeTag(id, "beach"); // removes automatic tags too
    store->setNote(id, "");
    d = await(store->detail(id));
    EXPECT_EQ(d.tags.size(), 1);
    EXPECT_EQ(d.note, "");
    // An empty note is stored as NULL, while detail gives it back as empty text. Both sides are
    // checked because neither shows the other.
    EXPECT_EQ(store->writer().sync([&](SQLiteConnection& c) {
                  return c.scalarInt("SELECT user_note IS NULL FROM items WHERE id=?", {qint64(id)});
              }),
              1);
    // Clearing the note must also refresh the full-text row, or the item would still be found by
    // the old words.
    EXPECT_EQ(ftsHits("tags:summer"), 0);

    const auto tags = await(store->allTags());
    // "beach" lost its last item, so it drops out of the list instead of staying with a count of
    // 0.
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0], (CatalogStore::TagCount{"family", 1}));
}

TEST_F(Catalog, AllTagsKeepsTheFiveHundredMostUsed)
{
    write({file("D", "a", 1), file("D", "b", 1)});
    // Item 1 carries t000 to t599 and item 2 repeats t599. That tag is last by name but first by
    // use, so cutting to 500 before ordering by count would lose it.
    store->writer().sync([&](SQLiteConnection& c) {
        for (int t = 0; t < 600; ++t)
            c.run("INSERT INTO item_tags(item_id, tag, user) VALUES (1, ?, 1)", {QStringLiteral("t%1").arg(t, 3, 10, QLatin1Char('0'))});
        c.run("INSERT INTO item_tags(item_id, tag, user) VALUES (2, 't599', 0)");
    });
    const auto tags = await(store->allTags());
    ASSERT_EQ(tags.size(), 500);
    EXPECT_EQ(tags[0], (CatalogStore::TagCount{"t599", 2}));
    // The remaining tags are all used once, and ties go by name.
    EXPECT_EQ(tags[1].tag, "t000");
}

TEST_F(Catalog, StreamDeliversEveryRowAndReportsFailures)
{
    write({file("D", "a", 1), file("D", "b", 2), file("E", "c", 3)});
    // The stream includes removed rows, and it must tell absent attributes from present ones: "a"
    // arrives with none, "b" with the text {}.
    sql("UPDATE items SET deleted=1, attrs='{}' WHERE path='b'");
    QStringList seen;
    store->streamItems("D", [&](const CatalogRow& row, const std::optional<QString>& attrs) {
        seen << row.name + (attrs ? "+" + *attrs : QString());
    });
    EXPECT_EQ(seen, (QStringList{"a", "b+{}"}));

    int calls = 0;
    // An exception from the callback ends the stream at that row and reaches the caller, so a
    // consumer that cannot go on is not handed further rows.
    EXPECT_THROW(store->streamItems("D",
                                    [&](const CatalogRow&, const std::optional<QString>&) {
                                        ++calls;
                                        throw std::runtime_error("disk full");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    // The browse queue is usable afterwards.
    EXPECT_EQ(await(store->totalItemCount()), 2);
}

// SQLite ends an interrupted statement with an error code instead of a row. Reading that as the
// end of the rows would pass off a partial stream as a complete one.
TEST_F(Catalog, StreamCutShortByAnInterruptIsAnError)
{
    QList<ItemRecord> records;
    for (int i = 0; i < 3000; ++i)
        records << file("D", QStringLiteral("f%1").arg(i), 1);
    write(records);
    int rows = 0;
    try {
        store->streamItems("D", [&](const CatalogRow&, const std::optional<QString>&) {
            // The interrupt comes from inside the callback, so the stream's own statement is
            // certain to be running.
            if (++rows == 10)
                store->browseQ().interrupt();
        });
        FAIL() << "an interrupted stream reported success after " << rows << " rows";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "interrupted");
    }
    // Only an upper bound is checked, since the test does not fix how many rows may still arrive
    // after the tenth.
    EXPECT_LT(rows, 3000);
}

TEST_F(Catalog, KindBreakdownAndSnapshots)
{
    write({file("D", "a.jpg", 10, ItemKind::image), file("D", "b.jpg", 5, ItemKind::image),
           file("D", "c.pdf", 7, ItemKind::pdf), folder("D", "dir"), file("D", "gone.jpg", 100, ItemKind::image)});
    sql("UPDATE items SET deleted=1 WHERE path='gone.jpg'");
    auto stats = await(store->kindBreakdown("D"));
    // Sorted here so that the test does not depend on the order the breakdown comes in.
    std::sort(stats.begin(), stats.end(), [](auto& a, auto& b) { return a.id() < b.id(); });
    ASSERT_EQ(stats.size(), 2);
    // 10 + 5 bytes in two files. The removed gone.jpg would add 100, and the folder gets no entry
    // of its own.
    EXPECT_EQ(stats[0], (KindStat{ItemKind::image, 2, 15}));
    EXPECT_EQ(stats[1], (KindStat{ItemKind::pdf, 1, 7}));
    EXPECT_TRUE(await(store->kindBreakdown("nobody")).isEmpty());

    for (auto [machine, name, date] : {std::tuple{"Beta", "b1", 100.0}, std::tuple{"Alpha", "a1", 100.0},
                                       std::tuple{"Alpha", "a2", 200.0}})
        sql("INSERT INTO snapshots(device_id, volume_id, machine, name, date) VALUES ('D','D-V',?,?,?)",
            {QString(machine), QString(name), date});
    QStringList order;
    for (const auto& s : await(store->snapshots("D")))
        order << s.name;
    // The latest date leads; a1 and b1 share a date, and there Alpha comes before Beta. b1 is
    // inserted first, so insertion order would not pass.
    EXPECT_EQ(order, (QStringList{"a2", "a1", "b1"}));
}

TEST_F(Catalog, SingleDeviceStatsCountsFilesKeptOnOneDeviceOnce)
{
    write({file("A", "x1", 100, ItemKind::other, "sha256:x"), file("A", "x2", 100, ItemKind::other, "sha256:x"),
           file("B", "x3", 100, ItemKind::other, "sha256:x"),  // on two devices: not counted
           file("A", "y1", 40, ItemKind::other, "sha256:y"), file("A", "y2", 40, ItemKind::other, "sha256:y"),
           file("A", "y3", 40, ItemKind::other, "sha256:y"),  // three copies on A: one file
           file("A", "empty", 0), file("B", "n", 7)});          // empty files never count
    // "y" counts once with 40 bytes and "n" once with 7: two files, 47 bytes. "n" has no
    // fingerprint and still counts.
    EXPECT_EQ(await(store->singleDeviceStats()), (CatalogStore::FileTotals{2, 47}));
}

TEST_F(Catalog, DuplicateGroupsOrderAndKeys)
{
    QList<ItemRecord> r;
    for (int i = 0; i < 3; ++i)
        r << file(i ? "A" : "B", QStringLiteral("ten%1").arg(i), 10, ItemKind::other, "sha256:ten");
    for (int i = 0; i < 2; ++i)
        r << file("A", QStringLiteral("d%1/fifteen").arg(i), 15);
    // Equal wasted bytes (20): the fingerprint group comes first.
    for (int i = 0; i < 2; ++i)
        r << file("A", QStringLiteral("e%1/twenty").arg(i), 20);
    for (int i = 0; i < 2; ++i)
        r << file("A", QStringLiteral("h%1").arg(i), 20, ItemKind::other, "sha256:twenty");
    // Empty unfingerprinted files never group; a fingerprinted and a plain file
    // of the same name and size are judged apart.
    r << file("A", "z0/empty", 0) << file("A", "z1/empty", 0);
    r << file("A", "m0/same", 9, ItemKind::other, "sha256:same") << file("A", "m1/same", 9);
    write(r);

    QStringList ids;
    for (const auto& g : await(store->duplicateGroups(0, false, 500)))
        ids << g.id + ":" + QString::number(g.copies);
    // Groups are ordered by wasted bytes, (copies - 1) * size: twenty gives 1 * 20 and ten gives 2
    // * 10. Between these two the larger file comes first. "fifteen" wastes 15 and ends the list.
    // Ids start with "h:" for a fingerprint and "n:" for name and size; the number after the last
    // colon is added by the test.
    EXPECT_EQ(ids, (QStringList{"h:sha256:twenty:2", "h:sha256:ten:3", "n:twenty|20:2", "n:fifteen|15:2"}));

    const auto groups = await(store->duplicateGroups(0, false, 500));
    EXPECT_EQ(await(store->duplicateMembers(groups[1])).size(), 3);
    // groups[2] is the name-and-size group. Its members must be the files without a fingerprint,
    // so the members query has to follow the same split as the grouping.
    const auto plain = await(store->duplicateMembers(groups[2]));
    ASSERT_EQ(plain.size(), 2);
    for (const auto& m : plain)
        EXPECT_FALSE(m.hash.has_value());

    // Single-device mode: every file whose copies all lie on one device,
    // single files included, ordered by size.
    QStringList single;
    for (const auto& g : await(store->duplicateGroups(1, true, 500)))
        single << g.id + ":" + QString::number(g.copies) + "/" + QString::number(g.deviceCount);
    // "same" appears twice, once under each kind of key, with one copy each: fingerprinted and
    // plain files do not merge here either.
    EXPECT_EQ(single, (QStringList{"h:sha256:twenty:2/1", "n:twenty|20:2/1", "n:fifteen|15:2/1",
                                   "h:sha256:same:1/1", "n:same|9:1/1"}));
    // The limit holds for the merged result, not separately for the fingerprint groups and the
    // name groups.
    EXPECT_EQ(await(store->duplicateGroups(0, false, 1)).size(), 1);
}

TEST_F(Catalog, DuplicateQueriesUseTheirIndexes)
{
    // Capture the statements the real query runs, then ask the planner about each.
    QStringList texts;
    store->browseQ().sync([&](SQLiteConnection& c) {
        sqlite3_trace_v2(
            c.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void* stmt, void*) {
                static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
                return 0;
            },
            &texts);
    });
    await(store->duplicateGroups(1'000'000, false, 500));
    // Tracing stops before plan runs, or the EXPLAIN statements would be added to texts as well.
    store->browseQ().sync([](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    ASSERT_EQ(texts.size(), 2);
    // sqlite3_sql returns the text with its placeholders unexpanded, so the same two values are
    // bound again. The fingerprint query runs first and the name-and-size query second.
    const QString byHash = plan(texts[0], {1'000'000, 500});
    const QString byNameSize = plan(texts[1], {1'000'000, 500});
    EXPECT_TRUE(byHash.contains("items_hash")) << byHash.toStdString();
    EXPECT_TRUE(byNameSize.contains("items_dupkey")) << byNameSize.toStdString();
}

TEST_F(Catalog, CaptureCoverageAndMissingItems)
{
    // On an empty catalog the report still has all its lines, with zero counts, instead of coming
    // back empty.
    for (const auto& line : await(store->captureCoverage("D", {"txt"}, false)))
        EXPECT_EQ(line.eligible + line.captured, 0);
    EXPECT_EQ(await(store->captureCoverage("D", {}, false)).size(), 11);
    EXPECT_EQ(await(store->itemsMissing(CaptureSignal(4 | 32), "D", {}, false)), 0);

    write({file("D", "song.mp3", 10, ItemKind::audio), file("D", "pic.jpg", 10, ItemKind::image),
           file("D", "pic2.jpg", 10, ItemKind::image), file("D", "note.txt", 10, ItemKind::text),
           file("D", "Screenshot 1.png", 10, ItemKind::image)});
    // A package stored as a folder row counts as a folder, whatever its kind.
    ItemRecord package = file("D", "Tool.app", 0, ItemKind::application);
    package.isDir = true;
    write({package});
    sql("UPDATE items SET sigs=4 WHERE name IN ('song.mp3', 'pic2.jpg')"); // a thumbnail bit on audio counts nowhere
    sql("UPDATE items SET deleted=1 WHERE name='Screenshot 1.png'");
    const auto cov = await(store->captureCoverage("D", {"txt"}, false));
    auto line = [&](int64_t bit) {
        for (const auto& l : cov)
            if (l.signal.rawValue == bit)
                return std::pair{l.eligible, l.captured};
        // A missing line gives -1, which cannot be confused with a line whose counts are 0.
        return std::pair<int64_t, int64_t>{-1, -1};
    };
    // Two live images are eligible and only pic2.jpg has the bit. The removed screenshot and the
    // audio file, which also has it, stay out.
    EXPECT_EQ(line(4), (std::pair<int64_t, int64_t>{2, 1}));
    EXPECT_EQ(line(8), (std::pair<int64_t, int64_t>{1, 0}));
    EXPECT_EQ(line(512), (std::pair<int64_t, int64_t>{1, 0}));
    // pic.jpg lacks 4 and 32, pic2.jpg only 32: each counts once.
    EXPECT_EQ(await(store->itemsMissing(CaptureSignal(4 | 32), "D", {}, false)), 2);
    // An empty signal set asks for nothing, so no item can lack it.
    EXPECT_EQ(await(store->itemsMissing(CaptureSignal(), "D", {}, false)), 0);

    const auto mix = await(store->scanMix("D"));
    // Two images, one audio and one text file. Tool.app is counted under folders because its isDir
    // flag is set.
    EXPECT_EQ(mix.files, 4);
    EXPECT_EQ(mix.folders, 1);
    EXPECT_EQ(mix.images, 2);      // the removed screenshot is not an image here...
    EXPECT_EQ(mix.screenshots, 1); // ...but still counts as a screenshot
    EXPECT_EQ(mix.audio, 1);
    EXPECT_EQ(mix.textFiles, 1);
    EXPECT_EQ(await(store->scanMix("nobody")), ScanCostModel::Mix());
}

TEST_F(Catalog, DeviceInfoReplacementIsAllOrNothing)
{
    DeviceInfoRow a;
    a.id = "A";
    a.label = "Photos";
    a.kind = "externalHDD";
    a.tags = {"a", "b"};
    DeviceInfoRow b = a;
    b.id = "B";
    b.firstSeen = QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc());
    store->replaceDeviceInfo({a, b});
    auto count = [&] { return store->writer().sync([](SQLiteConnection& c) { return c.scalarInt("SELECT count(*) FROM device_info"); }); };
    EXPECT_EQ(count(), 2);
    store->writer().sync([](SQLiteConnection& c) {
        // All rows of one replacement share a single update time.
        EXPECT_EQ(c.scalarInt("SELECT count(DISTINCT updated) FROM device_info"), 1);
        // Tags are kept in one text column, joined by line feeds.
        EXPECT_EQ(c.scalarInt("SELECT count(*) FROM device_info WHERE tags=?", {QStringLiteral("a\nb")}), 2);
        EXPECT_EQ(c.scalarInt("SELECT first_seen IS NULL AND last_seen IS NULL AND last_scanned IS NULL AND "
                              "last_verified IS NULL FROM device_info WHERE device_id='A'"),
                  1);
    });

    // A duplicate id fails the whole replacement and keeps the old table.
    DeviceInfoRow c = a;
    c.id = "C";
    EXPECT_THROW(store->replaceDeviceInfo({c, c}), SQLiteError);
    // The old rows must survive, so the clearing and the inserts have to stand or fall together:
    // the error comes only after the old rows would have been cleared.
    EXPECT_EQ(count(), 2);

    store->recordVerification("A", QDateTime::fromSecsSinceEpoch(5000, QTimeZone::utc()), "All 10 files match");
    store->recordVerification("nobody", QDateTime::currentDateTimeUtc(), "x"); // no row: no change, no error
    store->writer().sync([](SQLiteConnection& c) {
        EXPECT_EQ(c.scalarInt("SELECT last_verified FROM device_info WHERE device_id='A'"), 5000);
    });
    // The next replacement writes the verification the rows carry, not the recorded one.
    DeviceInfoRow fresh = a;
    fresh.verifySummary = "from the registry";
    // "A" was verified at 5000 just above, but the row written here has a summary and no date, so
    // the stored date goes back to NULL.
    store->replaceDeviceInfo({fresh});
    store->writer().sync([](SQLiteConnection& c) {
        EXPECT_EQ(c.scalarInt("SELECT last_verified IS NULL AND verify_summary='from the registry' FROM device_info "
                              "WHERE device_id='A'"),
                  1);
    });
    // An empty list is a valid replacement and clears the table.
    store->replaceDeviceInfo({});
    EXPECT_EQ(count(), 0);
}
