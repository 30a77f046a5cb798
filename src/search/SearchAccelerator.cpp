#include "SearchAccelerator.h"

#include "AcceleratorChanges.h"
#include "AcceleratorCutAhead.h"
#include "AcceleratorIndexFile.h"
#include "AcceleratorIndexServed.h"
#include "AcceleratorStampChain.h"

#include "CatalogStore.h"
#include "CopiedAmong.h"
#include "Defaults.h"
#include "FreedMemory.h"
#include "FullTextTokenizer.h"
#include "JsonIDs.h"
#include "PhraseFrequencies.h"
#include "SearchIndexDelta.h"
#include "SQLiteConnection.h"
#include "SQLiteUri.h"
#include "SearchWorkers.h"
#include "WriteTransaction.h"

#include <sqlite3.h>

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace qm {

const QString SearchAccelerator::settingKey = QStringLiteral("SearchAcceleratorEnabled");
std::atomic<size_t> SearchAccelerator::filterCandidatesMost{20'000};
std::atomic<int> SearchAccelerator::refreshDelayMs{15'000};

namespace {

Q_LOGGING_CATEGORY(lcAccelerator, "qm.search.accelerator", QtInfoMsg)


// An overlay beyond this share of the items (or this many) asks for a rebuild.
constexpr size_t kOverlayFloor = 50'000;

// The items columns a document is read from, in documentOf's order.
const QString kItemColumns =
    QStringLiteral("id,name,path,deleted,is_dir,size,modified,kind,ext,device_id,hash,in_archive");

// The items row at hand into `d`, whose text and terms stay as they are.
void readItem(SQLiteConnection::Statement& items, AcceleratorIndex::Document& d)
{
    // The copy condition compares these as the types the table declares;
    // a row holding anything else leaves the question to SQL. (Asked
    // before any value is read, which may convert it.)
    sqlite3_stmt* st = items.stmt();
    auto typed = [&](int col, int type) { return sqlite3_column_type(st, col) == type; };
    d.copy.known = typed(1, SQLITE_TEXT) && typed(3, SQLITE_INTEGER) && typed(4, SQLITE_INTEGER)
        && typed(5, SQLITE_INTEGER) && typed(9, SQLITE_TEXT) && (typed(10, SQLITE_TEXT) || typed(10, SQLITE_NULL))
        && typed(11, SQLITE_INTEGER);
    d.id = items.int64(0);
    d.hasItem = true;
    d.name = items.text(1);
    d.path = items.text(2);
    d.deleted = items.int64(3) != 0;
    d.isDir = items.int64(4) != 0;
    d.size = items.int64(5);
    d.modified = items.isNull(6) ? std::nullopt : std::optional<double>(items.real(6));
    d.kind = items.blob(7).toStdString();
    d.ext = items.blob(8).toStdString();
    d.device = items.blob(9).toStdString();
    d.copy.name = items.blob(1).toStdString();
    d.copy.hash.reset();
    if (!items.isNull(10))
        d.copy.hash = items.blob(10).toStdString();
    d.copy.inArchive = items.int64(11) != 0;
}

AcceleratorIndex::Document documentOf(SQLiteConnection::Statement& items)
{
    AcceleratorIndex::Document d;
    readItem(items, d);
    return d;
}

// The six full-text columns of the row at hand.
void readText(SQLiteConnection::Statement& fts, QByteArray (&columns)[6])
{
    for (int c = 0; c < 6; ++c)
        columns[c] = fts.blob(c + 1);
}

void addText(SQLiteConnection::Statement& fts, const FullTextTokenizer& tokenizer, AcceleratorIndex::Document& d)
{
    QByteArray columns[6];
    readText(fts, columns);
    d.hasText = true;
    AcceleratorIndex::tokenize(tokenizer, columns, d);
}

// What one change asks the index to take: whole documents, and removed
// flags of rows whose text did not change.
using Delta = AcceleratorChanges;

// `alsoRead`, when given, reads whatever else must come from the same
// snapshot, the delta at hand.
Delta readDelta(SQLiteConnection& c, const FullTextTokenizer& tokenizer, const CatalogChange& change, int64_t maxID,
                const std::function<void(const Delta&)>& alsoRead = {})
{
    Delta out;
    std::map<int64_t, AcceleratorIndex::Document> docs;
    auto item = [&](SQLiteConnection::Statement& r) {
        AcceleratorIndex::Document d = documentOf(r);
        AcceleratorIndex::Document& slot = docs[d.id];
        slot.id = d.id;
        slot.hasItem = true;
        slot.name = d.name;
        slot.path = d.path;
        slot.deleted = d.deleted;
        slot.isDir = d.isDir;
        slot.size = d.size;
        slot.modified = d.modified;
        slot.kind = std::move(d.kind);
        slot.ext = std::move(d.ext);
        slot.device = std::move(d.device);
        slot.copy = std::move(d.copy);
    };
    auto text = [&](SQLiteConnection::Statement& r) {
        AcceleratorIndex::Document& slot = docs[r.int64(0)];
        slot.id = r.int64(0);
        addText(r, tokenizer, slot);
    };
    inReadTransaction(c, [&] {
        if (!change.items.isEmpty()) {
            const QString ids = jsonIDs(change.items);
            for (int64_t id : change.items)
                docs[id].id = id; // a row found in neither table is gone
            c.query(QStringLiteral("SELECT ") + kItemColumns
                        + QStringLiteral(" FROM items WHERE id IN (SELECT value FROM json_each(?))"),
                    {ids}, item);
            c.query(QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts "
                                   "WHERE rowid IN (SELECT value FROM json_each(?))"),
                    {ids}, text);
        }
        if (change.inserted) {
            c.query(QStringLiteral("SELECT ") + kItemColumns + QStringLiteral(" FROM items WHERE id>?"), {maxID}, item);
            c.query(QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts WHERE rowid>?"), {maxID},
                    text);
        }
        for (const CatalogChange::Subtree& s : change.subtrees) {
            auto flag = [&](SQLiteConnection::Statement& r) { out.flags.emplace_back(r.int64(0), r.int64(1) != 0); };
            const QString head = QStringLiteral("SELECT id,deleted FROM items WHERE device_id=? AND volume_id=?");
            if (s.below && s.path.isEmpty()) {
                c.query(head, {s.device, s.volume}, flag);
                continue;
            }
            if (s.self)
                c.query(head + QStringLiteral(" AND path=?"), {s.device, s.volume, s.path}, flag);
            if (s.below)
                c.query(head + QStringLiteral(" AND path>? AND path<?"),
                        {s.device, s.volume, s.path + QLatin1Char('/'), s.path + QLatin1Char('0')}, flag);
        }
        for (auto& [id, d] : docs)
            out.docs.push_back(std::move(d));
        if (alsoRead)
            alsoRead(out);
    });
    return out;
}

// A read-only connection of our own. A catalog opened read-only without the
// log's shared memory (a folder this user may only read, or a full disk)
// is read as it lies, as the store's own readers read it.
std::unique_ptr<SQLiteConnection> openReader(const CatalogStore& store)
{
    if (store.isReadOnly() && readsAsItLies(store.url()))
        return std::make_unique<SQLiteConnection>(immutableUri(store.url()), true);
    return std::make_unique<SQLiteConnection>(store.url(), true);
}

// False when the index can no longer keep id order.
bool putDelta(const Delta& delta, AcceleratorIndex& index)
{
    bool ok = true;
    for (const AcceleratorIndex::Document& d : delta.docs)
        ok = index.put(d) && ok;
    for (const auto& [id, deleted] : delta.flags)
        index.setDeleted(id, deleted);
    return ok;
}

// Past this many items (or a twentieth of the catalog) whose copies a
// change may have touched, their flags are left to the next build.
constexpr size_t kCopyPartnersMost = 50'000;

// What following one change reads, in one snapshot: the rows it names, the
// snapshot's stamp, and (when `copies` asks) the items whose copy flags it
// may have changed, with those of them that have a copy now by the copy
// condition itself. `lock` guards `index` against searches, when it serves.
struct Followed {
    Delta delta;
    QByteArray stamp;
    std::optional<std::vector<int64_t>> partners;
    std::vector<int64_t> copied; // ascending
};

Followed readFollowed(SQLiteConnection& c, const FullTextTokenizer& tokenizer, const CatalogChange& change,
                      const AcceleratorIndex& index, std::shared_mutex* lock, bool copies)
{
    Followed f;
    std::shared_lock<std::shared_mutex> read;
    if (lock)
        read = std::shared_lock(*lock);
    const int64_t maxID = index.maxID();
    const size_t most = std::max(kCopyPartnersMost, index.documents() / 20);
    if (lock)
        read.unlock();
    f.delta = readDelta(c, tokenizer, change, maxID, [&](const Delta& delta) {
        f.stamp = CatalogStore::searchStampOn(c);
        if (!copies)
            return;
        std::vector<int64_t> ids;
        {
            if (lock)
                read.lock();
            for (const AcceleratorIndex::Document& d : delta.docs)
                ids.push_back(d.id);
            // Only a removed flag that really turns changes who has a copy.
            for (const auto& [id, deleted] : delta.flags)
                if (!index.removedIs(id, deleted))
                    ids.push_back(id);
            f.partners = index.copyPartners(ids, delta.docs, most);
            if (lock)
                read.unlock();
        }
        if (f.partners)
            f.copied = copiedAmong(c, *f.partners);
    });
    return f;
}

// Puts what was read into `index`, and sets `exact` to the stamp of the
// state it now holds exactly (empty for none): `chain` holds the stamp's
// moves told so far. The copy flags stay trusted only when the index held
// exactly the state before the change and holds exactly the one after, so
// the change was the only one between. False when the index can no longer
// keep id order.
bool applyFollowed(const Followed& f, const CatalogChange& change, AcceleratorIndex& index,
                   AcceleratorStampChain& chain, QByteArray& exact)
{
    const bool copiesBefore = index.copiesKnown() && !exact.isEmpty();
    const bool ok = putDelta(f.delta, index);
    chain.add(change.steps);
    exact = chain.reaches(f.stamp) ? f.stamp : QByteArray();
    if (f.partners) {
        // Rows of other types than the condition compares leave it to SQL, as at a build.
        const bool typed = std::all_of(f.delta.docs.begin(), f.delta.docs.end(),
                                       [](const AcceleratorIndex::Document& d) { return !d.hasItem || d.copy.known; });
        index.setCopies(*f.partners, f.copied, copiesBefore && !exact.isEmpty() && ok && typed);
    }
    return ok;
}

} // namespace

SearchAccelerator::SearchAccelerator(CatalogStore& store, Defaults* defaults) : store_(store), defaults_(defaults)
{
    conn_ = openReader(store);
    tokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
    queryTokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
    writesFile_ = !store.isReadOnly();
    store_.setChangeListener([this](const CatalogChange& change) { onChange(change); });
}

SearchAccelerator::SearchAccelerator(CatalogStore& store, Defaults* defaults, FromFile)
    : store_(store), defaults_(defaults)
{
    conn_ = openReader(store);
    queryTokenizer_ = std::make_unique<FullTextTokenizer>(*conn_);
}

std::shared_ptr<SearchAccelerator> SearchAccelerator::fromFile(CatalogStore& store, Defaults* defaults)
{
    const QString path = AcceleratorIndexFile::pathBeside(store.url());
    try {
        std::shared_ptr<SearchAccelerator> out(new SearchAccelerator(store, defaults, FromFile{}));
        // A file of an older catalog state is not even read; a current one
        // is loaded when a search first asks (most commands never do).
        out->fileStamp_ = servedSearchStamp(store.url());
        if (out->fileStamp_.isEmpty() || !out->stampIsCurrent())
            return nullptr;
        out->filePath_ = path;
        return out;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SearchAccelerator::stampIsCurrent() const
{
    std::lock_guard lock(changeLock_);
    try {
        return CatalogStore::searchStampOn(*conn_) == fileStamp_;
    } catch (const std::exception&) {
        return false;
    }
}

void SearchAccelerator::refreshLater()
{
    // Under changeLock_.
    if (!writesFile_ || stopping_)
        return;
    refreshAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(refreshDelayMs.load());
    if (refreshWaiting_) {
        refreshWake_.notify_all();
        return;
    }
    // A refresher that is no longer waiting has nothing left to do under the lock.
    if (refresher_.joinable())
        refresher_.join();
    refreshWaiting_ = true;
    refresher_ = std::thread([this] {
        std::unique_lock lock(changeLock_);
        while (!stopping_ && std::chrono::steady_clock::now() < refreshAt_)
            refreshWake_.wait_until(lock, refreshAt_);
        refreshWaiting_ = false;
        if (!stopping_)
            startBuildingLocked();
    });
}

std::vector<std::unique_ptr<SQLiteConnection>> SearchAccelerator::takeReaders(size_t n) const
{
    std::vector<std::unique_ptr<SQLiteConnection>> mine;
    {
        std::lock_guard lock(readersLock_);
        while (mine.size() < n && !readers_.empty()) {
            mine.push_back(std::move(readers_.back()));
            readers_.pop_back();
        }
    }
    // Opened outside the lock; the first searches pay for it once.
    try {
        while (mine.size() < n) {
            auto c = openReader(store_);
            c->exec(QStringLiteral("PRAGMA cache_size=-16384"));
            c->exec(QStringLiteral("PRAGMA mmap_size=268435456"));
            PhraseFrequencies::install(*c);
            mine.push_back(std::move(c));
        }
    } catch (const std::exception&) {
    }
    return mine;
}

void SearchAccelerator::giveBack(std::vector<std::unique_ptr<SQLiteConnection>>& readers) const
{
    std::lock_guard lock(readersLock_);
    for (auto& c : readers)
        readers_.push_back(std::move(c));
    readers.clear();
}

SearchAccelerator::~SearchAccelerator()
{
    if (fileStamp_.isEmpty())
        store_.setChangeListener(nullptr);
    {
        std::lock_guard lock(changeLock_);
        stopping_ = true;
        refreshWake_.notify_all();
    }
    if (refresher_.joinable())
        refresher_.join();
    if (builder_.joinable())
        builder_.join();
}

bool SearchAccelerator::enabled() const
{
    const Defaults& d = defaults_ ? *defaults_ : Defaults::shared();
    return d.boolean(settingKey, true);
}

bool SearchAccelerator::isReady() const
{
    if (fileStamp_.isEmpty())
        return ready_.load() && enabled();
    if (!enabled() || !stampIsCurrent())
        return false;
    std::call_once(fileLoad_, [this] {
        std::unique_ptr<AcceleratorIndex> loaded = loadSearchIndexAt(store_.url(), fileStamp_);
        if (!loaded)
            return;
        std::unique_lock write(indexLock_);
        index_ = std::move(loaded);
        exactStamp_ = fileStamp_;
        ready_ = true;
    });
    return ready_.load();
}

void SearchAccelerator::startBuilding()
{
    std::lock_guard lock(changeLock_);
    startBuildingLocked();
}

void SearchAccelerator::startBuildingLocked()
{
    if (building_ || stopping_)
        return;
    if (builder_.joinable())
        builder_.join(); // the last build has already let go of the lock for good
    building_ = true;
    status_.building = true;
    pending_.clear();
    const bool first = !builtBefore_;
    builtBefore_ = true;
    builder_ = std::thread([this, first] { build(first); });
}

bool SearchAccelerator::waitForBuild(int milliseconds) const
{
    std::unique_lock lock(changeLock_);
    return buildDone_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !building_; });
}

SearchAccelerator::Status SearchAccelerator::status() const
{
    std::lock_guard lock(changeLock_);
    Status s = status_;
    std::shared_lock read(indexLock_);
    if (index_) {
        s.items = int64_t(index_->documents());
        s.terms = int64_t(index_->terms());
        s.memoryBytes = int64_t(index_->memoryBytes());
    }
    return s;
}

namespace {

// The index of the catalog at `catalogPath` as one snapshot holds it, and
// the search stamp of that snapshot. Stops early (with what was read so
// far, which nobody uses) once `stopping` is set; raises what it meets.
std::unique_ptr<AcceleratorIndex> readSnapshot(const QString& catalogPath, const std::atomic<bool>& stopping,
                                               QByteArray& stamp)
{
    SQLiteConnection c(catalogPath, true);
    const FullTextTokenizer tokenizer(c);
    AcceleratorIndex::Builder builder;
    AcceleratorCutAhead rows(tokenizer, builder);
    inReadTransaction(c, [&] {
        // Read first, so the snapshot the rows come from is the one it names.
        stamp = CatalogStore::searchStampOn(c);
        // Both tables in id order, merged: an item without a full-text
        // row, or a full-text row without an item, is kept as it is.
        auto items =
            c.prepare(QStringLiteral("SELECT ") + kItemColumns + QStringLiteral(" FROM items ORDER BY id"), false);
        auto fts = c.prepare(
            QStringLiteral("SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts ORDER BY rowid"), false);
        bool moreItems = detail::isRow(items->step());
        bool moreText = detail::isRow(fts->step());
        int64_t lastID = -1;
        while ((moreItems || moreText) && !stopping) {
            const int64_t itemID = moreItems ? items->int64(0) : INT64_MAX;
            const int64_t textID = moreText ? fts->int64(0) : INT64_MAX;
            const int64_t id = std::min(itemID, textID);
            if (id > int64_t(UINT32_MAX) || id <= lastID)
                throw std::runtime_error("item ids beyond what the accelerator holds");
            lastID = id;
            AcceleratorCutAhead::Row& row = rows.next();
            row.doc.id = id;
            if (itemID == id) {
                readItem(*items, row.doc);
                moreItems = detail::isRow(items->step());
            }
            if (textID == id) {
                readText(*fts, row.text);
                row.doc.hasText = true;
                moreText = detail::isRow(fts->step());
            }
        }
        items->reset();
        fts->reset();
    });
    rows.finish();
    return builder.finish();
}

// The search index file beside `catalogPath`, with its changes file put
// in, mapped to be served, when together they hold the catalog state the
// catalog has now, and `stamp` set to that state's; else nothing. The
// stamp is read before the file, as a build reads it before the rows: a
// commit after it is one the changes told since will bring in.
std::unique_ptr<AcceleratorIndex> readCurrentFile(const QString& catalogPath, QByteArray& stamp)
{
    QByteArray now;
    {
        SQLiteConnection c(catalogPath, true);
        now = CatalogStore::searchStampOn(c);
    }
    // The headers alone: a file of another state is not read whole.
    if (now.isEmpty() || servedSearchStamp(catalogPath) != now)
        return nullptr;
    std::unique_ptr<AcceleratorIndex> index = loadSearchIndexAt(catalogPath, now, true);
    if (index)
        stamp = now;
    return index;
}

} // namespace

QByteArray SearchAccelerator::writeFile(const QString& catalogPath)
{
    const std::atomic<bool> never{false};
    QByteArray stamp;
    const std::unique_ptr<AcceleratorIndex> index = readSnapshot(catalogPath, never, stamp);
    if (!stamp.isEmpty())
        AcceleratorIndexFile::save(*index, stamp, AcceleratorIndexFile::pathBeside(catalogPath));
    return stamp;
}

void SearchAccelerator::build(bool first)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AcceleratorIndex> fresh;
    QString error;
    QByteArray stamp;
    bool served = false;
    if (first) {
        // Any doubt about the file (none, damaged, of another state, not
        // loaded) is settled by reading the catalog.
        try {
            fresh = readCurrentFile(store_.url(), stamp);
            served = fresh != nullptr;
        } catch (const std::exception& e) {
            qCDebug(lcAccelerator) << "the search index file was not served:" << e.what();
        }
    }
    try {
        if (!fresh)
            fresh = readSnapshot(store_.url(), stopping_, stamp);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The file gets the index as the snapshot gave it, before the changes
    // made meanwhile go in; a file that cannot be written leaves the old one,
    // which its stamp keeps from serving.
    if (fresh && !served && writesFile_ && !stamp.isEmpty() && !stopping_) {
        try {
            const QString path = AcceleratorIndexFile::pathBeside(store_.url());
            AcceleratorIndexFile::save(*fresh, stamp, path);
            fresh = AcceleratorIndexServed::fromFileWritten(std::move(fresh), path, stamp);
        } catch (const std::exception& e) {
            qCDebug(lcAccelerator) << "the search index file was not written:" << e.what();
        }
    }

    std::lock_guard lock(changeLock_);
    // The file holds the snapshot: changes made since are renewed later.
    if (!pending_.isEmpty())
        refreshLater();
    if (fresh && !stopping_) {
        // Changes committed while the build read its snapshot. A commit
        // after the snapshot that has not told its change yet gave the
        // catalog another stamp, which the chain does not reach.
        try {
            AcceleratorStampChain chain;
            chain.reset(stamp);
            QByteArray exact = stamp;
            for (const CatalogChange& change : pending_) {
                const Followed f = readFollowed(*conn_, *tokenizer_, change, *fresh, nullptr,
                                                fresh->copiesKnown() && !exact.isEmpty());
                if (!applyFollowed(f, change, *fresh, chain, exact))
                    throw std::runtime_error("item ids out of order");
            }
            {
                std::unique_lock write(indexLock_);
                index_ = std::move(fresh);
                exactStamp_ = exact;
            }
            chain_ = chain;
            ready_ = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    pending_.clear();
    status_.error = error;
    status_.built = ready_.load();
    status_.building = false;
    status_.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    building_ = false;
    buildDone_.notify_all();
    // The builder's tables and the index this one replaced are gone.
    FreedMemory::giveBack();
}

void SearchAccelerator::onChange(const CatalogChange& change)
{
    std::lock_guard lock(changeLock_);
    if (building_)
        pending_.append(change);
    if (!ready_)
        return;
    // Never throws into the writer: a change that cannot be read takes the
    // accelerator out of service until a fresh build.
    try {
        size_t documents = 0;
        bool copies = false;
        {
            std::shared_lock read(indexLock_);
            documents = index_->documents();
            copies = index_->copiesKnown() && !exactStamp_.isEmpty();
        }
        // A change this large (a first scan's full-text rows loaded at once)
        // would ask for a rebuild after costing as much to read: the SQL
        // answers meanwhile, exactly, and the build reads it with the rest.
        if (size_t(change.items.size()) > std::max(kOverlayFloor, documents / 4)) {
            ready_ = false;
            startBuildingLocked();
            return;
        }
        // The phrases and the copy flags stay the index's when this change
        // was the only one since the state it held exactly.
        const Followed followed = readFollowed(*conn_, *tokenizer_, change, *index_, &indexLock_, copies);
        bool ok = false;
        size_t overlay = 0, docs = 0;
        {
            std::unique_lock write(indexLock_);
            ok = applyFollowed(followed, change, *index_, chain_, exactStamp_);
            overlay = index_->overlayDocuments();
            docs = index_->documents();
        }
        if (!ok) {
            ready_ = false;
            startBuildingLocked();
        } else if (overlay > std::max(kOverlayFloor, docs / 4)) {
            startBuildingLocked();
        } else {
            refreshLater();
        }
    } catch (const std::exception& e) {
        ready_ = false;
        status_.error = QString::fromUtf8(e.what());
        startBuildingLocked();
    }
}

bool SearchAccelerator::copiesKnown() const
{
    std::shared_lock read(indexLock_);
    return index_ && index_->copiesKnown();
}

bool SearchAccelerator::vocabulary(int low, int high, const std::function<bool(std::string_view)>& wanted,
                                   const std::function<void(std::string_view, int64_t)>& found,
                                   const std::vector<std::pair<std::string, int>>* near) const
{
    if (!isReady() || low < 0 || high < low)
        return false;
    std::shared_lock read(indexLock_);
    if (near)
        index_->nearTerms(*near, size_t(low), size_t(high), wanted, found);
    else
        index_->vocabulary(size_t(low), size_t(high), wanted, found);
    return true;
}

AcceleratorChanges readAcceleratorChanges(SQLiteConnection& c, const FullTextTokenizer& tokenizer,
                                          const CatalogChange& change, int64_t maxID)
{
    return readDelta(c, tokenizer, change, maxID);
}

bool applyAcceleratorChanges(const AcceleratorChanges& changes, AcceleratorIndex& index)
{
    return putDelta(changes, index);
}

} // namespace qm
