#pragma once
// Answers the commonest searches from memory instead of SQL, with exactly
// the ids, order and capped total the SQL would give: an AND of single-word
// (prefix) phrases or of ORs of them (typo tolerance's alternatives) in
// relevance or name order, such words that also name a device, the empty
// query in name order, name patterns (a "*x*", a glob's "?" and "*"), a
// case-insensitive regular expression over names, and the substring
// fallback's names. Filters on the columns the index holds (folder flag,
// size, modified date, kind, extension, device, removed flag, and whether
// the item has a copy on another device, kept true after each change for
// the items it may have touched) are tested in memory, alone or with any of those; other
// conditions over the items row go to SQL over the candidates (see
// page()). Phrases of several words (alone, prefix phrases, with words or
// in ORs) are matched by the full-text index itself, since the index holds
// no word positions: their rows and what bm25 needs of each come from one
// statement per run of ids on connections of its own
// (PhraseFrequencies.h), and the rest is done in memory as for words, with
// only the filters the index holds the columns of; this only while the
// index holds exactly the catalog state those connections read (see
// exactStamp_), else SQL answers. Every other search runs as SQL. What it
// answers is decided from the search's typed plan (BuiltQuery::plan) alone,
// never from its SQL text: the table of every shape of the plan and who
// answers it is in AcceleratorPlan.h, and AcceleratorShapesTest holds it
// to that. A condition the plan has no typed value for (Cond::Other: a
// device-text match with an exactness check, an option) is opaque, and
// goes to SQL with the rest. It also hands typo tolerance the vocabulary
// of its terms.
//
// Its parts: AcceleratorPlan (the reading of a plan) and AcceleratorFilters
// (conditions tested in memory); AcceleratorNames (name patterns and
// regular expressions); AcceleratorPages (page assembly, candidates
// filtered by SQL, the substring fallback); AcceleratorPhrases (phrases
// of several words from the full-text index); AcceleratorRows (the page's
// rows); this file's own .cpp (building and following changes); the index
// itself in AcceleratorIndex* and its file in AcceleratorIndexFile.
//
// One per catalog store, made by whoever keeps the store open for long
// (the application); one-shot commands never make one, since building costs
// more than the one search they run. startBuilding() reads items and
// items_fts on a thread of its own; until the first build is done the SQL
// path serves. The first build reads neither when the search index file
// beside the catalog, with its changes file, holds the catalog as it is:
// it serves that file at once, as a build serves the file it wrote, and
// trusts its phrases and copy flags as a build's. From construction on it
// listens to the store's committed writes and re-reads the rows each names
// before the write call returns, so a search never sees a row the catalog
// no longer holds. While a build runs, changes are kept and applied to the
// new index before it serves.
// With each change it also reads again, in the same snapshot, the copy
// flags of every item that may share a copy key with a changed one; when
// the change was the only commit since the state the index held exactly
// (the stamp moves it tells say so), the index holds exactly the new state,
// so phrases and copy filters stay answered from memory.
//
// Writes made by another process on the same catalog are not seen; the
// catalog folder's writer lock keeps them from happening while the
// application holds the store.
//
// After each build from a writable catalog it writes its index to the
// search index file beside the catalog (AcceleratorIndexFile.h) and serves
// that file's pages from then on (AcceleratorIndexServed.h), and a
// while after the catalog last changed it builds again, so the file follows
// the catalog. A command that runs one search loads that file instead
// (fromFile()); such a one serves only while the catalog's search stamp is
// still the one the file names, which isReady() checks every time.
//
// It also reads the rows of the pages it answers, on a few read-only
// connections of its own at once.
//
// The setting "SearchAcceleratorEnabled" (default true) switches it off;
// it is read at every search, so turning it off takes effect at once.
#include "AcceleratorIndex.h"
#include "AcceleratorPlan.h"
#include "AcceleratorStampChain.h"
#include "CatalogRow.h"
#include "SearchQueryBuilder.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace qm {

class CatalogStore;
class Defaults;
class SQLiteConnection;
class FullTextTokenizer;
class NameRegex;
struct CatalogChange;

class SearchAccelerator {
public:
    static const QString settingKey;

