/*
 * Checks how writeEnrichment folds later captures into an item that is already stored, and how
 * versions and transcripts are written and read. The captured bits of each enrichment decide which
 * columns and companion tables are rewritten; what they don't name keeps its stored value. Most
 * tests start from the photo SetUp leaves behind, write through the store, and compare the item
 * row, its companion rows and its full-text row. The full-text meta column is a base text, a
 * separator and then the signals' text, and either half can change without the other. A whole list
 * is written as one unit.
 */
#include "CatalogDump.h"
#include "CatalogTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Gives each test a photo with a value in nearly every place an enrichment could touch, so that a
// value lost or overwritten by mistake shows up in a comparison.
class CatalogEnrichment : public ::testing::Test, public CatalogFixture {
protected:
    // Set at the end of the insert in SetUp; the helpers below all refer to this one item.
    int64_t id = 0;
    const std::string sep = ItemSignals::separator.toStdString();

    // One stored photo as a first scan left it: metadata, labels and text in
    // the image, a user tag and a note, marked removed by a later scan.
    void SetUp() override
    {
        ItemRecord r = fileRecord("p/photo.jpg", 500);
        r.kind = ItemKind::image;
        r.metaText = "Canon";
        r.tags = {"auto"};
        r.hash = "p256:old";
        r.captured = CaptureSignal(CaptureSignal::metadata | CaptureSignal::imageLabels);
        r.derived.labels = "cat";
        r.derived.ocr = "EXIT";
        r.derived.transcript = {{0, 1, "old words"}};
        insertAll({r}, 1, 100);
        id = idOf("p/photo.jpg");
        // These statements bypass the store, so the full-text tags column has to be refreshed by
        // hand. It then reads "auto mine note".
        onWriter([&](SQLiteConnection& c) {
            c.run("INSERT INTO item_tags(item_id,tag,user) VALUES(?,'mine',1)", {id});
            c.run("UPDATE items SET user_note='note' WHERE id=?", {id});
            CatalogStore::refreshFTSTags(id, c);
        });
        // Leaves the row deleted with a removal time, so a test can see that an enrichment brings
        // it back.
        store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(150));
    }
    // Only the bits are filled in. A bit without its value is a meaningful input: it says the
    // capture ran and found nothing.
    CatalogStore::Enrichment enrichment(int64_t bits)
    {
        CatalogStore::Enrichment e;
        e.id = id;
        e.result.captured = CaptureSignal(bits);
        return e;
    }
    std::string row(const QString& columns)
    {
        return text("SELECT " + columns + " FROM items WHERE id=?", {id});
    }
    // The folder is the id modulo 1000, padded to three digits: id 7 is Thumbnails/007/7.jpg and
    // id 1234 is Thumbnails/234/1234.jpg.
    std::string thumbFile() const
    {
        return (dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(id % 1000, 3, 10, QChar('0')).arg(id)).toStdString();
    }
};

} // namespace

TEST_F(CatalogEnrichment, NothingCapturedOnlyMarksTheRowSeen)
{
    const CatalogDump before = onWriter([](SQLiteConnection& c) { return dumpTables(c, {"items_fts", "item_tags",
        "item_signals", "item_transcript", "transcript_fts", "content_fts"}); });
    store->writeEnrichment({enrichment(0)}, 3, at(300));
    // Scan number and time move to this call's, and the removal mark and its time are cleared. The
    // 34 is the two bits SetUp stored, metadata and imageLabels, with nothing added.
    EXPECT_EQ(row("last_scan || '/' || last_seen || '/' || deleted || '/' || IFNULL(removed_at,'-') || '/' || sigs"),
              "3/300.0/0/-/34");
    EXPECT_EQ(row("hash || '/' || (attrs IS NULL) || '/' || has_thumb"), "p256:old/1/0");
    const CatalogDump after = onWriter([](SQLiteConnection& c) { return dumpTables(c, {"items_fts", "item_tags",
        "item_signals", "item_transcript", "transcript_fts", "content_fts"}); });
    EXPECT_EQ(lines(dumpDifferences(before, after)), "");
}

