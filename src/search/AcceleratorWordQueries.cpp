// Word and phrase queries: postings of phrases, bm25 as SQLite ranks, ANDs of ORs.
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

namespace qm {

// ---- Word queries ----

AcceleratorIndex::Span AcceleratorIndex::spanOf(const Phrase& p) const
{
    Span s;
    const size_t nTerms = termAt_.empty() ? 0 : termAt_.size() - 1;
    size_t lo = 0, hi = nTerms;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (termAt(mid) < p.token)
            lo = mid + 1;
        else
            hi = mid;
    }
    s.first = s.last = lo;
    for (; s.last < nTerms; ++s.last) {
        const std::string_view term = termAt(s.last);
        if (p.prefix ? term.substr(0, p.token.size()) != p.token : term != p.token)
            break;
        s.bytes += postAt_[s.last + 1] - postAt_[s.last];
    }
    for (auto it = overlay_.lower_bound(p.token); it != overlay_.end(); ++it) {
        const std::string_view term = it->first;
        if (p.prefix ? term.substr(0, p.token.size()) != p.token : term != p.token)
            break;
        s.overlay.insert(s.overlay.end(), it->second.begin(), it->second.end());
    }
    return s;
}

// The weighted frequency of one phrase in every document of [lo, hi) that
// holds it, dense by ordinal, with the list of documents touched.
void AcceleratorIndex::accumulate(const Span& span, uint32_t lo, uint32_t hi, ZeroedCounts& freq,
                                  std::vector<uint32_t>& touched) const
{
    auto add = [&](uint32_t doc, uint32_t w) {
        if (freq[doc] == 0)
            touched.push_back(doc);
        freq[doc] += w;
    };
    for (size_t t = span.first; t < span.last; ++t)
        postingsIn(t, lo, hi, add);
    for (const auto& [doc, w] : span.overlay)
        if (doc >= lo && doc < hi)
            add(doc, w);
}

int64_t AcceleratorIndex::rowsHolding(const Phrase& p) const
{
    const Span s = spanOf(p);
    const uint32_t n = uint32_t(ids_.size());
    int64_t count = 0;
    // Words of a prefix may share rows: each row counts once.
    std::vector<bool> seen;
    const bool many = s.last != s.first + 1 || !s.overlay.empty();
    if (many)
        seen.resize(n);
    auto mark = [&](uint32_t doc, uint32_t) {
        if (many) {
            if (seen[doc])
                return;
            seen[doc] = true;
        }
        ++count;
    };
    for (size_t t = s.first; t < s.last; ++t)
        postingsIn(t, 0, n, mark);
    for (const auto& [doc, w] : s.overlay)
        mark(doc, w);
    return count;
}

std::vector<int64_t> AcceleratorIndex::idBounds(size_t parts) const
{
    std::vector<int64_t> out{INT64_MIN};
    const size_t n = ids_.size();
    for (size_t k = 1; k < parts && n > 0; ++k)
        out.push_back(int64_t(ids_[k * n / parts]));
    out.push_back(INT64_MAX);
    return out;
}

AcceleratorIndex::RankTerm::RankTerm(const QString& word)
    : term(lowerASCII(word)), headTells(term.size() >= 3), head(headSignature(term))
{
}

std::optional<double> AcceleratorIndex::relevanceOf(uint32_t doc, double bm25, const RankTerm* rank,
                                                    const double* worst) const
{
    const double depth = 0.04 * double(depthOf(doc));
    if (!rank)
        return bm25 + depth;
    if (worst && (bm25 - 8.0) + depth > *worst)
        return std::nullopt;
    double bonus = 0.0;
    if (!rank->headTells || nameHead_[doc] == rank->head) {
        const std::string_view name = nameOf(doc, false);
        bonus = name == rank->term ? 8.0 : name.substr(0, rank->term.size()) == rank->term ? 2.5 : 0.0;
    }
    return (bm25 - bonus) + depth;
}

