// The way items enter the catalog: scan numbers, the stored children of one
// folder for the scanner's comparison, and batch writes that keep every
// item row's companion rows (full text, content, tags, signals, thumbnail)
// in step with it. A batch is one transaction: it lands whole or not at all.
#include "CatalogStore.h"

#include "CatalogDates.h"
#include "CatalogSearchIndexes.h"
#include "ItemKind.h"
#include "ThumbnailStore.h"
#include "WriteTransaction.h"

#include <QStringList>

namespace qm {

namespace {

// The item id and the record's full-text columns, as bound values or
// encoded ones.
template <class Values>
void appendFullTextValues(Values& values, int64_t id, const ItemRecord& r)
{
    values << id << r.name << r.path << r.ext << ItemKinds::displayName(r.kind)
           << ItemSignals::combine(r.metaText, r.derived) << r.tags.join(QLatin1Char(' '));
}

// `fresh`: the id was just made by the insert (ids are never reused), so no
// full-text row can exist for it and the delete would only cost a lookup.
void writeFTSRow(int64_t id, const ItemRecord& r, SQLiteConnection& c, bool fresh)
{
    if (fresh && derivesFullTextRow(r, c))
        return;
    SQLiteConnection::Params values;
    appendFullTextValues(values, id, r);
    static const QString insertOne = fullTextRowsInsert(1);
    if (!fresh) {
        unstageFullTextRow(id, c);
        c.run(QStringLiteral("DELETE FROM items_fts WHERE rowid=?"), {id});
    }
    c.run(insertOne, values);
}

// What a replaced row leaves for its successor at the same location.
struct ReplacedRow {
    int64_t id = 0;
    std::optional<QString> note;
    QStringList userTags;
};

// The row already stored at the record's location, with what the user put
// on it. Its companion rows are deleted here, because the row itself is about
// to be replaced under a new id and nothing would find them again.
std::optional<ReplacedRow> takeRowAt(const ItemRecord& r, SQLiteConnection& c)
{
    std::optional<ReplacedRow> old;
    c.query(QStringLiteral("SELECT id,user_note FROM items WHERE device_id=? AND volume_id=? AND path=?"),
            {r.deviceID, r.volumeID, r.path}, [&](SQLiteConnection::Statement& row) {
                old = ReplacedRow{row.int64(0), row.optText(1), {}};
            });
    if (!old)
        return std::nullopt;
    const int64_t id = old->id;
    c.query(QStringLiteral("SELECT tag FROM item_tags WHERE item_id=? AND user=1"), {id},
            [&](SQLiteConnection::Statement& row) { old->userTags << row.text(0); });
    unstageFullTextRow(id, c);
    c.run(QStringLiteral("DELETE FROM items_fts WHERE rowid=?"), {id});
    c.run(QStringLiteral("DELETE FROM content_fts WHERE rowid=?"), {id});
    c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id=?"), {id});
    c.run(QStringLiteral("DELETE FROM embeddings WHERE item_id=?"), {id});
    CatalogStore::clearSignals(id, c);
    return old;
}

// The item row's columns as every insert binds them: deleted is written as
// 0 and removed_at and user_note are left empty.
const char kItemInsertColumns[] =
    "INTO items(device_id,volume_id,parent,path,name,ext,is_dir,size,created,modified,"
    "kind,uti,hash,attrs,inode,in_archive,snap_count,snap_first,snap_last,has_thumb,first_seen,last_seen,"
    "first_scan,last_scan,deleted,taken,duration,width,height,bitrate,pages,content_state,sigs) VALUES";
const char kItemRowValues[] = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?,?,?,?,?,?,?,?)";
constexpr qsizetype kItemColumns = 32;
// Where appendItemValues puts the write time, and where
// appendFullTextValues puts the id.
constexpr qsizetype kFirstSeenColumn = 20;
constexpr qsizetype kLastSeenColumn = 21;
constexpr qsizetype kFullTextColumns = 7;
constexpr qsizetype kRowsPerInsert = CatalogStore::EncodedInserts::rowsPerRun;

QString itemInsert(const char* verb, qsizetype rows)
{
    QString sql = QLatin1String(verb) + QLatin1String(kItemInsertColumns);
    for (qsizetype i = 0; i < rows; ++i) {
        if (i)
            sql += QLatin1Char(',');
        sql += QLatin1String(kItemRowValues);
    }
    return sql;
}

template <class Values>
void appendItemValues(Values& values, const ItemRecord& r, int64_t scanNo, double now)
{
    values << r.deviceID << r.volumeID << r.parent << r.path << r.name << r.ext << r.isDir << r.size
           << CatalogDates::toSeconds(r.created) << CatalogDates::toSeconds(r.modified) << ItemKinds::toRaw(r.kind)
           << r.uti << r.hash << r.attrsJSON << r.inode << r.inArchive << r.snapCount
           << CatalogDates::toSeconds(r.snapFirst) << CatalogDates::toSeconds(r.snapLast) << r.thumbnail.has_value()
           << now << now << scanNo << scanNo << CatalogDates::toSeconds(r.numeric.taken) << r.numeric.duration
           << r.numeric.width << r.numeric.height << r.numeric.bitrate << r.numeric.pages << r.contentState
           << r.captured.rawValue;
}

// What a new row at a new id has beside itself, bar its full-text row and
// tags: its preview, content and signals.
void writeCompanions(int64_t id, const ItemRecord& r, SQLiteConnection& c, ThumbnailStore& thumbs)
{
    if (r.thumbnail)
        thumbs.write(*r.thumbnail, id);
    // The id was just made (ids are never reused), so no content row can
    // exist for it and deleting one first would only cost a lookup.
    if (r.contentText)
        c.run(QStringLiteral("INSERT INTO content_fts(rowid,content) VALUES(?,?)"), {id, *r.contentText});
    CatalogStore::writeSignals(id, r.derived, c);
}

// What a batch tells the change listener: the rows it deleted or
// replaced (`change` holds them), rewrote, or saw again after their removal.
CatalogChange committedChange(CatalogChange change, const QList<std::pair<int64_t, ItemRecord>>& updates,
                              const QList<int64_t>& revived, const QList<ItemRecord>& inserts)
{
    for (const auto& u : updates)
        change.items << u.first;
    change.items << revived;
    change.inserted = !inserts.isEmpty();
    return change;
}

} // namespace

