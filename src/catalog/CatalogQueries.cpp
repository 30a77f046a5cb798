// Single items, folder listings, an item's details, tags and notes. Reads run
// on the browse queue; the inspector's three edits run on the writer queue
// and block their caller.
#include "CatalogStore.h"
#include "WriteTransaction.h"

#include "CatalogDates.h"

namespace qm {

namespace {

// The column goes into the statement as text because ORDER BY cannot take it as a parameter: a
// bound value would be one constant for the whole result and sort nothing. The switch keeps that
// text to a fixed set.
QString orderTerm(CatalogStore::BrowseSort sort)
{
    switch (sort) {
    case CatalogStore::BrowseSort::name: return QStringLiteral("i.name COLLATE NOCASE");
    case CatalogStore::BrowseSort::kind: return QStringLiteral("i.kind, i.name COLLATE NOCASE");
    case CatalogStore::BrowseSort::size: return QStringLiteral("i.size");
    case CatalogStore::BrowseSort::modified: return QStringLiteral("i.modified");
    }
    // Reached by a value outside the enum, which then sorts by name.
    return QStringLiteral("i.name COLLATE NOCASE");
}

} // namespace

QString CatalogStore::toRaw(BrowseSort sort)
{
    switch (sort) {
    case BrowseSort::name: return QStringLiteral("name");
    case BrowseSort::kind: return QStringLiteral("kind");
    case BrowseSort::size: return QStringLiteral("size");
    case BrowseSort::modified: return QStringLiteral("modified");
    }
    return QStringLiteral("name");
}

// Goes through toRaw, so the two directions cannot disagree on a spelling. The match is exact:
// "size" gives BrowseSort::size, while "Size" or an empty string gives nullopt. A new sort must
// also join this list, or its own raw text would not be read back.
std::optional<CatalogStore::BrowseSort> CatalogStore::browseSortFromRaw(const QString& raw)
{
    for (BrowseSort s : {BrowseSort::name, BrowseSort::kind, BrowseSort::size, BrowseSort::modified})
        if (toRaw(s) == raw)
            return s;
    return std::nullopt;
}

// Folders come first in both directions, since `is_dir DESC` is fixed and the chosen direction is
// appended after the sort term. The limit cuts the sorted result, so a folder with more children
// than childrenLimit loses those at the end of the current order, without any sign of it in the
// list.
QList<CatalogRow> CatalogStore::childrenOn(SQLiteConnection& c, const QString& device, const QString& volume,
                                           const QString& parent, BrowseSort sort, bool ascending,
                                           bool includeRemoved)
{
    // Fixed texts only (one per sort, direction and removed choice), so the
    // cache holds at most sixteen of them.
    const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns +
                        QStringLiteral(" FROM items i WHERE i.device_id=? AND i.volume_id=? AND i.parent=?") +
                        (includeRemoved ? QString() : QStringLiteral(" AND i.deleted=0")) +
                        QStringLiteral(" ORDER BY i.is_dir DESC, ") + orderTerm(sort) +
                        (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
                        QStringLiteral(" LIMIT %1").arg(childrenLimit);
    QList<CatalogRow> rows;
    c.query(sql, {device, volume, parent}, [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); });
    return rows;
}

QFuture<QList<CatalogRow>> CatalogStore::children(const QString& device, const QString& volume,
                                                  const QString& parent, BrowseSort sort, bool ascending,
                                                  bool includeRemoved) const
{
    // The arguments are captured by value because the job may run after the caller's strings are
    // gone.
    return browseQ().run([=](SQLiteConnection& c) {
        return childrenOn(c, device, volume, parent, sort, ascending, includeRemoved);
    });
}

// Gives an empty optional for an unknown id. The query does not test `deleted`, so a removed item
// is still found.
QFuture<std::optional<CatalogRow>> CatalogStore::item(int64_t id) const
{
    return browseQ().run([id](SQLiteConnection& c) {
        std::optional<CatalogRow> row;
        c.query(QStringLiteral("SELECT ") + CatalogRow::selectColumns + QStringLiteral(" FROM items i WHERE i.id=?"),
                {qint64(id)}, [&](SQLiteConnection::Statement& r) {
                    if (!row)
                        row = CatalogRow(r);
                });
        return row;
    });
}

// Rows come in the order SQLite finds them within a chunk, not in the order of `ids`, and an id
// without a row is left out. An id repeated within one chunk gives one row, but repeated across
// two chunks it gives two. Callers that need the order or a one-to-one match must pair the rows by
// id.
QList<CatalogRow> CatalogStore::itemsOn(SQLiteConnection& c, const QList<int64_t>& ids)
{
    // SQLite limits the parameters of one statement, so long lists are split: 1200 ids make
    // statements of 500, 500 and 200.
    constexpr int chunk = 500;
    QList<CatalogRow> rows;
    for (qsizetype start = 0; start < ids.size(); start += chunk) {
        const qsizetype n = std::min<qsizetype>(chunk, ids.size() - start);
        QString marks;
        marks.reserve(n * 2);
        SQLiteConnection::Params params;
        params.reserve(n);
        for (qsizetype k = 0; k < n; ++k) {
            marks += k ? QStringLiteral(",?") : QStringLiteral("?");
            params.append(qint64(ids[start + k]));
        }
        // This text changes with the number of ids, so there can be 500 forms of it, unlike the
        // few fixed texts of childrenOn.
        const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns +
                            QStringLiteral(" FROM items i WHERE i.id IN (") + marks + QLatin1Char(')');
        c.query(sql, params, [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); }, false);
    }
    return rows;
}