// The metadata bit replaces everything derived from the groups: the JSON, the number columns, the
// automatic tags and the base of the meta text. Only the hash comes from the second bit.
TEST_F(CatalogEnrichment, MetadataRewritesAttributesNumbersTagsAndMeta)
{
    CatalogStore::Enrichment e = enrichment(CaptureSignal::metadata | CaptureSignal::hash);
    e.result.hash = "p256:new";
    e.result.groups["Image"]["Dimensions"] = "4032 x 3024";
    e.result.groups["Image"]["Date Taken"] = "2021-05-03 14:22:01";
    e.result.groups["File"]["Where"] = "a/b";
    // "mine" is already a user tag and must stay one, not turn automatic or appear twice. "auto"
    // is missing from the new list and goes, and the empty tag is skipped.
    e.result.tags = {"mine", "fresh", ""};
    store->writeEnrichment({e}, 3, at(300));

    EXPECT_EQ(row("hash"), "p256:new");
    // Groups and keys are sorted, and the slash is escaped inside the JSON only; the meta text
    // below has it plain.
    EXPECT_EQ(row("attrs"), R"({"File":{"Where":"a\/b"},"Image":{"Date Taken":"2021-05-03 14:22:01","Dimensions":"4032 x 3024"}})");
    // Width and height are parsed out of "4032 x 3024". The date carries no zone and is read as
    // UTC: 1620000000 is midnight of 2021-05-03, and 14:22:01 adds 51721 seconds. No group gives a
    // duration or page count, so both are NULL.
    EXPECT_EQ(row("width || 'x' || height || '/' || taken || '/' || IFNULL(duration,'-') || IFNULL(pages,'-')"),
              "4032x3024/1620051721.0/--");
    // Signal bits only grow.
    EXPECT_EQ(row("sigs"), std::to_string(CaptureSignal::metadata | CaptureSignal::imageLabels | CaptureSignal::hash));
    EXPECT_EQ(text("SELECT group_concat(tag || ':' || user, ',') FROM (SELECT * FROM item_tags WHERE item_id=? "
                   "ORDER BY tag)", {id}),
              "fresh:0,mine:1");
    EXPECT_EQ(text("SELECT tags FROM items_fts WHERE rowid=?", {id}), "fresh mine note");
    // The base is the new groups' text; the stored signals follow it.
    EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}),
              "a/b 2021-05-03 14:22:01 4032 x 3024" + sep + "cat EXIT");
    // What the user wrote and what the first scan recorded are not the enrichment's to change.
    EXPECT_EQ(row("first_scan || '/' || size || '/' || user_note"), "1/500/note");
}

TEST_F(CatalogEnrichment, MetadataWithoutGroupsClearsAttributesAndAutomaticTags)
{
    // Fills the columns first, since clearing them could not be seen if they were NULL already.
    onWriter([&](SQLiteConnection& c) { c.run("UPDATE items SET attrs='{}', width=5, pages=3 WHERE id=?", {id}); });
    store->writeEnrichment({enrichment(CaptureSignal::metadata)}, 3, at(300));
    EXPECT_EQ(row("IFNULL(attrs,'NULL') || '/' || IFNULL(width,'NULL') || '/' || IFNULL(pages,'NULL')"),
              "NULL/NULL/NULL");
    EXPECT_EQ(text("SELECT group_concat(tag) FROM item_tags WHERE item_id=?", {id}), "mine");
    // The base is now empty but the separator stays in front of the signals, so the two halves can
    // still be told apart.
    EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}), sep + "cat EXIT");
}

// New signals are merged into the stored row field by field: labels and ocr from the first scan
// survive a capture that brings only a place. "Canon" survives as the base even though attrs is
// NULL for this photo.
TEST_F(CatalogEnrichment, APlaceAloneKeepsStoredSignalsAndBase)
{
    CatalogStore::Enrichment e = enrichment(CaptureSignal::placeNames);
    e.result.derived.place = "Oslo, Oslo, NO";
    e.result.derived.lon = 10.7; // a longitude alone changes nothing by itself
    store->writeEnrichment({e}, 3, at(300));
    EXPECT_EQ(text("SELECT place || '|' || labels || '|' || ocr || '|' || lon FROM item_signals WHERE item_id=?", {id}),
              "Oslo, Oslo, NO|cat|EXIT|10.7");
    EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}), "Canon" + sep + "Oslo, Oslo, NO cat EXIT");

    // Without any of the text signals the meta text is left as it is.
    CatalogStore::Enrichment hashes = enrichment(CaptureSignal::similarPhotos);
    // The top bit is set, so the stored number is negative, -9223372036854775807. The expected
    // text goes through the same cast to int64_t.
    hashes.result.derived.dhash = 0x8000000000000001ull;
    hashes.result.derived.frameHashes = {5, 6};
    store->writeEnrichment({hashes}, 4, at(400));
    EXPECT_EQ(text("SELECT dhash FROM item_signals WHERE item_id=?", {id}), std::to_string(int64_t(0x8000000000000001ull)));
    EXPECT_EQ(text("SELECT group_concat(idx || '=' || dhash) FROM item_frames WHERE item_id=?", {id}), "0=5,1=6");
    EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}), "Canon" + sep + "Oslo, Oslo, NO cat EXIT");
}