int64_t CatalogStore::newScanNo(const QString& deviceID)
{
    const double now = CatalogDates::toSeconds(QDateTime::currentDateTimeUtc());
    return writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("INSERT INTO scans(device_id,started) VALUES(?,?)"), {deviceID, now});
        return c.lastInsertRowId();
    });
}

QHash<QString, ExistingItem> CatalogStore::existingChildren(const QString& device, const QString& volume,
                                                            const QString& parent)
{
    // Read through a reader, so a scan lists its next folders while its last
    // batch commits; it sees every write committed before the call.
    return browseQ().sync([&](SQLiteConnection& c) {
        QHash<QString, ExistingItem> out;
        c.query(QStringLiteral("SELECT name,id,size,modified,is_dir,inode,deleted,has_thumb,hash IS NOT NULL,"
                               "attrs IS NOT NULL,kind,snap_last,content_state,sigs FROM items "
                               "WHERE device_id=? AND volume_id=? AND parent=?"),
                {device, volume, parent}, [&](SQLiteConnection::Statement& row) {
                    ExistingItem e;
                    e.id = row.int64(1);
                    e.size = row.int64(2);
                    e.modified = row.optReal(3);
                    e.isDir = row.int64(4) != 0;
                    e.inode = row.int64(5);
                    e.deleted = row.int64(6) != 0;
                    e.hasThumb = row.int64(7) != 0;
                    e.hasHash = row.int64(8) != 0;
                    e.hasAttrs = row.int64(9) != 0;
                    e.kind = row.text(10);
                    e.snapLast = row.optReal(11);
                    e.contentState = row.int64(12);
                    e.sigs = row.int64(13);
                    out.insert(row.text(0), e);
                });
        return out;
    });
}

CatalogStore::BatchResult CatalogStore::writeBatch(const QList<ItemRecord>& inserts,
                                                   const QList<std::pair<int64_t, ItemRecord>>& updates,
                                                   const QList<int64_t>& touched, int64_t scanNo,
                                                   const QDateTime& now)
{
    return writeBatch(QString(), QString(), {}, inserts, updates, touched, scanNo, now);
}