std::optional<AcceleratorIndex::Hits> AcceleratorIndex::ranked(const FullTextRows& rows, bool skipRemoved,
                                                               Order order, const QString& rankTerm, size_t most,
                                                               const ItemFilter* filter) const
{
    const size_t nPhrases = rows.phrases;
    if (unanswerable(filter) || rows.freqs.size() != rows.ids.size() * nPhrases || rows.phraseRows.size() != nPhrases)
        return std::nullopt;
    std::vector<double> idf(nPhrases);
    for (size_t i = 0; i < nPhrases; ++i)
        idf[i] = idfOf(totalRows_, rows.phraseRows[i]);
    const double avgdl = double(totalTokens_) / double(totalRows_);
    const BoundFilter bound(*this, filter);
    using Hit = ScoredHit;
    const bool byName = order == Order::nameAscending || order == Order::nameDescending;
    const HitOrder before(*this, order);
    const RankTerm rank(rankTerm);
    struct alignas(64) Slot {
        std::vector<Hit> best; // a heap, the worst kept on top
        int64_t count = 0;
        bool unknown = false;
    };
    const size_t threads = threadsFor(rows.ids.size());
    std::vector<Slot> parts(threads);
    inRanges(rows.ids.size(), threads, [&](size_t slot, size_t lo, size_t hi) {
        Slot& me = parts[slot];
        // The rows come in id order: each is looked for after the last.
        auto from = ids_.begin();
        for (size_t k = lo; k < hi; ++k) {
            const int64_t id = rows.ids[k];
            if (id < 0 || id > int64_t(UINT32_MAX)) {
                me.unknown = true;
                return;
            }
            from = std::lower_bound(from, ids_.end(), uint32_t(id));
            if (from == ids_.end() || *from != uint32_t(id)) {
                me.unknown = true;
                return;
            }
            const uint32_t doc = uint32_t(from - ids_.begin());
            const uint8_t f = flags_[doc];
            // A full-text row the index holds no text for is another state.
            if (!(f & hasText)) {
                me.unknown = true;
                return;
            }
            if (!(f & hasItem) || (skipRemoved && (f & removed)) || !bound.passes(doc))
                continue;
            ++me.count;
            if (most == 0)
                continue;
            double value = 0;
            if (!byName) {
                const uint32_t* freq = rows.freqs.data() + k * nPhrases;
                const double bm25 = bm25Of(idf, double(lengthOf(doc)), avgdl, [&](size_t i) { return freq[i]; });
                const std::optional<double> v =
                    relevanceOf(doc, bm25, order == Order::relevanceWithTerm ? &rank : nullptr,
                                me.best.size() == most ? &me.best.front().score : nullptr);
                if (!v)
                    continue;
                value = *v;
            }
            keepBest(me.best, Hit{value, doc}, most, before);
        }
    });
    std::vector<Hit> all;
    int64_t count = 0;
    for (const Slot& s : parts) {
        if (s.unknown)
            return std::nullopt;
        all.insert(all.end(), s.best.begin(), s.best.end());
        count += s.count;
    }
    return bestHits(all, count, most, before, ids_);
}

AcceleratorIndex::Hits AcceleratorIndex::words(const std::vector<Phrase>& phrases, bool skipRemoved, Order order,
                                               const QString& rankTerm, size_t most, const ItemFilter* filter) const
{
    Groups groups;
    groups.reserve(phrases.size());
    for (const Phrase& p : phrases)
        groups.push_back({p});
    return anyWords(groups, skipRemoved, order, rankTerm, most, filter);
}

namespace {

// One phrase's (document, weighted frequency) pairs in a document range,
// by document, each document once.
using Postings = std::vector<std::pair<uint32_t, uint32_t>>;

void mergeSame(Postings& list)
{
    std::sort(list.begin(), list.end());
    size_t out = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        if (out > 0 && list[out - 1].first == list[k].first)
            list[out - 1].second += list[k].second;
        else
            list[out++] = list[k];
    }
    list.resize(out);
}

} // namespace

