// Phrases of several words: the index holds no word positions, so their
// rows, and what bm25 needs of each, come from the full-text index itself,
// one statement per run of ids on the accelerator's own connections; the
// ranking, filters and order are then the index's, as for words. Only
// while the index holds exactly the catalog state those connections read.
#include "SearchAccelerator.h"

#include "CatalogStore.h"
#include "PhraseFrequencies.h"
#include "SQLiteConnection.h"
#include "SearchWorkers.h"
#include "WriteTransaction.h"

namespace qm {

namespace {

// A phrase's full-text match is read in this many runs of ids at once.
constexpr size_t kPhraseRuns = SearchWorkers::most;

// What every run reads: the expression, each phrase as an expression
// alone, and the catalog state they must be read at.
struct PhraseRead {
    const QString& expr;
    const QStringList& alone;
    const std::vector<AcceleratorIndex::Phrase>& phrases;
    bool byName;
    QByteArray stamp;
    const std::function<void()>& checkpoint;
};

struct Slice {
    AcceleratorIndex::FullTextRows rows;
    std::vector<int64_t> phraseRows;
    bool current = false, wellFormed = true;
    std::exception_ptr failed;
};

// The rows of run `k` of `bounds` (see AcceleratorIndex::idBounds), in
// one read transaction on `c`.
void readSlice(const PhraseRead& q, SQLiteConnection& c, const std::vector<int64_t>& bounds, size_t k, Slice& me)
{
    const size_t nPhrases = q.phrases.size();
    QString range;
    QList<SQLValue> limits;
    if (k > 0) {
        range += QStringLiteral(" AND rowid >= ?");
        limits.append(SQLValue(bounds[k]));
    }
    if (k + 2 < bounds.size()) {
        range += QStringLiteral(" AND rowid < ?");
        limits.append(SQLValue(bounds[k + 1]));
    }
    const QString sql = QStringLiteral("SELECT rowid")
        + (q.byName ? QString() : QStringLiteral(", ") + QString::fromLatin1(PhraseFrequencies::name)
                                      + QStringLiteral("(items_fts)"))
        + QStringLiteral(" FROM items_fts WHERE items_fts MATCH ?") + range + QStringLiteral(" ORDER BY rowid");
    me.phraseRows.assign(nPhrases, 0);
    inReadTransaction(c, [&] {
        // Read first, in the same snapshot as the rows: every run reads
        // the state of the stamp, so all read the same.
        me.current = CatalogStore::searchStampOn(c) == q.stamp;
        if (!me.current)
            return;
        if (!q.byName && nPhrases > 1) {
            for (size_t i = 0; i < nPhrases; ++i) {
                if (!q.phrases[i].token.empty())
                    continue;
                c.query(QStringLiteral("SELECT count(*) FROM items_fts WHERE items_fts MATCH ?") + range,
                        QList<SQLValue>{q.alone[qsizetype(i)]} + limits,
                        [&](SQLiteConnection::Statement& r) { me.phraseRows[i] = r.int64(0); }, false);
            }
        }
        c.query(sql, QList<SQLValue>{q.expr} + limits, [&](SQLiteConnection::Statement& r) {
            if (q.checkpoint && me.rows.ids.size() % 256 == 0)
                q.checkpoint();
            me.rows.ids.push_back(r.int64(0));
            if (q.byName)
                return;
            me.rows.freqs.resize(me.rows.freqs.size() + nPhrases);
            const QByteArray value = r.blob(1);
            me.wellFormed = me.wellFormed
                && PhraseFrequencies::read(value.constData(), int(value.size()), nPhrases,
                                           me.rows.freqs.data() + me.rows.freqs.size() - nPhrases);
        }, false);
    });
}

// The runs joined, their phrase counts added to `phraseRows`; false when
// one failed or read another state. A search given up stops here; any
// other failure of these connections (busy, out of memory) leaves the
// answer to SQL.
bool joinSlices(std::vector<Slice>& slices, const std::function<void()>& checkpoint,
                AcceleratorIndex::FullTextRows& rows, std::vector<int64_t>& phraseRows)
{
    for (Slice& s : slices) {
        if (s.failed) {
            if (checkpoint)
                checkpoint();
            return false;
        }
        if (!s.current || !s.wellFormed)
            return false;
        rows.ids.insert(rows.ids.end(), s.rows.ids.begin(), s.rows.ids.end());
        rows.freqs.insert(rows.freqs.end(), s.rows.freqs.begin(), s.rows.freqs.end());
        for (size_t i = 0; i < phraseRows.size(); ++i)
            phraseRows[i] += s.phraseRows[i];
    }
    return true;
}

} // namespace

std::optional<AcceleratorIndex::Hits> SearchAccelerator::fullTextHits(const AcceleratorPlan& plan, size_t most,
                                                                     const std::function<void()>& checkpoint) const
{
    // The expression's phrases in its order (bm25's).
    std::vector<AcceleratorIndex::Phrase> phrases;
    for (const std::vector<AcceleratorIndex::Phrase>& g : plan.groups)
        phrases.insert(phrases.end(), g.begin(), g.end());
    if (phrases.empty() || size_t(plan.phraseTexts.size()) != phrases.size())
        return std::nullopt;
    const size_t nPhrases = phrases.size();
    // bm25 reads of each row what the full-text function gives, and the
    // rows holding each phrase: for a single phrase exactly the rows
    // matched; else a word's from the index, a phrase's counted in the
    // same runs of ids. The name orders need none of it.
    PhraseRead q{plan.matchText, plan.phraseTexts, phrases,
                 plan.order == AcceleratorIndex::Order::nameAscending || plan.descending(), {}, checkpoint};
    std::vector<int64_t> bounds;
    std::vector<int64_t> phraseRows(nPhrases, 0);
    {
        std::shared_lock read(indexLock_);
        q.stamp = exactStamp_;
        if (q.stamp.isEmpty() || !index_)
            return std::nullopt;
        const bool many = index_->documents() >= AcceleratorIndex::threadingFloor.load();
        bounds = index_->idBounds(many ? kPhraseRuns : 1);
        if (!q.byName && nPhrases > 1)
            for (size_t i = 0; i < nPhrases; ++i)
                if (!phrases[i].token.empty())
                    phraseRows[i] = index_->rowsHolding(phrases[i]);
    }
    std::vector<std::unique_ptr<SQLiteConnection>> mine = takeReaders(bounds.size() - 1);
    if (mine.empty())
        return std::nullopt;
    // Fewer connections than runs: one run of all.
    if (mine.size() < bounds.size() - 1)
        bounds = {bounds.front(), bounds.back()};
    std::vector<Slice> slices(bounds.size() - 1);
    SearchWorkers::shared().run(slices.size(), [&](size_t k) {
        try {
            readSlice(q, *mine[k], bounds, k, slices[k]);
        } catch (...) {
            slices[k].failed = std::current_exception();
        }
    });
    giveBack(mine);
    AcceleratorIndex::FullTextRows rows;
    rows.phrases = q.byName ? 0 : nPhrases;
    if (!joinSlices(slices, checkpoint, rows, phraseRows))
        return std::nullopt;
    if (!q.byName)
        rows.phraseRows = nPhrases > 1 ? phraseRows : std::vector<int64_t>{int64_t(rows.ids.size())};
    std::shared_lock read(indexLock_);
    // A change, or a build of a newer state, since the stamp was taken.
    if (exactStamp_ != q.stamp)
        return std::nullopt;
    return index_->ranked(rows, plan.skipRemoved, plan.order, plan.rankTerm, most,
                          plan.columns ? &*plan.columns : nullptr);
}

} // namespace qm
