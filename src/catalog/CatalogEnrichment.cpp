// Adding newly captured values to rows that did not change on disk, recording
// the versions Time Machine snapshots hold, and reading an item's transcript
// for the inspector. An enrichment never rewrites a row: it names only the
// columns its capture produced, and the signal bits only grow.
#include "CatalogStore.h"

#include "CatalogDates.h"
#include "CatalogHashes.h"
#include "CatalogSearchIndexes.h"
#include "JSONCoding.h"
#include "NumericMetadata.h"
#include "TextUtil.h"
#include "ThumbnailStore.h"
#include "WriteTransaction.h"

#include <QStringList>

#include <algorithm>

namespace qm {

namespace {

// The stored metadata text up to the signals' separator: the part that came
// from the attribute groups when they were last captured.
QString baseOf(const QString& meta)
{
    const qsizetype at = meta.indexOf(ItemSignals::separator);
    return at < 0 ? meta : meta.left(at);
}

void mergeSignals(int64_t id, const ItemSignals& d, SQLiteConnection& c)
{
    c.run(QStringLiteral("INSERT INTO item_signals(item_id,lat,lon,place,labels,ocr,dhash,phash) "
                         "VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(item_id) DO UPDATE SET "
                         "lat=COALESCE(excluded.lat,lat),lon=COALESCE(excluded.lon,lon),"
                         "place=COALESCE(excluded.place,place),labels=COALESCE(excluded.labels,labels),"
                         "ocr=COALESCE(excluded.ocr,ocr),dhash=COALESCE(excluded.dhash,dhash),"
                         "phash=COALESCE(excluded.phash,phash)"),
          {id, d.lat, d.lon, d.place, d.labels, d.ocr, hashValue(d.dhash), hashValue(d.phash)});
}

// The item's full-text meta column (and, when the capture read the
// attribute groups, its tags column), rebuilt from what is now stored, in
// one update of its row.
void rebuildFullText(int64_t id, const ExtractionResult& result, bool metadata, SQLiteConnection& c)
{
    ItemSignals stored;
    c.query(QStringLiteral("SELECT place,labels,ocr FROM item_signals WHERE item_id=?"), {id},
            [&](SQLiteConnection::Statement& row) {
                stored.place = row.optText(0);
                stored.labels = row.optText(1);
                stored.ocr = row.optText(2);
            });
    QString meta;
    unstageFullTextRow(id, c);
    c.query(QStringLiteral("SELECT meta FROM items_fts WHERE rowid=?"), {id},
            [&](SQLiteConnection::Statement& row) { meta = row.text(0); });
    const QString base = metadata ? JSONCoding::searchText(result.groups) : baseOf(meta);
    const QString combined = ItemSignals::combine(base, stored);
    if (metadata)
        c.run(QStringLiteral("UPDATE items_fts SET meta=?, tags=? WHERE rowid=?"),
              {combined, CatalogStore::fullTextTags(id, c), id});
    else
        c.run(QStringLiteral("UPDATE items_fts SET meta=? WHERE rowid=?"), {combined, id});
}

} // namespace

void CatalogStore::writeEnrichment(const QList<Enrichment>& items, int64_t scanNo, const QDateTime& now)
{
    const double t = CatalogDates::toSeconds(now);
    ThumbnailStore& thumbs = thumbnails();
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            for (const Enrichment& e : items)
                enrich(e, c, scanNo, t, thumbs);
            // The full-text rows go after every other write of the batch.
            // A statement that may write several rows (a tag delete, a
            // signals upsert) runs under a savepoint, and at each one the
            // full-text index flushes the terms it holds into a new segment
            // and merges segments: between every item's full-text updates,
            // that was four fifths of the writer's time.
            for (const Enrichment& e : items)
                enrichFullText(e, c);
        });
    });
    CatalogChange change;
    for (const Enrichment& e : items)
        change.items << e.id;
    notifyChange(change);
}

