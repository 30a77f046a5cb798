/*
 * Keeps two records in step: vectors in a file per device and backend, and marker rows in the
 * database that say which items are done. Indexing goes from semanticPending, which finds unmarked
 * items and composes their text, to storeEmbeddings, which writes the file before the markers, so
 * that an interruption costs repeated work and does not leave items marked without their vectors.
 * Removal runs the other way, markers before files. semanticTopK searches the files of the current
 * backend and keeps only hits whose items the database still lists.
 */
#include "SemanticCatalog.h"

#include "CatalogStore.h"
#include "EmbeddingBackends.h"
#include "ItemKind.h"
#include "SQLiteError.h"
#include "SemanticText.h"
#include "WriteTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace qm {

namespace {

// semanticTopK relies on this shape: it picks a backend's files by the part from the dash before
// the hash onwards and takes what stands in front of it as the device.
QString fileName(const QString& device, const QString& model)
{
    return VectorFiles::safeName(device) + QLatin1Char('-') + VectorFiles::hash(model) + QStringLiteral(".vec");
}

// The placeholders are bound in the order device, last id, model, limit. The marker test looks at
// item and model together, so an item marked for another backend still comes up. The left join
// keeps items that have no captured content.
QString pendingSQL(bool passages)
{
    return QStringLiteral("SELECT i.id, i.name, i.path, i.kind, f.meta, substr(ct.content, 1, ") +
           QString::number(passages ? SemanticCatalog::kFullContent : SemanticCatalog::kShortContent) +
           QStringLiteral("), i.content_state\n"
                          "FROM items i JOIN items_fts f ON f.rowid = i.id LEFT JOIN content_fts ct ON ct.rowid = i.id\n"
                          "WHERE i.device_id=? AND i.deleted=0 AND i.id>? AND i.is_dir=0 AND i.in_archive=0\n"
                          "  AND NOT EXISTS (SELECT 1 FROM embeddings e WHERE e.item_id=i.id AND e.model=?)\n"
                          "ORDER BY i.id LIMIT ?");
}

} // namespace

QString SemanticCatalog::vectorPath(const QString& device, const QString& model) const
{
    return QDir(store_.vectorFiles().directory).filePath(fileName(device, model));
}

std::shared_ptr<VectorStore> SemanticCatalog::vectorStore(const QString& device, const QString& model, int dim) const
{
    // Held to the end, also while the legacy move waits for the writer.
    std::lock_guard lock(store_.vectorLock());
    const QString path = vectorPath(device, model);
    CatalogStore::VectorCache& cache = store_.vectorCache();
    // A cached store of another dimension is not reused. The new one takes its place in the cache,
    // while callers still holding the old pointer keep that object alive.
    if (auto it = cache.find(path); it != cache.end() && it->second && it->second->dim() == dim)
        return it->second;
    auto opened = std::make_shared<VectorStore>(path, model, dim);
    cache[path] = opened;
    importLegacyVectors(device, model, dim, *opened);
    return opened;
}

void SemanticCatalog::importLegacyVectors(const QString& device, const QString& model, int dim,
                                          VectorStore& into) const
{
    // The same three values pick the rows to move and, after the append, the rows to empty. An
    // emptied row has length 0, so it no longer matches a positive dim and stays behind as a plain
    // marker.
    const SQLiteConnection::Params params{device, model, dim};
    std::vector<VectorStore::Entry> entries = store_.writer().sync([&](SQLiteConnection& c) {
        std::vector<VectorStore::Entry> rows;
        c.query(QStringLiteral("SELECT item_id, vec FROM embeddings WHERE device_id=? AND model=? AND length(vec)=?"),
                params, [&](SQLiteConnection::Statement& row) {
                    const QByteArray bytes = row.blob(1);
                    VectorStore::Entry e;
                    e.itemID = row.int64(0);
                    e.locator = -1;
                    e.vector.resize(size_t(bytes.size()));
                    // Each byte is a signed component: 127 becomes 1.0 and -64 about -0.504. The
                    // cast to int8_t is needed because plain char may be unsigned, which would
                    // turn negative components into large positive ones.
                    for (qsizetype i = 0; i < bytes.size(); ++i)
                        e.vector[size_t(i)] = float(int8_t(bytes[i])) / 127.0f;
                    rows.push_back(std::move(e));
                });
        return rows;
    });
    if (entries.empty())
        return;
    into.append(entries); // a failure leaves the rows as they were
    store_.writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE embeddings SET vec=x'' WHERE device_id=? AND model=? AND length(vec)=?"), params);
    });
}