CatalogStore::BatchResult CatalogStore::writeBatch(const QString& device, const QString& volume,
                                                   const QStringList& clearBelow, const QList<ItemRecord>& inserts,
                                                   const QList<std::pair<int64_t, ItemRecord>>& updates,
                                                   const QList<int64_t>& touched, int64_t scanNo,
                                                   const QDateTime& now, const EncodedInserts* encoded)
{
    const double t = CatalogDates::toSeconds(now);
    ThumbnailStore& thumbs = thumbnails();
    QList<int64_t> staleThumbs;
    // For the change listener: every id the batch deleted, replaced or wrote.
    CatalogChange change;
    QList<int64_t>* removed = hasChangeListener() ? &change.items : nullptr;
    QList<int64_t> revived;
    bool grouped = false;
    // A grouped batch (GroupedWrites.h) joins the transaction the batch
    // before left open; every other write of the queue ends it first.
    const std::thread::id caller = std::this_thread::get_id();
    writer().syncContinuing([&](SQLiteConnection& c) {
        const auto writeAll = [&] {
            for (const QString& dir : clearBelow)
                staleThumbs << deleteSubtreeRows(device, volume, dir, c, removed);
            const qsizetype replacedFrom = staleThumbs.size();
            insertAll(inserts, c, scanNo, t, thumbs, staleThumbs, encoded);
            // insert() lists exactly the rows it replaced.
            if (removed)
                *removed << staleThumbs.mid(replacedFrom);
            for (const auto& [id, r] : updates) {
                update(id, r, c, scanNo, t, thumbs);
                c.run(QStringLiteral("DELETE FROM embeddings WHERE item_id=?"), {id});
            }
            // Unchanged items are marked seen by one statement per batch: the ids
            // travel as one bound JSON array, which costs far less than a
            // statement per item. The removed flag is set only on the few
            // rows where it changes: setting it on every row, even to the
            // value it has, makes SQLite rewrite each row's entries in the
            // indexes that hold it.
            if (!touched.isEmpty()) {
                QByteArray ids;
                ids.reserve(touched.size() * 8 + 2);
                ids += '[';
                for (qsizetype k = 0; k < touched.size(); ++k) {
                    if (k)
                        ids += ',';
                    ids += QByteArray::number(qlonglong(touched[k]));
                }
                ids += ']';
                const QString idList = QString::fromLatin1(ids);
                c.run(QStringLiteral("UPDATE items SET last_scan=?,last_seen=? "
                                     "WHERE id IN (SELECT value FROM json_each(?))"),
                      {scanNo, t, idList});
                // Only the rows seen again after being marked removed are
                // a change anyone copying the catalog's search data needs
                // to hear of: the seen marks are in no such copy.
                c.query(QStringLiteral("UPDATE items SET deleted=0,removed_at=NULL "
                                       "WHERE id IN (SELECT value FROM json_each(?)) "
                                       "AND (deleted<>0 OR removed_at IS NOT NULL) RETURNING id"),
                        {idList}, [&](SQLiteConnection::Statement& row) { revived << row.int64(0); });
            }
        };
        if (!groups_.takes(caller)) {
            // Another writer's batch (a second scan, a folder made on the
            // way) never joins the group's transaction: it commits that first.
            groups_.commit(c);
            inWriteTransaction(c, writeAll);
            return;
        }
        groups_.write(c, inserts.size() + updates.size() + touched.size(), writeAll);
        groups_.afterCommit([this, &thumbs, staleThumbs, change = committedChange(change, updates, revived, inserts)] {
            for (int64_t id : staleThumbs)
                thumbs.remove(id);
            notifyChange(change);
        });
        staleThumbs.clear();
        grouped = true;
        groups_.commitIfDue(c);
    });
    if (grouped) {
        runCommitted();
        return BatchResult{int64_t(inserts.size()), int64_t(updates.size())};
    }
    // Only a committed replacement may take the old row's preview away.
    for (int64_t id : staleThumbs)
        thumbs.remove(id);
    notifyChange(committedChange(change, updates, revived, inserts));
    return BatchResult{int64_t(inserts.size()), int64_t(updates.size())};
}

void CatalogStore::insertItem(const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, const QDateTime& now,
                              ThumbnailStore& thumbs, QList<int64_t>& staleThumbs)
{
    insert(r, c, scanNo, CatalogDates::toSeconds(now), thumbs, staleThumbs);
}