    // Listens to `store` from now on; builds nothing yet. `defaults` holds
    // the switch (the shared preferences unless a test gives its own).
    explicit SearchAccelerator(CatalogStore& store, Defaults* defaults = nullptr);
    // One that answers from the search index file beside `store`'s
    // catalog, for a process that runs a search or two and builds nothing:
    // it never follows changes, and serves only while the catalog's search
    // stamp is the file's. Null when there is no such file, it is damaged,
    // or the catalog has changed since it was written.
    static std::shared_ptr<SearchAccelerator> fromFile(CatalogStore& store, Defaults* defaults = nullptr);
    // Reads the catalog at `catalogPath` (one snapshot, on read-only
    // connections) into an index and writes it to the search index file
    // beside it, as a build of a writable catalog does; returns the stamp
    // the file now holds (empty, and nothing written, for a catalog without
    // one). Raises what it meets; the old file then stays.
    static QByteArray writeFile(const QString& catalogPath);
    // How long after the catalog's last change a build that renews the
    // file starts (tests shorten it).
    static std::atomic<int> refreshDelayMs;

    // Stops listening and waits for a build that is still running.
    ~SearchAccelerator();
    SearchAccelerator(const SearchAccelerator&) = delete;
    SearchAccelerator& operator=(const SearchAccelerator&) = delete;

    // Starts a build on a thread of its own unless one runs. A failed
    // build leaves the SQL path serving and says why in status().
    void startBuilding();
    // The first build has finished (or, from a file, the catalog still has
    // the file's stamp) and the switch is on.
    bool isReady() const;
    // Blocks until no build runs (tests, benchmarks); false on time-out.
    bool waitForBuild(int milliseconds) const;

    struct Status {
        bool built = false;
        bool building = false;
        int64_t items = 0;
        int64_t terms = 0;
        int64_t memoryBytes = 0;
        double buildSeconds = 0;
        QString error;
    };
    Status status() const;

    struct Page {
        QList<int64_t> ids;
        int64_t total = 0;
    };
    // The ids of `ids` whose items row meets `where` (conditions over
    // `items i`, bound to `params`), in any order. Given by the caller, who
    // runs it where a newer search can interrupt it; it may throw.
    using Filter = std::function<QSet<int64_t>(const QList<int64_t>& ids, const QString& where,
                                               const QList<SQLValue>& params)>;
    // Candidates beyond this many are not all filtered (each costs a row
    // lookup): the total is then counted by SQL, and a page that needs
    // more of them to fill is SQL's. Tests lower it.
    static std::atomic<size_t> filterCandidatesMost;

    // SQL's capped count of `statement` (the one being answered, its
    // tables joined in a fixed order), run where a newer search can
    // interrupt it; it may throw.
    using Counter = std::function<int64_t(const BuiltQuery& statement)>;

    // The page and capped total that runBuilt would give for `built`, or
    // nothing when the shape is not one it answers (or it is not ready).
    // Conditions beyond the ones the index holds go through `filter`;
    // without one, such statements are not answered. With more candidates
    // than filterCandidatesMost, the page comes from the first candidates
    // that pass and the total from `counter`; without one, SQL's.
    // Phrases of several words take their rows and bm25 from the full-text
    // index, on a connection of its own, and only while the index holds
    // exactly the catalog state that connection reads; `checkpoint`, when
    // given, is called every few rows and may throw to stop the statement.
    std::optional<Page> page(const BuiltQuery& built, int limit, int offset, const Filter& filter = {},
                             const Counter& counter = {}, const std::function<void()>& checkpoint = {}) const;
    // The substring fallback's ids (at most `most`, by name) for the words,
    // under `filters` (the request's filters alone, in name order), its
    // conditions other than the removed-items one through `filter`.
    // AcceleratorIndex::vocabulary under the index's read lock; false when
    // it is not ready (nothing was handed over).
    // With `near` (words of ASCII characters alone and their reach in
    // edits), AcceleratorIndex::nearTerms instead.
    bool vocabulary(int low, int high, const std::function<bool(std::string_view term)>& wanted,
                    const std::function<void(std::string_view term, int64_t rows)>& found,
                    const std::vector<std::pair<std::string, int>>* near = nullptr) const;
    std::optional<QList<int64_t>> fallback(const BuiltQuery& filters, const QStringList& words, int most,
                                           const Filter& filter = {}) const;

    // The rows of `ids` in that order (ids no longer in the catalog left
    // out), read in a few slices at once on connections of its own: a page
    // of a thousand rows costs a single connection more than the index
    // did. `checkpoint`, when given, is called every few rows on the
    // reading threads and may throw to stop the read (the first exception
    // is raised here). Nothing when no connection can be opened.
    std::optional<QList<CatalogRow>> rows(const QList<int64_t>& ids,
                                          const std::function<void()>& checkpoint = {}) const;