QList<SemanticCandidate> SemanticCatalog::semanticPending(const QString& device, const QString& model, int limit,
                                                          bool passages, int64_t afterID) const
{
    struct Row {
        int64_t id;
        QString name, path, kind, meta;
        std::optional<QString> content;
        int64_t contentState;
    };
    const QString sql = pendingSQL(passages);
    const QList<Row> rows = store_.browseQ().sync([&](SQLiteConnection& c) {
        QList<Row> out;
        c.query(sql, {device, qint64(afterID), model, limit}, [&](SQLiteConnection::Statement& s) {
            out.append(Row{s.int64(0), s.text(1), s.text(2), s.text(3), s.optText(4).value_or(QString()),
                           s.optText(5), s.optInt64(6).value_or(0)});
        });
        return out;
    });
    // Composing and cutting run here, off the queue.
    QList<SemanticCandidate> candidates;
    candidates.reserve(rows.size());
    for (const Row& r : rows) {
        // A kind that is not recognised only leaves the kind name out of the text; the item itself
        // is still offered for embedding.
        const std::optional<ItemKind> kind = ItemKinds::fromRaw(r.kind);
        SemanticCandidate c;
        c.id = r.id;
        c.text = SemanticText::compose(r.name, r.path, kind ? ItemKinds::displayName(*kind) : QString(), r.meta,
                                       r.content);
        // The content was already cut to kFullContent characters by the query, so text beyond that
        // yields no passages.
        if (passages && r.content && r.contentState == 1) {
            for (const SemanticChunker::Passage& p : SemanticChunker::chunks(*r.content))
                c.passages.append(SemanticCandidate::Passage{p.offset, p.text});
        }
        candidates.append(std::move(c));
    }
    return candidates;
}