// The bit alone decides the replacement: with it set, an empty transcript removes the old segments
// and their full-text rows instead of being taken as no news.
TEST_F(CatalogEnrichment, TranscriptsAreReplacedEvenByAnEmptyOne)
{
    CatalogStore::Enrichment e = enrichment(CaptureSignal::audioTranscripts);
    e.result.derived.transcript = {{1, 2, "new words"}};
    store->writeEnrichment({e}, 3, at(300));
    EXPECT_EQ(text("SELECT group_concat(text) FROM item_transcript WHERE item_id=?", {id}), "new words");
    EXPECT_EQ(count("SELECT count(*) FROM transcript_fts"), 1);
    // The transcript is searched on its own, never through meta.
    EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}), "Canon" + sep + "cat EXIT");

    store->writeEnrichment({enrichment(CaptureSignal::audioTranscripts)}, 4, at(400));
    EXPECT_EQ(count("SELECT count(*) FROM item_transcript"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM transcript_fts"), 0);
    onWriter([](SQLiteConnection& c) { EXPECT_EQ(lines(orphanRows(c)), ""); });
}

TEST_F(CatalogEnrichment, ThumbnailsAndContent)
{
    // The bit without image bytes must neither set has_thumb nor create a file.
    store->writeEnrichment({enrichment(CaptureSignal::thumbnail)}, 3, at(300));
    EXPECT_EQ(row("has_thumb"), "0");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(thumbFile())));

    CatalogStore::Enrichment e = enrichment(CaptureSignal::thumbnail | CaptureSignal::fullText);
    e.result.thumbnail = QByteArray("jpeg");
    e.result.contentText = "the text";
    e.result.contentState = 1;
    store->writeEnrichment({e}, 4, at(400));
    EXPECT_EQ(row("has_thumb || '/' || content_state"), "1/1");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(thumbFile())));
    EXPECT_EQ(text("SELECT content FROM content_fts WHERE rowid=?", {id}), "the text");

    // A later attempt that found nothing sets the state and keeps no stale text out of reach.
    CatalogStore::Enrichment none = enrichment(CaptureSignal::textSnippet);
    none.result.contentState = 2;
    store->writeEnrichment({none}, 5, at(500));
    EXPECT_EQ(row("content_state"), "2");
}

// A list of enrichments writes each item's full-text row from that item's
// own stored values, whichever of them come after it in the list, and
// leaves the full-text index consistent.
TEST_F(CatalogEnrichment, EveryItemOfAListGetsItsOwnFullTextRow)
{
    QList<ItemRecord> others;
    for (int i = 0; i < 40; ++i)
        others << fileRecord(QString("p/other %1.jpg").arg(i));
    insertAll(others);
    // The photo comes first and brings only labels, so its base, ocr and tags must come from its
    // own stored values and not from the 40 items after it.
    QList<CatalogStore::Enrichment> list{enrichment(CaptureSignal::imageLabels)};
    list[0].result.derived.labels = "dog";
    for (int i = 0; i < 40; ++i) {
        CatalogStore::Enrichment e = enrichment(
            i % 2 ? CaptureSignal::metadata | CaptureSignal::imageLabels : int64_t(CaptureSignal::imageLabels));
        e.id = idOf(QString("p/other %1.jpg").arg(i));
        // Groups and tags are set for every item, but the even ones lack the metadata bit, so
        // theirs must be ignored.
        e.result.groups["File"]["Kind"] = QString("kind%1").arg(i);
        e.result.tags = {QString("tag%1").arg(i)};
        e.result.derived.labels = QString("label%1").arg(i);
        list << e;
    }
    store->writeEnrichment(list, 3, at(300));

    EXPECT_EQ(text("SELECT meta || '|' || tags FROM items_fts WHERE rowid=?", {id}),
              "Canon" + sep + "dog EXIT|auto mine note");
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const int64_t other = idOf(QString("p/other %1.jpg").arg(i));
        const std::string label = "label" + std::to_string(i);
        // Odd items had their tags rewritten, which leaves the space before the missing note, as
        // in "tag1 ". Even items' tags column was never touched and is still empty.
        EXPECT_EQ(text("SELECT meta || '|' || tags FROM items_fts WHERE rowid=?", {other}),
                  i % 2 ? "kind" + std::to_string(i) + sep + label + "|tag" + std::to_string(i) + " "
                        : sep + label + "|");
        // A query matches whole words, so "label1" must find its own item and not those with
        // "label10" to "label19".
        EXPECT_EQ(text("SELECT group_concat(rowid) FROM items_fts WHERE items_fts MATCH ?", {QString::fromStdString(label)}),
                  std::to_string(other));
    }
    // FTS5 reports an inconsistent index as an error of this statement; there is no result to
    // compare.
    onWriter([](SQLiteConnection& c) { c.exec("INSERT INTO items_fts(items_fts, rank) VALUES('integrity-check', 1)"); });
}

