#include "SearchIndexChanges.h"

#include "AcceleratorIndexFile.h"
#include "CatalogChange.h"
#include "CatalogStore.h"
#include "FullTextTokenizer.h"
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
    const QSet<int64_t> unique(all.items.begin(), all.items.end());
    all.items = QList<int64_t>(unique.begin(), unique.end());
    const int64_t most = std::max(mostFloor, maxID_ / mostShare);
    try {
        // The file the changes extend: the index file as it is now (a
        // renewer may have written it since the start), and the changes
        // file when it leads from there to where this command began.
        const QString catalog = store_.url();
        const QByteArray base = AcceleratorIndexFile::stampOf(AcceleratorIndexFile::pathBeside(catalog));
        const QString path = SearchIndexDelta::pathBeside(catalog);
        SearchIndexDelta delta;
        if (base != startStamp_) {
            std::optional<SearchIndexDelta> old = SearchIndexDelta::load(path);
            if (base.isEmpty() || !old || old->base != base || old->to != startStamp_)
                return false;
            delta = std::move(*old);
        }
        AcceleratorChanges changes;
        bool tooMany = false;
        QByteArray after;
        store_.searchQ().sync([&](SQLiteConnection& c) {
            int64_t inserted = 0;
            if (all.inserted)
                c.query(QStringLiteral("SELECT count(*) FROM items WHERE id>?"), {maxID_},
                        [&](SQLiteConnection::Statement& r) { inserted = r.int64(0); });
            if (int64_t(all.items.size()) + inserted + int64_t(delta.size()) > most) {
                tooMany = true;
                return;
            }
            const FullTextTokenizer tokenizer(c);
            changes = readAcceleratorChanges(c, tokenizer, all, maxID_);
            after = CatalogStore::searchStampOn(c);
        });
        // Nothing writes beside this command (it holds the catalog folder's
        // writer lock); a stamp that moved all the same is not followed.
        if (tooMany || after != stamp)
            return false;
        delta.fold(changes);
        if (int64_t(delta.size()) > most)
            return false;
        delta.base = base;
        delta.to = stamp;
        delta.save(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qm::cli