void SemanticCatalog::storeEmbeddings(const QString& device, const QString& model, int dim,
                                      const std::vector<VectorStore::Entry>& vectors,
                                      const std::vector<int64_t>& markers) const
{
    // A store is needed for vectors, and for tombstones of items the file
    // may hold from before they changed.
    if (!vectors.empty() || QFileInfo::exists(vectorPath(device, model))) {
        std::shared_ptr<VectorStore> vs = vectorStore(device, model, dim);
        // Example: markers {7, 8}, an own-text and a passage vector for 8, and only a passage
        // vector for 9. Then ownText is {8}, withPassages is {8, 9} and `without` becomes {7, 9}.
        // Item 9 gets a tombstone because of its new passage row, item 7 only if the file already
        // holds rows of it.
        std::unordered_set<int64_t> ownText, withPassages;
        for (const VectorStore::Entry& e : vectors)
            (e.locator == -1 ? ownText : withPassages).insert(e.itemID);
        std::vector<int64_t> without;
        std::unordered_set<int64_t> seen;
        auto consider = [&](int64_t id) {
            // insert().second is true only the first time an id is seen, so an item with several
            // passages, or one that is also among the markers, is listed once.
            if (!ownText.count(id) && seen.insert(id).second)
                without.push_back(id);
        };
        for (int64_t id : markers)
            consider(id);
        for (const VectorStore::Entry& e : vectors)
            consider(e.itemID);
        std::vector<int64_t> tombstones;
        const std::vector<int64_t> held = vs->heldItems(without);
        const std::unordered_set<int64_t> heldSet(held.begin(), held.end());
        for (int64_t id : without) {
            // An item that the file does not hold and that has no vectors now is left out, so
            // marking it adds nothing to the file.
            if (heldSet.count(id) || withPassages.count(id))
                tombstones.push_back(id);
        }
        // Tombstones first: passage rows of such an item then follow its
        // own -1 row like every other item's.
        vs->appendTombstones(tombstones);
        vs->append(vectors);
    }

    // Reached only when the file writes above did not throw; after an error there the items stay
    // as they were in the database.
    std::vector<int64_t> ids;
    std::unordered_set<int64_t> seen;
    for (int64_t id : markers) {
        if (seen.insert(id).second)
            ids.push_back(id);
    }
    for (const VectorStore::Entry& e : vectors) {
        if (seen.insert(e.itemID).second)
            ids.push_back(e.itemID);
    }
    if (ids.empty())
        return;
    store_.writer().sync([&](SQLiteConnection& c) {
        // One transaction marks the whole batch or none of it. IMMEDIATE takes SQLite's write lock
        // at the start instead of at the first insert.
        c.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (int64_t id : ids)
                c.run(QStringLiteral("INSERT OR REPLACE INTO embeddings(item_id,device_id,model,dim,vec) "
                                     "VALUES(?,?,?,?,x'')"),
                      {qint64(id), device, model, dim});
            c.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // An error of the rollback itself is swallowed, so that the throw below passes on the
            // error that caused it.
            try {
                c.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    });
}

QFuture<SemanticStats> SemanticCatalog::semanticStats(const QString& device, const QString& model) const
{
    // The size is read on the calling thread and the counts later on the queue, so the three
    // numbers need not belong to the same moment. The body captures copies because it may run
    // after this call has returned.
    const QFileInfo file(vectorPath(device, model));
    const int64_t bytes = file.exists() ? int64_t(file.size()) : 0;
    return store_.browseQ().run([device, model, bytes](SQLiteConnection& c) {
        SemanticStats s;
        s.bytes = bytes;
        s.indexed = c.scalarInt(QStringLiteral("SELECT count(*) FROM embeddings WHERE device_id=? AND model=?"),
                                {device, model});
        s.eligible = c.scalarInt(
            QStringLiteral("SELECT count(*) FROM items WHERE device_id=? AND deleted=0 AND is_dir=0 AND in_archive=0"),
            {device});
        return s;
    });
}

QFuture<bool> SemanticCatalog::anyIndexed(const QString& model) const
{
    return store_.browseQ().run([model](SQLiteConnection& c) {
        // EXISTS lets SQLite stop at the first marker instead of counting them all.
        return c.scalarInt(QStringLiteral("SELECT EXISTS(SELECT 1 FROM embeddings WHERE model=?)"), {model}) != 0;
    });
}

QList<MeaningHit> SemanticCatalog::semanticTopK(const QString& text, const std::optional<std::set<QString>>& deviceIDs,
                                                int k, float minScore) const
{
    // Besides saving the embedding, this keeps a negative k away from the size_t casts below,
    // where it would wrap to a huge limit.
    if (k < 1)
        return {};
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    if (!backend)
        return {};
    const std::optional<std::vector<float>> query = backend->embedQuery(text);
    if (!query)
        return {};
    // Must be built just as fileName() builds it, or the search would pass over every file.
    const QString suffix = QLatin1Char('-') + VectorFiles::hash(backend->id()) + QStringLiteral(".vec");
    QSet<QString> wanted;
    if (deviceIDs) {
        // File names hold the safeName form of a device id, so the ids are converted before they
        // are compared.
        for (const QString& id : *deviceIDs)
            wanted.insert(VectorFiles::safeName(id));
    }

    std::vector<VectorStore::Hit> hits;
    for (const QString& path : store_.vectorFiles().allFiles()) {
        const QString name = QFileInfo(path).fileName();
        if (!name.endsWith(suffix))
            continue;
        const QString devicePart = name.left(name.size() - suffix.size());
        // An empty set lets every device through, which covers both an absent and an empty
        // deviceIDs.
        if (!wanted.isEmpty() && !wanted.contains(devicePart))
            continue;
        try {
            std::shared_ptr<VectorStore> vs = vectorStore(devicePart, backend->id(), backend->dimension());
            // More than k are asked for because repeated and removed items drop out later. With k
            // = 10, each file gives up to 20 hits, the merged list is cut to 30, and at most 10
            // are returned.
            const std::vector<VectorStore::Hit> found = vs->search(*query, 2 * k);
            hits.insert(hits.end(), found.begin(), found.end());
        } catch (...) {
            // This file gives nothing; the others still do.
        }
    }
    // The negated test also drops a NaN score, for which any comparison is false. It has to run
    // before the sort, whose ordering a NaN would break.
    std::erase_if(hits, [&](const VectorStore::Hit& h) { return !(h.score >= minScore); });
    // Files are listed in no fixed order; equal scores go by item id, so a
    // query gives the same hits every time.
    std::stable_sort(hits.begin(), hits.end(), [](const VectorStore::Hit& a, const VectorStore::Hit& b) {
        return a.score != b.score ? a.score > b.score : a.itemID < b.itemID;
    });
    // Cut only after sorting, so the best hits survive; this also bounds the id list written into
    // the statement below.
    if (hits.size() > size_t(3) * size_t(k))
        hits.resize(size_t(3) * size_t(k));
    if (hits.empty())
        return {};

    // The ids are integers written into the text; each list is a new
    // statement, so it is not kept in the statement cache.
    QString sql = QStringLiteral("SELECT id FROM items WHERE deleted=0 AND id IN (");
    for (size_t i = 0; i < hits.size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        sql += QString::number(hits[i].itemID);
    }
    sql += QLatin1Char(')');
    QSet<int64_t> existing;
    try {
        existing = store_.browseQ().sync([&](SQLiteConnection& c) {
            QSet<int64_t> ids;
            c.query(sql, {}, [&](SQLiteConnection::Statement& s) { ids.insert(s.int64(0)); }, false);
            return ids;
        });
    } catch (...) {
        return {};
    }

    QList<MeaningHit> out;
    QSet<int64_t> given;
    // The hits are still in score order, so the first one met for an item is its best row and
    // supplies the locator. Item 5 at 0.9, item 5 at 0.8 and item 6 at 0.7 with k = 2 give 5 at
    // 0.9 and 6 at 0.7.
    for (const VectorStore::Hit& h : hits) {
        if (out.size() >= k)
            break;
        if (!existing.contains(h.itemID) || given.contains(h.itemID))
            continue;
        given.insert(h.itemID);
        out.append(MeaningHit{h.itemID, h.score, h.locator});
    }
    return out;
}

void SemanticCatalog::discardVectorFile(const QString& device, const QString& model) const
{
    const QString path = vectorPath(device, model);
    // The markers go first: a delete that fails leaves the file and its
    // markers as they were, never markers of vectors that are gone.
    store_.writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("DELETE FROM embeddings WHERE device_id=? AND model=?"), {device, model});
    });
    {
        std::lock_guard lock(store_.vectorLock());
        CatalogStore::VectorCache& cache = store_.vectorCache();
        if (auto it = cache.find(path); it != cache.end()) {
            // Destroyed before it leaves the cache, because other holders of the shared_ptr can
            // keep the object alive after that.
            if (it->second)
                it->second->destroy();
            cache.erase(it);
        }
        // Still under the vector lock, so vectorStore() cannot open the old file between the cache
        // entry going and the file going.
        QFile::remove(path);
    }
}

