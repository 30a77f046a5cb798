/*
 * Drives CatalogStore's static writers for rows that hang off an item: signals, frames,
 * transcript, tags and content. SetUp stores one item and keeps its id; the tests then call the
 * writers on the writer connection through onWriter and read the tables back. The full-text tables
 * use the item's or the segment's id as rowid, so both sides must change together.
 */
#include "CatalogDump.h"
#include "CatalogTestUtil.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class CatalogCompanions : public ::testing::Test, public CatalogFixture {
protected:
    int64_t id = 0;
    void SetUp() override
    {
        insertAll({fileRecord("clip.mov")});
        id = idOf("clip.mov");
    }
};

} // namespace

TEST_F(CatalogCompanions, ALongitudeAloneWritesNoSignalsRow)
{
    ItemSignals s;
    s.lon = 12.5;
    // Hashes are unsigned 64-bit values in a signed column: all bits set reads back as -1. Frames
    // and transcript are stored although the item_signals row is left out.
    s.frameHashes = {0xFFFFFFFFFFFFFFFFull, 3};
    s.transcript = {{0, 1, "a"}};
    onWriter([&](SQLiteConnection& c) { CatalogStore::writeSignals(id, s, c); });
    EXPECT_EQ(count("SELECT count(*) FROM item_signals"), 0);
    EXPECT_EQ(text("SELECT group_concat(idx || '=' || dhash) FROM item_frames WHERE item_id=?", {id}), "0=-1,1=3");
    EXPECT_EQ(count("SELECT count(*) FROM item_transcript WHERE item_id=?", {id}), 1);

    onWriter([&](SQLiteConnection& c) { CatalogStore::clearSignals(id, c); });
    EXPECT_EQ(count("SELECT count(*) FROM item_frames"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM item_transcript"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM transcript_fts"), 0);
}

// A segment's id doubles as its transcript_fts rowid, which the join relies on. Empty text is
// skipped before an id is taken, so three segments give two consecutive ids.
TEST_F(CatalogCompanions, TranscriptRowsShareTheSegmentId)
{
    onWriter([&](SQLiteConnection& c) {
        CatalogStore::writeTranscript(id, {{0, 1, "one"}, {1, 2, ""}, {2, 3, "three"}}, c);
    });
    EXPECT_EQ(text("SELECT group_concat(t.text || '=' || f.text) FROM item_transcript t JOIN transcript_fts f "
                   "ON f.rowid=t.id ORDER BY t.id"),
              "one=one,three=three");
    EXPECT_EQ(count("SELECT max(id)-min(id) FROM item_transcript"), 1); // the empty one took no id
    EXPECT_EQ(count("SELECT count(*) FROM transcript_fts WHERE transcript_fts MATCH 'three'"), 1);
}

TEST_F(CatalogCompanions, TagsNoteAndContent)
{
    onWriter([&](SQLiteConnection& c) {
        // The empty tag and the second "beta" are dropped, leaving two rows.
        CatalogStore::writeTags(id, {"beta", "", "alpha", "beta"}, c);
        c.run("UPDATE items SET user_note='the note' WHERE id=?", {id});
        CatalogStore::refreshFTSTags(id, c);
    });
    EXPECT_EQ(count("SELECT count(*) FROM item_tags WHERE item_id=?", {id}), 2);
    EXPECT_EQ(text("SELECT tags FROM items_fts WHERE rowid=?", {id}), "alpha beta the note");
    onWriter([&](SQLiteConnection& c) {
        c.run("DELETE FROM item_tags WHERE tag='beta'");
        c.run("UPDATE items SET user_note=NULL WHERE id=?", {id});
        CatalogStore::refreshFTSTags(id, c);
    });
    // The space between tags and note stays even when the note is NULL.
    EXPECT_EQ(text("SELECT tags FROM items_fts WHERE rowid=?", {id}), "alpha ");

    // No value leaves the stored text alone, while an empty string replaces it.
    onWriter([&](SQLiteConnection& c) {
        CatalogStore::writeContent(id, QString("kept"), c);
        CatalogStore::writeContent(id, std::nullopt, c);
    });
    EXPECT_EQ(text("SELECT content FROM content_fts WHERE rowid=?", {id}), "kept");
    onWriter([&](SQLiteConnection& c) { CatalogStore::writeContent(id, QString(""), c); });
    EXPECT_EQ(text("SELECT content FROM content_fts WHERE rowid=?", {id}), "");
}