QFuture<QList<CatalogRow>> CatalogStore::items(const QList<int64_t>& ids) const
{
    // Nothing to look up, so the answer is ready at once without waiting for the browse queue.
    // finish() must come before the promise is destroyed, because a QPromise dropped unfinished
    // cancels its future.
    if (ids.isEmpty()) {
        QPromise<QList<CatalogRow>> none;
        none.start();
        none.addResult(QList<CatalogRow>());
        none.finish();
        return none.future();
    }
    return browseQ().run([ids](SQLiteConnection& c) { return itemsOn(c, ids); });
}

// Collects the detail from four tables. A table without rows for the item leaves its fields at
// their defaults, so an unknown id gives an empty detail and not an error.
CatalogStore::ItemDetail CatalogStore::detailOn(SQLiteConnection& c, int64_t id)
{
    ItemDetail d;
    std::optional<QString> attrs;
    bool seen = false;
    c.query(QStringLiteral("SELECT attrs, user_note FROM items WHERE id=?"), {qint64(id)},
            [&](SQLiteConnection::Statement& r) {
                if (seen)
                    return;
                seen = true;
                attrs = r.optText(0);
                d.note = r.optText(1).value_or(QString());
            });
    c.query(QStringLiteral("SELECT tag,user FROM item_tags WHERE item_id=? ORDER BY tag"), {qint64(id)},
            [&](SQLiteConnection::Statement& r) { d.tags.append({r.text(0), r.int64(1) != 0}); });
    // Reset for the second query; left true from the first, it would make the signals row be
    // skipped.
    seen = false;
    c.query(QStringLiteral("SELECT place, labels, ocr, dhash FROM item_signals WHERE item_id=?"), {qint64(id)},
            [&](SQLiteConnection::Statement& r) {
                if (seen)
                    return;
                seen = true;
                d.place = r.optText(0);
                d.labels = r.optText(1);
                d.ocr = r.optText(2);
                // A NULL read as an integer would be 0, which is also a possible hash, so absence
                // is tested first. The cast restores the unsigned bits: a stored -1 becomes
                // 0xFFFFFFFFFFFFFFFF.
                if (!r.isNull(3))
                    d.dhash = uint64_t(r.int64(3));
            });
    // "end" is quoted because END is an SQL keyword. A long transcript is cut to its 200 earliest
    // segments.
    c.query(QStringLiteral("SELECT start, \"end\", text FROM item_transcript WHERE item_id=? ORDER BY start LIMIT 200"),
            {qint64(id)}, [&](SQLiteConnection::Statement& r) {
                TranscriptSegment s;
                s.start = r.real(0);
                s.end = r.real(1);
                s.text = r.text(2);
                d.transcript.append(s);
            });
    if (attrs)
        d.groups = AttributeGroupsJSON::decode(*attrs);
    return d;
}

QFuture<CatalogStore::ItemDetail> CatalogStore::detail(int64_t id) const
{
    return browseQ().run([id](SQLiteConnection& c) { return detailOn(c, id); });
}

// Without a stamp row the callback does not run and the result is an empty array.
QByteArray CatalogStore::searchStampOn(SQLiteConnection& c)
{
    QByteArray stamp;
    c.query(QStringLiteral("SELECT value FROM meta WHERE key=?"), {SQLiteConnection::searchStampKey},
            [&](SQLiteConnection::Statement& r) { stamp = r.blob(0); });
    return stamp;
}

// Marks the tag as the user's own (user=1). If the insert conflicts with an existing row, IGNORE
// keeps that row along with its old user value. Listeners are told after the writer queue has
// finished, even if no row changed; an exception skips the notice.
void CatalogStore::addTag(int64_t itemID, const QString& tag) const
{
    writer().sync([&](SQLiteConnection& c) {
        // One transaction, so the search stamp changes with the rows.
        inWriteTransaction(c, [&] {
            c.run(QStringLiteral("INSERT OR IGNORE INTO item_tags(item_id,tag,user) VALUES(?,?,1)"), {qint64(itemID), tag});
            refreshFTSTags(itemID, c);
        });
    });
    notifyChange({{itemID}, false, {}});
}