AcceleratorIndex::Hits AcceleratorIndex::anyWords(const Groups& groups, bool skipRemoved, Order order,
                                                  const QString& rankTerm, size_t most, const ItemFilter* filter) const
{
    if (unanswerable(filter))
        return unanswered();
    const BoundFilter bound(*this, filter);
    Hits out;
    const size_t n = ids_.size();
    if (groups.empty() || n == 0)
        return out;
    // The phrases in bm25's order, and where each group's run of them starts.
    std::vector<Phrase> phrases;
    std::vector<size_t> groupAt;
    for (const std::vector<Phrase>& g : groups) {
        if (g.empty())
            return out; // an empty OR holds nothing
        groupAt.push_back(phrases.size());
        phrases.insert(phrases.end(), g.begin(), g.end());
    }
    groupAt.push_back(phrases.size());
    const size_t nPhrases = phrases.size();
    const size_t nGroups = groups.size();
    const bool oneEach = nGroups == nPhrases;
    std::vector<Span> spans;
    uint64_t bytes = 0;
    for (const Phrase& p : phrases) {
        spans.push_back(spanOf(p));
        bytes += spans.back().bytes;
    }
    // An entry takes about three bytes.
    const size_t threads = std::min(threadsFor(size_t(bytes / 3)), n);

    // The caller's arrays, shared by the ranges (a thread_local named in
    // the lambda would be each worker's own). Only an AND of single
    // phrases uses them; ORs of many alternatives would need too many.
    // Phrases that are each one base term are read in document order
    // already, and walked alongside each other instead: fresh arrays of a
    // value per item cost a page fault every thousand items.
    const bool inOrder = std::all_of(spans.begin(), spans.end(),
                                     [](const Span& s) { return s.last == s.first + 1 && s.overlay.empty(); });
    const bool dense = oneEach && !inOrder;
    thread_local std::vector<ZeroedCounts> mine;
    std::vector<ZeroedCounts>& freqs = mine;
    if (dense) {
        if (freqs.size() < nPhrases)
            freqs.resize(nPhrases);
        for (size_t i = 0; i < nPhrases; ++i)
            freqs[i].ensure(n);
    }

    using Hit = ScoredHit;
    const bool byName = order == Order::nameAscending || order == Order::nameDescending;
    const HitOrder before(*this, order);
    struct alignas(64) Slot { // a cache line each: every hit bumps a count
        std::vector<std::vector<uint32_t>> touched;
        std::vector<Postings> lists; // per phrase, when groups have alternatives
        int64_t streamedHits = 0;
        std::vector<Hit> best; // a heap, the worst kept on top
        int64_t count = 0;
    };
    // One word held by one term of the base: its postings are read twice
    // (counted, then ranked) instead of going through the dense arrays.
    const bool streamed = nPhrases == 1 && spans[0].last == spans[0].first + 1 && spans[0].overlay.empty();
    std::vector<Slot> parts(threads);
    const RankTerm rank(rankTerm);

    // First every range counts its hits, since idf needs the hits of all.
    inRanges(n, threads, [&](size_t slot, size_t lo, size_t hi) {
        Slot& me = parts[slot];
        if (streamed) {
            postingsIn(spans[0].first, uint32_t(lo), uint32_t(hi), [&](uint32_t, uint32_t) { ++me.streamedHits; });
        } else if (dense) {
            me.touched.resize(nPhrases);
            for (size_t i = 0; i < nPhrases; ++i)
                accumulate(spans[i], uint32_t(lo), uint32_t(hi), freqs[i], me.touched[i]);
        } else {
            me.lists.resize(nPhrases);
            for (size_t i = 0; i < nPhrases; ++i) {
                Postings& list = me.lists[i];
                const Span& s = spans[i];
                auto add = [&](uint32_t doc, uint32_t w) { list.emplace_back(doc, w); };
                for (size_t t = s.first; t < s.last; ++t)
                    postingsIn(t, uint32_t(lo), uint32_t(hi), add);
                for (const auto& [doc, w] : s.overlay)
                    if (doc >= lo && doc < hi)
                        add(doc, w);
                // One base term alone is in document order already.
                if (s.last != s.first + 1 || !s.overlay.empty())
                    mergeSame(list);
            }
        }
    });

    // bm25's idf from the hits of every range.
    const double avgdl = double(totalTokens_) / double(totalRows_);
    std::vector<double> idf(nPhrases);
    size_t driver = 0; // the group with the fewest hits
    {
        std::vector<int64_t> nHits(nPhrases, 0), groupHits(nGroups, 0);
        for (size_t i = 0; i < nPhrases; ++i) {
            for (const Slot& s : parts)
                nHits[i] += streamed ? s.streamedHits
                    : dense          ? int64_t(s.touched[i].size())
                                     : int64_t(s.lists[i].size());
            idf[i] = idfOf(totalRows_, nHits[i]);
        }
        for (size_t g = 0; g < nGroups; ++g) {
            for (size_t i = groupAt[g]; i < groupAt[g + 1]; ++i)
                groupHits[g] += nHits[i];
            if (groupHits[g] < groupHits[driver])
                driver = g;
        }
    }

    inRanges(n, threads, [&](size_t slot, size_t lo, size_t hi) {
        Slot& me = parts[slot];
        // freqOf(i): the weighted frequency of phrase i in the document.
        auto visit = [&](uint32_t doc, auto&& freqOf) {
            const uint8_t f = flags_[doc];
            if (!(f & hasItem) || (skipRemoved && (f & removed)) || !bound.passes(doc))
                return;
            for (size_t g = 0; g < nGroups; ++g) {
                bool any = false;
                for (size_t i = groupAt[g]; i < groupAt[g + 1] && !any; ++i)
                    any = freqOf(i) != 0;
                if (!any)
                    return;
            }
            ++me.count;
            if (most == 0)
                return;
            double value = 0;
            if (!byName) {
                const double bm25 = bm25Of(idf, double(lengthOf(doc)), avgdl, freqOf);
                const std::optional<double> v =
                    relevanceOf(doc, bm25, order == Order::relevanceWithTerm ? &rank : nullptr,
                                me.best.size() == most ? &me.best.front().score : nullptr);
                if (!v)
                    return;
                value = *v;
            }
            const Hit h{value, doc};
            keepBest(me.best, h, most, before);
        };
        if (streamed) {
            postingsIn(spans[0].first, uint32_t(lo), uint32_t(hi),
                       [&](uint32_t doc, uint32_t w) { visit(doc, [w](size_t) { return w; }); });
            return;
        }
        if (dense) {
            for (uint32_t doc : me.touched[driver])
                visit(doc, [&](size_t i) { return freqs[i][doc]; });
            // Each range reads and clears only its own documents.
            for (size_t i = 0; i < nPhrases; ++i)
                for (uint32_t doc : me.touched[i])
                    freqs[i][doc] = 0;
            return;
        }
        // The driving group's documents in order, each once; every list is
        // walked alongside, its cursor only ever moving on.
        std::vector<uint32_t> candidates;
        for (size_t i = groupAt[driver]; i < groupAt[driver + 1]; ++i)
            for (const auto& [doc, w] : me.lists[i])
                candidates.push_back(doc);
        if (groupAt[driver + 1] - groupAt[driver] > 1) {
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        }
        std::vector<size_t> cursor(nPhrases, 0);
        std::vector<uint32_t> freq(nPhrases, 0);
        for (uint32_t doc : candidates) {
            for (size_t i = 0; i < nPhrases; ++i) {
                const Postings& list = me.lists[i];
                size_t& c = cursor[i];
                while (c < list.size() && list[c].first < doc)
                    ++c;
                freq[i] = c < list.size() && list[c].first == doc ? list[c].second : 0;
            }
            visit(doc, [&](size_t i) { return freq[i]; });
        }
        me.lists.clear();
    });

    std::vector<Hit> all;
    int64_t count = 0;
    for (const Slot& s : parts) {
        all.insert(all.end(), s.best.begin(), s.best.end());
        count += s.count;
    }
    return bestHits(all, count, most, before, ids_);
}

} // namespace qm