// Narrows the items in three steps: marked ones with long enough text from the database, then
// those without passages in the vector file, then those whose text the chunker does cut. The
// result has the form that unmark() takes.
std::vector<int64_t> SemanticCatalog::itemsWithoutPassages(const QString& device, const QString& model,
                                                           int dim) const
{
    if (!QFileInfo::exists(vectorPath(device, model)))
        return {};
    // Text no longer than one passage is never cut into passages.
    const QString sql = QStringLiteral("SELECT i.id FROM items i JOIN embeddings e ON e.item_id=i.id AND e.model=?\n"
                                       "JOIN content_fts ct ON ct.rowid=i.id\n"
                                       "WHERE i.device_id=? AND i.deleted=0 AND i.is_dir=0 AND i.in_archive=0\n"
                                       "  AND i.content_state=1 AND length(ct.content) > ")
                        + QString::number(SemanticChunker::kSize) + QStringLiteral(" ORDER BY i.id");
    const std::vector<int64_t> marked = store_.browseQ().sync([&](SQLiteConnection& c) {
        std::vector<int64_t> ids;
        c.query(sql, {model, device}, [&](SQLiteConnection::Statement& s) { ids.push_back(s.int64(0)); });
        return ids;
    });
    if (marked.empty())
        return {};
    // Called between queue bodies and not inside one, since vectorStore() takes the vector lock
    // and may then wait for the writer.
    const std::vector<int64_t> with = vectorStore(device, model, dim)->itemsWithPassages(marked);
    const std::unordered_set<int64_t> withSet(with.begin(), with.end());
    std::vector<int64_t> lacking;
    for (int64_t id : marked) {
        if (!withSet.count(id))
            lacking.push_back(id);
    }
    // Only those whose text gives passages: the others would be embedded
    // again on every run and still have none. The text is read a batch at a
    // time, as the pending query reads it.
    std::vector<int64_t> without;
    const QString contentSql = QStringLiteral("SELECT substr(content, 1, ") + QString::number(kFullContent)
                               + QStringLiteral(") FROM content_fts WHERE rowid=?");
    // 450 ids are read as 0 to 199, 200 to 399 and 400 to 449. Chunking runs between the reads,
    // off the queue, so other queue work can get in and no more than 200 texts are held at once.
    for (size_t from = 0; from < lacking.size(); from += 200) {
        const size_t to = std::min(lacking.size(), from + 200);
        const QList<QString> texts = store_.browseQ().sync([&](SQLiteConnection& c) {
            QList<QString> out;
            for (size_t k = from; k < to; ++k) {
                // Declared afresh for each id and appended even when no row is found, which keeps
                // texts[k - from] in line with lacking[k].
                QString text;
                c.query(contentSql, {qint64(lacking[k])},
                        [&](SQLiteConnection::Statement& s) { text = s.optText(0).value_or(QString()); });
                out.append(text);
            }
            return out;
        });
        for (size_t k = from; k < to; ++k) {
            if (!SemanticChunker::chunks(texts[qsizetype(k - from)]).isEmpty())
                without.push_back(lacking[k]);
        }
    }
    return without;
}

// The vector file is not touched, so the items' old rows remain in it until storeEmbeddings
// handles those items again.
void SemanticCatalog::unmark(const QString& model, const std::vector<int64_t>& ids) const
{
    if (ids.empty())
        return;
    store_.writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            for (int64_t id : ids)
                c.run(QStringLiteral("DELETE FROM embeddings WHERE item_id=? AND model=?"), {qint64(id), model});
        });
    });
}

void SemanticCatalog::clearAllSemantic() const
{
    // If this delete throws, neither the cache nor the files have been touched yet.
    store_.writer().sync([](SQLiteConnection& c) { c.run(QStringLiteral("DELETE FROM embeddings")); });
    {
        std::lock_guard lock(store_.vectorLock());
        // Goes through the open stores under the vector lock, so that no vectorStore() call can
        // fetch one of them from the cache meanwhile.
        for (auto& [path, vs] : store_.vectorCache()) {
            if (vs)
                vs->destroy();
        }
        store_.vectorCache().clear();
    }
    // Lists the folder and not the cache, because a file that nothing has opened yet has no cache
    // entry.
    for (const QString& path : store_.vectorFiles().allFiles())
        QFile::remove(path);
}

} // namespace qm