void CatalogStore::removeTag(int64_t itemID, const QString& tag) const
{
    writer().sync([&](SQLiteConnection& c) {
        // One transaction, so the search stamp changes with the rows.
        inWriteTransaction(c, [&] {
            // The user flag is not tested, so this also deletes tags that were not added through
            // addTag.
            c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id=? AND tag=?"), {qint64(itemID), tag});
            refreshFTSTags(itemID, c);
        });
    });
    notifyChange({{itemID}, false, {}});
}

void CatalogStore::setNote(int64_t itemID, const QString& note) const
{
    writer().sync([&](SQLiteConnection& c) {
        // One transaction, so the search stamp changes with the rows.
        inWriteTransaction(c, [&] {
            // An empty note is stored as no value, which detailOn reads back as an empty string.
            c.run(QStringLiteral("UPDATE items SET user_note=? WHERE id=?"),
                  {note.isEmpty() ? SQLValue() : SQLValue(note), qint64(itemID)});
            refreshFTSTags(itemID, c);
        });
    });
    notifyChange({{itemID}, false, {}});
}

// Counts tag rows without looking at `items`, so tags of removed items are included. Equal counts
// are ordered by tag, which keeps the cut at 500 stable.
QFuture<QList<CatalogStore::TagCount>> CatalogStore::allTags() const
{
    return browseQ().run([](SQLiteConnection& c) {
        QList<TagCount> tags;
        c.query(QStringLiteral("SELECT tag, count(*) FROM item_tags GROUP BY tag ORDER BY count(*) DESC, tag LIMIT 500"),
                {}, [&](SQLiteConnection::Statement& r) { tags.append({r.text(0), r.int64(1)}); });
        return tags;
    });
}

// Folders count as items here; removed rows do not.
QFuture<int64_t> CatalogStore::totalItemCount() const
{
    return browseQ().run(
        [](SQLiteConnection& c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE deleted=0")); });
}

// Blocks the caller while the handler runs on the browse queue, row by row in ascending id. An
// exception from the handler ends the walk.
void CatalogStore::streamItems(const QString& device, const StreamHandler& handler) const
{
    browseQ().sync([&](SQLiteConnection& c) {
        // "ORDER BY id" over the whole device would sort every row (with its
        // attributes) in a temporary B-tree before the first one came out.
        // The device index (device_id, deleted) keeps each of its two ranges
        // in row-id order already, so the present and the removed rows are
        // read side by side and merged, one row in memory at a time. One
        // read transaction holds both statements to the same snapshot.
        const QString base = QStringLiteral("SELECT ") + CatalogRow::selectColumns +
                             QStringLiteral(", i.attrs FROM items i INDEXED BY items_dev "
                                            "WHERE i.device_id=? AND i.deleted=");
        // INDEXED BY makes preparing fail if items_dev is gone, instead of falling back to another
        // plan. Both statements are prepared before BEGIN, so such a failure leaves no transaction
        // open.
        SQLiteConnection::StatementPtr present = c.prepare(base + QStringLiteral("0 ORDER BY i.id"));
        SQLiteConnection::StatementPtr removed = c.prepare(base + QStringLiteral("1 ORDER BY i.id"));
        c.exec(QStringLiteral("BEGIN"));
        try {
            present->bind({device});
            removed->bind({device});
            // The guards live inside the try block, so they are gone before either COMMIT runs. A
            // read still in progress would hold the snapshot open beyond it.
            detail::StatementGuard presentGuard(*present);
            detail::StatementGuard removedGuard(*removed);
            auto advance = [&](SQLiteConnection::Statement& st) {
                const int rc = st.step();
                if (detail::isRow(rc))
                    return true;
                if (!detail::isDone(rc))
                    detail::raiseStepError(c, rc);
                return false;
            };
            bool hasPresent = advance(*present);
            bool hasRemoved = advance(*removed);
            while (hasPresent || hasRemoved) {
                // The smaller id goes first: present 2, 5 and removed 3 come out as 2, 3, 5. The
                // has-flags are tested before the ids, so a finished statement is not read. Ids
                // cannot tie, as a row has one `deleted` value.
                SQLiteConnection::Statement& next =
                    !hasRemoved || (hasPresent && present->int64(0) < removed->int64(0)) ? *present : *removed;
                // The attributes follow the shared columns, hence the index columnCount. The row
                // must be handed over before its statement advances, since stepping replaces the
                // column values.
                handler(CatalogRow(next), next.optText(CatalogRow::columnCount));
                if (&next == present.get())
                    hasPresent = advance(*present);
                else
                    hasRemoved = advance(*removed);
            }
        } catch (...) {
            // Nothing was written, so COMMIT just ends the read. Its own error is swallowed so
            // that the caller gets the first one.
            try {
                c.exec(QStringLiteral("COMMIT"));
            } catch (...) {
            }
            throw;
        }
        c.exec(QStringLiteral("COMMIT"));
    });
}

} // namespace qm
