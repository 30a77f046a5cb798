#include "SearchIndexChanges.h"

#include "AcceleratorIndexFile.h"
#include "AcceleratorIndexSegment.h"
#include "CatalogChange.h"
#include "CatalogStore.h"
#include "CopiedAmong.h"
#include "FullTextTokenizer.h"
#include "JsonIDs.h"
#include "SQLiteConnection.h"
#include "SearchIndexDelta.h"

#include <QSet>

#include <algorithm>

namespace qm::cli {

SearchIndexChanges::SearchIndexChanges(CatalogStore& store) : store_(store), changes_(std::make_unique<CatalogChange>())
{
    if (store.isReadOnly() || store.hasChangeListener())
        return;
    try {
        store_.searchQ().sync([&](SQLiteConnection& c) {
            startStamp_ = CatalogStore::searchStampOn(c);
            c.query(QStringLiteral("SELECT max(COALESCE((SELECT max(id) FROM items),0),"
                                   "COALESCE((SELECT max(rowid) FROM items_fts),0))"),
                    {}, [&](SQLiteConnection::Statement& r) { maxID_ = r.int64(0); });
        });
    } catch (const std::exception&) {
        return;
    }
    if (startStamp_.isEmpty() || servedSearchStamp(store_.url()) != startStamp_)
        return;
    following_ = true;
    store_.setChangeListener([this](const CatalogChange& change) { onChange(change); });
}

void SearchIndexChanges::onChange(const CatalogChange& change)
{
    std::lock_guard lock(lock_);
    changes_->items << change.items;
    changes_->inserted = changes_->inserted || change.inserted;
    changes_->subtrees << change.subtrees;
}

namespace {

// The copy flags of `ids` as the catalog's copy condition reads them (an
// id no longer in the catalog has none).
// The removed flags of rows whose text an earlier command did not change,
// read again beside `changes` (those it holds as documents left out).
void readFlags(SQLiteConnection& c, const QSet<int64_t>& ids, AcceleratorChanges& changes)
{
    if (ids.isEmpty())
        return;
    QSet<int64_t> read;
    for (const AcceleratorIndex::Document& d : changes.docs)
        read.insert(d.id);
    c.query(QStringLiteral("SELECT id,deleted FROM items WHERE id IN (SELECT value FROM json_each(?))"),
            {jsonIDs(ids)}, [&](SQLiteConnection::Statement& r) {
                if (!read.contains(r.int64(0)))
                    changes.flags.emplace_back(r.int64(0), r.int64(1) != 0);
            });
}

bool copiesKnownIn(const AcceleratorChanges& changes)
{
    return std::all_of(changes.docs.begin(), changes.docs.end(),
                       [](const AcceleratorIndex::Document& d) { return !d.hasItem || d.copy.known; });
}

} // namespace

bool SearchIndexChanges::write(const QByteArray& stamp)
{
    if (!following_)
        return false;
    store_.setChangeListener(nullptr);
    following_ = false;
    CatalogChange all;
    {
        std::lock_guard lock(lock_);
        all = *changes_;
    }
    const int64_t most = std::max(mostFloor, maxID_ / mostShare);
    try {
        // The file the changes extend: the index file as it is now (a
        // renewer may have written it since the start), and the changes
        // file when it leads from there to where this command began; its
        // rows are read again with this command's.
        const QString catalog = store_.url();
        const QString indexPath = AcceleratorIndexFile::pathBeside(catalog);
        const QByteArray base = AcceleratorIndexFile::stampOf(indexPath);
        const QString path = SearchIndexDelta::pathBeside(catalog);
        QSet<int64_t> ids(all.items.begin(), all.items.end()), flagIDs;
        if (base != startStamp_) {
            std::optional<SearchIndexDelta> old = SearchIndexDelta::load(path);
            if (base.isEmpty() || !old || old->base != base || old->to != startStamp_)
                return false;
            for (int64_t id : old->docIDs)
                ids.insert(id);
            for (int64_t id : old->flagIDs)
                flagIDs.insert(id);
        }
        if (int64_t(ids.size() + flagIDs.size()) > most)
            return false;
        // The index file as it lies, and a copy of it that takes the
        // changes: the copy views the same mapping, and copies what it
        // changes into memory of its own.
        std::optional<AcceleratorIndexFile::Loaded> now = AcceleratorIndexFile::load(indexPath);
        if (!now || now->stamp != base)
            return false;
        const AcceleratorIndex baseIndex(*now->index);
        CatalogChange rows;
        rows.items = QList<int64_t>(ids.begin(), ids.end());
        rows.inserted = true; // every row above the index file's highest id
        rows.subtrees = all.subtrees;
        AcceleratorChanges changes;
        std::optional<std::vector<int64_t>> affected;
        std::vector<int64_t> copied;
        bool tooMany = false, copiesKnown = false;
        QByteArray after;
        store_.searchQ().sync([&](SQLiteConnection& c) {
            int64_t inserted = 0;
            c.query(QStringLiteral("SELECT count(*) FROM items WHERE id>?"), {baseIndex.maxID()},
                    [&](SQLiteConnection::Statement& r) { inserted = r.int64(0); });
            if (int64_t(ids.size() + flagIDs.size()) + inserted > most) {
                tooMany = true;
                return;
            }
            const FullTextTokenizer tokenizer(c);
            changes = readAcceleratorChanges(c, tokenizer, rows, baseIndex.maxID());
            readFlags(c, flagIDs, changes);
            copiesKnown = baseIndex.copiesKnown() && copiesKnownIn(changes);
            if (copiesKnown) {
                std::vector<int64_t> changed;
                for (const AcceleratorIndex::Document& d : changes.docs)
                    changed.push_back(d.id);
                for (const auto& [id, removed] : changes.flags)
                    changed.push_back(id);
                affected = baseIndex.copyPartners(changed, changes.docs, size_t(most));
                copiesKnown = affected.has_value();
                if (copiesKnown)
                    copied = copiedAmong(c, *affected);
            }
            after = CatalogStore::searchStampOn(c);
        });
        // Nothing writes beside this command (it holds the catalog folder's
        // writer lock); a stamp that moved all the same is not followed.
        if (tooMany || after != stamp || int64_t(changes.docs.size() + changes.flags.size()) > most)
            return false;
        if (!applyAcceleratorChanges(changes, *now->index))
            return false;
        AcceleratorIndexSegment::keepUnchangedTexts(baseIndex, changes, *now->index);
        if (copiesKnown)
            now->index->setCopies(*affected, copied, true);
        SearchIndexDelta delta;
        delta.base = base;
        delta.to = stamp;
        for (const AcceleratorIndex::Document& d : changes.docs)
            delta.docIDs.push_back(d.id);
        for (const auto& [id, removed] : changes.flags)
            delta.flagIDs.push_back(id);
        delta.difference = AcceleratorIndexSegment::between(baseIndex, *now->index);
        delta.save(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qm::cli