    // Who would answer `built` now (the table in AcceleratorPlan.h): the
    // index alone, its candidates filtered by SQL, or the SQL itself. Read
    // from the plan; whether the index is ready is not asked.
    ServedBy servedBy(const BuiltQuery& built) const;

private:
    struct FromFile {};
    SearchAccelerator(CatalogStore& store, Defaults* defaults, FromFile);
    bool stampIsCurrent() const;
    bool copiesKnown() const;
    void refreshLater();
    // The index's answer for the `most` first hits, under the read lock.
    using Query = std::function<AcceleratorIndex::Hits(size_t most)>;
    std::optional<AcceleratorPlan> readPlan(const SearchPlan& plan) const;
    // The query of a words shape, or of a name shape (with its regular
    // expression when it has one); empty for another shape.
    Query wordQuery(const AcceleratorPlan& plan) const;
    Query nameQuery(const AcceleratorPlan& plan, const std::shared_ptr<NameRegex>& regex) const;
    // The page from candidates filtered by SQL (the plan's rest), the first
    // `hits` already taken.
    std::optional<Page> filteredPage(const BuiltQuery& built, const AcceleratorPlan& plan, const Query& query,
                                     AcceleratorIndex::Hits hits, int limit, int offset, const Filter& filter,
                                     const Counter& counter) const;
    std::optional<Page> manyCandidates(const BuiltQuery& built, const Query& query, const QString& where,
                                       const QList<SQLValue>& params, int limit, int offset, const Filter& filter,
                                       const Counter& counter) const;
    // The hits of a plan with phrases of several words, their rows taken
    // from the full-text index; nothing unless the index holds exactly the
    // state they were read at.
    std::optional<AcceleratorIndex::Hits> fullTextHits(const AcceleratorPlan& plan, size_t most,
                                                       const std::function<void()>& checkpoint) const;
    // Up to `n` read-only connections of the pool (at least one unless
    // none can be opened), and back.
    std::vector<std::unique_ptr<SQLiteConnection>> takeReaders(size_t n) const;
    void giveBack(std::vector<std::unique_ptr<SQLiteConnection>>& readers) const;
    bool enabled() const;
    void onChange(const CatalogChange& change);
    void startBuildingLocked();
    // `first`: the first build since construction, which serves a current
    // index file instead of reading the catalog.
    void build(bool first);

    CatalogStore& store_;
    Defaults* defaults_;
    mutable std::unique_ptr<AcceleratorIndex> index_; // guarded by indexLock_
    // The catalog's search stamp when the index holds exactly the state
    // that has it: after a build, or from a file, and after every change
    // whose stamp the changes told lead to (chain_); empty after a change
    // read while another committed write had not been told yet.
    mutable QByteArray exactStamp_; // guarded by indexLock_
    AcceleratorStampChain chain_;   // guarded by changeLock_
    mutable std::shared_mutex indexLock_;
    // The connection changes are read on, and its tokenizer.
    std::unique_ptr<SQLiteConnection> conn_; // guarded by changeLock_
    std::unique_ptr<FullTextTokenizer> tokenizer_; // guarded by changeLock_
    mutable std::mutex changeLock_;
    // Cuts the words of queries; searches run on several threads at once.
    std::unique_ptr<FullTextTokenizer> queryTokenizer_; // guarded by queryTokenizerLock_
    mutable std::mutex queryTokenizerLock_;
    std::atomic<bool> stopping_{false};
    bool building_ = false;          // guarded by changeLock_
    bool builtBefore_ = false;       // guarded by changeLock_: a build was started
    QList<CatalogChange> pending_;   // guarded by changeLock_: changes seen while building
    Status status_;                  // guarded by changeLock_
    mutable std::condition_variable_any buildDone_;
    std::thread builder_;
    mutable std::atomic<bool> ready_{false};
    // From a file: the catalog stamp it serves under (else empty).
    QByteArray fileStamp_;
    QString filePath_;
    mutable std::once_flag fileLoad_;
    // Whether builds write the file, and the thread that waits to renew it.
    bool writesFile_ = false;
    std::chrono::steady_clock::time_point refreshAt_; // guarded by changeLock_
    bool refreshWaiting_ = false;                       // guarded by changeLock_
    mutable std::condition_variable_any refreshWake_;
    std::thread refresher_;
    // Read-only connections for rows(), opened when first needed.
    mutable std::vector<std::unique_ptr<SQLiteConnection>> readers_; // guarded by readersLock_
    mutable std::mutex readersLock_;
};

} // namespace qm
