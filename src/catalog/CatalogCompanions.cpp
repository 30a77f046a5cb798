// The rows that hang off one item row, keyed by its id: content text, tags,
// derived signals, video frame hashes and the transcript with its full-text
// rows. These helpers run inside the caller's transaction on the writer
// connection and never begin or end one themselves.
#include "CatalogStore.h"

#include "CatalogHashes.h"
#include "CatalogSearchIndexes.h"

#include <QStringList>

namespace qm {

namespace {

bool hasSignalsRow(const ItemSignals& s)
{
    // A longitude without a latitude is no position, so it alone writes no row.
    return s.lat || s.place || s.labels || s.ocr || s.dhash || s.phash;
}

} // namespace

void CatalogStore::writeContent(int64_t id, const std::optional<QString>& text, SQLiteConnection& c)
{
    if (!text)
        return;
    c.run(QStringLiteral("DELETE FROM content_fts WHERE rowid=?"), {id});
    c.run(QStringLiteral("INSERT INTO content_fts(rowid,content) VALUES(?,?)"), {id, *text});
}

void CatalogStore::writeTags(int64_t id, const QStringList& tags, SQLiteConnection& c)
{
    for (const QString& tag : tags) {
        if (tag.isEmpty())
            continue;
        c.run(QStringLiteral("INSERT OR IGNORE INTO item_tags(item_id,tag,user) VALUES(?,?,0)"), {id, tag});
    }
}

QString CatalogStore::fullTextTags(int64_t id, SQLiteConnection& c)
{
    QStringList parts;
    c.query(QStringLiteral("SELECT tag FROM item_tags WHERE item_id=?"), {id},
            [&](SQLiteConnection::Statement& row) { parts << row.text(0); });
    QString note;
    bool first = true;
    c.query(QStringLiteral("SELECT user_note FROM items WHERE id=?"), {id}, [&](SQLiteConnection::Statement& row) {
        if (first)
            note = row.text(0);
        first = false;
    });
    // The note always closes the text, so an item without one ends in a space.
    parts << note;
    return parts.join(QLatin1Char(' '));
}

void CatalogStore::refreshFTSTags(int64_t id, SQLiteConnection& c)
{
    const QString tags = fullTextTags(id, c);
    unstageFullTextRow(id, c);
    c.run(QStringLiteral("UPDATE items_fts SET tags=? WHERE rowid=?"), {tags, id});
}

void CatalogStore::writeSignals(int64_t id, const ItemSignals& s, SQLiteConnection& c)
{
    if (s.isEmpty())
        return;
    if (hasSignalsRow(s)) {
        c.run(QStringLiteral("INSERT OR REPLACE INTO item_signals(item_id,lat,lon,place,labels,ocr,dhash,phash) "
                             "VALUES(?,?,?,?,?,?,?,?)"),
              {id, s.lat, s.lon, s.place, s.labels, s.ocr, hashValue(s.dhash), hashValue(s.phash)});
    }
    for (qsizetype i = 0; i < s.frameHashes.size(); ++i) {
        c.run(QStringLiteral("INSERT OR REPLACE INTO item_frames(item_id,idx,dhash) VALUES(?,?,?)"),
              {id, static_cast<long long>(i), hashValue(s.frameHashes.at(i))});
    }
    if (!s.transcript.isEmpty())
        writeTranscript(id, s.transcript, c);
}

void CatalogStore::clearSignals(int64_t id, SQLiteConnection& c)
{
    c.run(QStringLiteral("DELETE FROM item_signals WHERE item_id=?"), {id});
    c.run(QStringLiteral("DELETE FROM item_frames WHERE item_id=?"), {id});
    clearTranscript(id, c);
}

void CatalogStore::writeTranscript(int64_t id, const QList<TranscriptSegment>& segments, SQLiteConnection& c)
{
    for (const TranscriptSegment& seg : segments) {
        if (seg.text.isEmpty())
            continue;
        c.run(QStringLiteral("INSERT INTO item_transcript(item_id,start,\"end\",text) VALUES(?,?,?,?)"),
              {id, seg.start, seg.end, seg.text});
        // The segment's full-text row shares its id, so a hit leads back to
        // the segment and through it to the item.
        const int64_t segmentID = c.lastInsertRowId();
        c.run(QStringLiteral("INSERT INTO transcript_fts(rowid,text) VALUES(?,?)"), {segmentID, seg.text});
    }
}

void CatalogStore::clearTranscript(int64_t id, SQLiteConnection& c)
{
    // The full-text rows are found through the segment rows, so they go first.
    c.run(QStringLiteral("DELETE FROM transcript_fts WHERE rowid IN (SELECT id FROM item_transcript WHERE item_id=?)"),
          {id});
    c.run(QStringLiteral("DELETE FROM item_transcript WHERE item_id=?"), {id});
}

} // namespace qm