void CatalogStore::insert(const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, double now,
                          ThumbnailStore& thumbs, QList<int64_t>& staleThumbs)
{
    SQLiteConnection::Params values;
    values.reserve(kItemColumns);
    appendItemValues(values, r, scanNo, now);
    // Nearly every record written is a file with no row at its location yet,
    // so the plain insert is tried first and the location lookup is only paid
    // when it fails. Any constraint it trips (the location taken, or a value
    // the replacing insert would have defaulted) takes the replacing path,
    // which is what every insert did before; the failed statement changed
    // nothing, so the row gets the id it would have had.
    std::optional<ReplacedRow> replaced;
    static const QString plainInsert = itemInsert("INSERT ", 1);
    static const QString replacingInsert = itemInsert("INSERT OR REPLACE ", 1);
    if (!c.tryRun(plainInsert, values)) {
        replaced = takeRowAt(r, c);
        c.run(replacingInsert, values);
    }
    const int64_t id = c.lastInsertRowId();
    writeCompanions(id, r, c, thumbs);
    writeFTSRow(id, r, c, true);

    if (replaced) {
        staleThumbs << replaced->id;
        // The user's own tags and note belong to the file, not to the row id:
        // they carry over, and stay user tags when the record repeats them.
        for (const QString& tag : replaced->userTags)
            c.run(QStringLiteral("INSERT OR REPLACE INTO item_tags(item_id,tag,user) VALUES(?,?,1)"), {id, tag});
        if (replaced->note)
            c.run(QStringLiteral("UPDATE items SET user_note=? WHERE id=?"), {*replaced->note, id});
    }
    writeTags(id, r.tags, c);
    if (replaced && (replaced->note || !replaced->userTags.isEmpty()))
        refreshFTSTags(id, c);
}

CatalogStore::EncodedInserts CatalogStore::encodeInserts(const QList<ItemRecord>& records, int64_t scanNo)
{
    EncodedInserts out;
    out.scanNo = scanNo;
    const qsizetype runs = records.size() / kRowsPerInsert;
    out.items.reserve(size_t(runs));
    out.fullText.reserve(size_t(runs));
    for (qsizetype k = 0; k < runs * kRowsPerInsert; k += kRowsPerInsert) {
        SQLiteConnection::EncodedParams items;
        SQLiteConnection::EncodedParams fullText;
        items.reserve(kItemColumns * kRowsPerInsert);
        fullText.reserve(kFullTextColumns * kRowsPerInsert);
        for (qsizetype j = 0; j < kRowsPerInsert; ++j) {
            const ItemRecord& r = records[k + j];
            // The write time and the ids are only known to the writer.
            appendItemValues(items, r, scanNo, 0.0);
            appendFullTextValues(fullText, 0, r);
        }
        out.items.push_back(std::move(items));
        out.fullText.push_back(std::move(fullText));
    }
    return out;
}