void CatalogStore::enrich(const Enrichment& e, SQLiteConnection& c, int64_t scanNo, double now,
                          ThumbnailStore& thumbs)
{
    const ExtractionResult& r = e.result;
    const CaptureSignal s = r.captured;
    const ItemSignals& d = r.derived;
    const bool metadata = s.contains(CaptureSignal(CaptureSignal::metadata));
    const bool text = s.intersects(CaptureSignal(CaptureSignal::textSnippet | CaptureSignal::fullText));

    // The statement text varies only with which of the four optional parts
    // are present, so it stays one of at most sixteen cached statements.
    QString sql = QStringLiteral("UPDATE items SET last_scan=?, last_seen=?, deleted=0, removed_at=NULL, "
                                 "sigs=(sigs | ?)");
    SQLiteConnection::Params p{scanNo, now, s.rawValue};
    if (s.contains(CaptureSignal(CaptureSignal::hash)) && r.hash) {
        sql += QStringLiteral(", hash=?");
        p << *r.hash;
    }
    if (metadata) {
        const NumericMetadata n = NumericMetadata::derive(r.groups);
        sql += QStringLiteral(", attrs=?, taken=?, duration=?, width=?, height=?, bitrate=?, pages=?");
        p << AttributeGroupsJSON::encode(r.groups) << CatalogDates::toSeconds(n.taken) << n.duration << n.width
          << n.height << n.bitrate << n.pages;
    }
    if (s.contains(CaptureSignal(CaptureSignal::thumbnail)) && r.thumbnail) {
        sql += QStringLiteral(", has_thumb=1");
        thumbs.write(*r.thumbnail, e.id);
    }
    if (text) {
        sql += QStringLiteral(", content_state=?");
        p << r.contentState;
        if (r.contentText)
            writeContent(e.id, r.contentText, c);
    }
    sql += QStringLiteral(" WHERE id=?");
    p << e.id;
    c.run(sql, p);

    if (metadata) {
        c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id=? AND user=0"), {e.id});
        writeTags(e.id, r.tags, c);
    }
    // A longitude alone is no position and writes nothing.
    if (d.lat || d.place || d.labels || d.ocr || d.dhash || d.phash)
        mergeSignals(e.id, d, c);
    if (!d.frameHashes.isEmpty()) {
        c.run(QStringLiteral("DELETE FROM item_frames WHERE item_id=?"), {e.id});
        for (qsizetype i = 0; i < d.frameHashes.size(); ++i) {
            c.run(QStringLiteral("INSERT INTO item_frames(item_id,idx,dhash) VALUES(?,?,?)"),
                  {e.id, static_cast<long long>(i), hashValue(d.frameHashes.at(i))});
        }
    }
    // A capture that found no speech still replaces an older transcript.
    if (s.contains(CaptureSignal(CaptureSignal::audioTranscripts))) {
        clearTranscript(e.id, c);
        writeTranscript(e.id, d.transcript, c);
    }
}

void CatalogStore::enrichFullText(const Enrichment& e, SQLiteConnection& c)
{
    const ExtractionResult& r = e.result;
    const ItemSignals& d = r.derived;
    const bool metadata = r.captured.contains(CaptureSignal(CaptureSignal::metadata));
    if (metadata || d.place || d.labels || d.ocr)
        rebuildFullText(e.id, r, metadata, c);
}

void CatalogStore::recordVersions(const QList<VersionInput>& versions)
{
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            for (const VersionInput& v : versions) {
                c.run(QStringLiteral("INSERT OR REPLACE INTO item_versions"
                                     "(device_id,volume_id,path,snap_date,size,mtime,inode,machine) "
                                     "VALUES(?,?,?,?,?,?,?,?)"),
                      {v.device, v.volume, v.path, CatalogDates::toSeconds(v.date), v.size,
                       CatalogDates::toSeconds(v.mtime), v.inode, v.machine});
            }
        });
    });
}

QFuture<QList<TranscriptSegment>> CatalogStore::transcriptSegments(int64_t itemID)
{
    return browseQ().run([itemID](SQLiteConnection& c) {
        QList<TranscriptSegment> out;
        c.query(
            QStringLiteral("SELECT start,\"end\",text FROM item_transcript WHERE item_id=? ORDER BY start"), {itemID},
            [&](SQLiteConnection::Statement& row) { out.append({row.real(0), row.real(1), row.text(2)}); },
            false);
        return out;
    });
}

std::optional<TranscriptSegment> CatalogStore::findMoment(const QList<TranscriptSegment>& segments,
                                                          const QStringList& words)
{
    QStringList wanted;
    for (const QString& w : words) {
        const QString l = TextUtil::lowerCased(w);
        if (!l.isEmpty())
            wanted << l;
    }
    if (wanted.isEmpty() || segments.isEmpty())
        return std::nullopt;
    QStringList texts;
    texts.reserve(segments.size());
    for (const TranscriptSegment& s : segments)
        texts << TextUtil::lowerCased(s.text);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString& w) { return texts.at(i).contains(w); }))
            return segments.at(i);
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (std::any_of(wanted.cbegin(), wanted.cend(), [&](const QString& w) { return texts.at(i).contains(w); }))
            return segments.at(i);
    }
    return std::nullopt;
}

QFuture<std::optional<TranscriptSegment>> CatalogStore::transcriptMoment(int64_t itemID, const QStringList& words)
{
    return transcriptSegments(itemID).then(
        [words](const QList<TranscriptSegment>& segments) { return findMoment(segments, words); });
}

} // namespace qm