// The first enrichment is valid and the second is refused. ABORT undoes only the failing
// statement, so the first item's changes disappear only if the store rolls back the whole
// transaction.
TEST_F(CatalogEnrichment, AFailureRollsBackTheWholeList)
{
    ItemRecord other = fileRecord("p/other.jpg");
    insertAll({other});
    const int64_t otherID = idOf("p/other.jpg");
    onWriter([&](SQLiteConnection& c) {
        // A TEMP trigger exists only on the connection that made it, so it has to be created on
        // the writer, the one the enrichment runs on.
        c.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF hash ON items WHEN NEW.hash='bad' "
               "BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    const CatalogDump before = onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
    CatalogStore::Enrichment first = enrichment(CaptureSignal::metadata);
    first.result.groups["File"]["Kind"] = "JPEG";
    CatalogStore::Enrichment second = enrichment(CaptureSignal::hash);
    second.id = otherID;
    second.result.hash = "bad";
    EXPECT_THROW(store->writeEnrichment({first, second}, 3, at(300)), SQLiteError);
    EXPECT_EQ(lines(dumpDifferences(before, onWriter([](SQLiteConnection& c) { return dumpCatalog(c); }))), "");
}

TEST_F(CatalogEnrichment, Versions)
{
    store->recordVersions({});
    // The first and third entries share a path and a date, so the later one replaces the earlier:
    // size 3, time 6 and inode 8 remain for date 10. A missing modification time is stored as
    // NULL.
    store->recordVersions({{kDevice, kVolume, "p/photo.jpg", at(10), 1, at(5), 7, "mac"},
                           {kDevice, kVolume, "p/photo.jpg", at(20), 2, std::nullopt, 7, "mac"},
                           {kDevice, kVolume, "p/photo.jpg", at(10), 3, at(6), 8, "mac"}});
    EXPECT_EQ(text("SELECT group_concat(snap_date || ':' || size || ':' || IFNULL(mtime,'-') || ':' || inode, ' ') "
                   "FROM (SELECT * FROM item_versions ORDER BY snap_date)"),
              "10.0:3:6.0:8 20.0:2:-:7");
}

TEST_F(CatalogEnrichment, TranscriptReaders)
{
    onWriter([&](SQLiteConnection& c) {
        CatalogStore::clearTranscript(id, c);
        // Written out of time order on purpose: the reader must return them by start, so 1 comes
        // first and 9 last.
        CatalogStore::writeTranscript(id, {{5, 6, "World peace"}, {1, 2, "hello there"}, {9, 10, "Hello big World"}}, c);
    });
    const QList<TranscriptSegment> segments = store->transcriptSegments(id).result();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments.at(0), (TranscriptSegment{1, 2, "hello there"}));
    EXPECT_EQ(segments.at(2).start, 9);

    // The segments at 1 and 5 each hold one of the words; only the one at 9 has both, whatever the
    // case.
    auto moment = store->transcriptMoment(id, {"HELLO", "world"}).result();
    ASSERT_TRUE(moment.has_value());
    EXPECT_EQ(moment->start, 9);
    // An id without a transcript yields an empty list, not an error.
    EXPECT_TRUE(store->transcriptSegments(424242).result().isEmpty());
}

// findMoment works on a plain list, so no store is needed. It returns the first segment holding
// all the words, or failing that the first holding any of them, comparing without regard to case,
// beyond ASCII too.
TEST(TranscriptMoment, FindsAllWordsFirstThenAnyWord)
{
    const QList<TranscriptSegment> segs = {{0, 1, "Hello there"}, {1, 2, "the whole WORLD"}, {2, 3, "hello world"},
                                           {3, 4, QStringLiteral("\u00C4RGER")}};
    struct Case {
        QStringList words;
        std::optional<double> start;
    };
    // An empty start means no match is expected. An empty string is contained in every text, so a
    // list of empty words must be kept from matching the first segment.
    const Case cases[] = {
        {{"Hello", "World"}, 2},     // both words beat an earlier segment with one
        {{"hello", "planet"}, 0},    // no segment has both: the first with either
        {{"orl"}, 1},                // substrings match inside words
        {{QStringLiteral("\u00E4rger")}, 3},
        {{}, {}},
        {{"", ""}, {}},
        {{"absent"}, {}},
    };
    for (const Case& c : cases) {
        auto m = CatalogStore::findMoment(segs, c.words);
        EXPECT_EQ(m ? std::optional<double>(m->start) : std::nullopt, c.start) << c.words.join(',').toStdString();
    }
    EXPECT_EQ(CatalogStore::findMoment({}, {"x"}), std::nullopt);
}