void CatalogStore::insertAll(const QList<ItemRecord>& records, SQLiteConnection& c, int64_t scanNo, double now,
                             ThumbnailStore& thumbs, QList<int64_t>& staleThumbs, const EncodedInserts* encoded)
{
    // Each run of a statement has a fixed cost of its own (the table's and
    // its indexes' cursors opened and closed, the bindings cleared); a run
    // of records shares one statement and pays it once.
    // If any record of the run trips a constraint, the whole statement
    // changed nothing and the run goes record by record as insert() does.
    // Ids follow the table's rows one by one (a new id is one above the
    // largest ever given), so the run's rows hold the ids just below and
    // up to the last one, in the records' order.
    static const QString runInsert = itemInsert("INSERT ", kRowsPerInsert);
    static const QString insertOne = fullTextRowsInsert(1);
    const qsizetype runs = records.size() / kRowsPerInsert;
    std::optional<EncodedInserts> here;
    if (!encoded || encoded->scanNo != scanNo || qsizetype(encoded->items.size()) != runs) {
        here = encodeInserts(records, scanNo);
        encoded = &*here;
    }
    // A statement that writes several rows runs under a savepoint of its
    // own, and each full-text table the transaction has written so far
    // flushes its pending terms to a new segment of its index at every such
    // savepoint, which its merges then pay for again. So the runs' item rows
    // go first, before the transaction writes any full-text row, and their
    // companion and full-text rows after, one statement per row where they
    // go into the index. A run that falls back completes the runs before it
    // first, so that every row keeps the id it would have had.
    struct Written {
        qsizetype run;
        int64_t first;
    };
    std::vector<Written> written;
    const auto completeWritten = [&] {
        for (const Written& w : written) {
            const qsizetype k = w.run * kRowsPerInsert;
            qsizetype derived = 0;
            for (qsizetype j = 0; j < kRowsPerInsert; ++j) {
                const ItemRecord& r = records[k + j];
                writeCompanions(w.first + j, r, c, thumbs);
                writeTags(w.first + j, r.tags, c);
                derived += derivesFullTextRow(r, c) ? 1 : 0;
            }
            if (derived == 0) {
                SQLiteConnection::EncodedParams fullText = encoded->fullText[size_t(w.run)];
                for (qsizetype j = 0; j < kRowsPerInsert; ++j) {
                    fullText.setInt(j * kFullTextColumns, w.first + j);
                    c.run(insertOne, fullText.slice(j * kFullTextColumns, kFullTextColumns));
                }
            } else if (derived < kRowsPerInsert) {
                for (qsizetype j = 0; j < kRowsPerInsert; ++j)
                    writeFTSRow(w.first + j, records[k + j], c, true);
            }
        }
        written.clear();
    };
    for (qsizetype run = 0; run < runs; ++run) {
        SQLiteConnection::EncodedParams items = encoded->items[size_t(run)];
        for (qsizetype j = 0; j < kRowsPerInsert; ++j) {
            items.setDouble(j * kItemColumns + kFirstSeenColumn, now);
            items.setDouble(j * kItemColumns + kLastSeenColumn, now);
        }
        if (c.tryRun(runInsert, items)) {
            written.push_back({run, c.lastInsertRowId() - (kRowsPerInsert - 1)});
            continue;
        }
        completeWritten();
        for (qsizetype j = 0; j < kRowsPerInsert; ++j)
            insert(records[run * kRowsPerInsert + j], c, scanNo, now, thumbs, staleThumbs);
    }
    completeWritten();
    for (qsizetype k = runs * kRowsPerInsert; k < records.size(); ++k)
        insert(records[k], c, scanNo, now, thumbs, staleThumbs);
}

void CatalogStore::update(int64_t id, const ItemRecord& r, SQLiteConnection& c, int64_t scanNo, double now,
                          ThumbnailStore& thumbs)
{
    // Every right-hand side reads the row as stored before this statement,
    // which the content-state rule depends on.
    c.run(QStringLiteral(
              "UPDATE items SET parent=?,path=?,name=?,ext=?,is_dir=?,size=?,created=?,modified=?,kind=?,uti=?,"
              "hash=?,attrs=?,inode=?,in_archive=?,"
              "snap_count=CASE WHEN ?>0 THEN ? ELSE snap_count END,"
              "snap_last=COALESCE(?,snap_last),"
              "has_thumb=CASE WHEN ? THEN 1 ELSE has_thumb END,"
              "taken=?,duration=?,width=?,height=?,bitrate=?,pages=?,"
              "content_state=CASE WHEN ?>0 THEN ? "
              "WHEN size<>? OR COALESCE(modified,-1)<>COALESCE(?,-1) THEN 0 ELSE content_state END,"
              "sigs=?,last_seen=?,last_scan=?,deleted=0,removed_at=NULL WHERE id=?"),
          {r.parent, r.path, r.name, r.ext, r.isDir, r.size, CatalogDates::toSeconds(r.created), CatalogDates::toSeconds(r.modified),
           ItemKinds::toRaw(r.kind), r.uti, r.hash, r.attrsJSON, r.inode, r.inArchive, r.snapCount, r.snapCount,
           CatalogDates::toSeconds(r.snapLast), r.thumbnail.has_value(), CatalogDates::toSeconds(r.numeric.taken), r.numeric.duration,
           r.numeric.width, r.numeric.height, r.numeric.bitrate, r.numeric.pages, r.contentState, r.contentState,
           r.size, CatalogDates::toSeconds(r.modified), r.captured.rawValue, now, scanNo, id});

    if (r.thumbnail)
        thumbs.write(*r.thumbnail, id);
    if (r.contentText) {
        writeContent(id, r.contentText, c);
    } else {
        c.run(QStringLiteral("DELETE FROM content_fts WHERE rowid=? AND "
                             "(SELECT content_state FROM items WHERE id=?) NOT IN (1,3)"),
              {id, id});
    }
    clearSignals(id, c);
    writeSignals(id, r.derived, c);
    writeFTSRow(id, r, c, false);
    c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id=? AND user=0"), {id});
    writeTags(id, r.tags, c);
    refreshFTSTags(id, c);
}

} // namespace qm
