#pragma once
// What the index's files share inside: the heap of best hits, varints,
// the byte search over names, bm25's pieces, the cutting of work into
// ranges, the order of scored hits, the filter bound to the index's
// tables, and the walk over a term's postings. For AcceleratorIndex*.cpp
// alone.
#include "AcceleratorIndex.h"

#include "SearchWorkers.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <cmath>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace qm {

namespace accel {

// Keeps the `most` values that come first by `before` among those offered,
// as a heap whose front is the last of them.
template <class T, class Before>
void keepBest(std::vector<T>& heap, const T& value, size_t most, Before before)
{
    if (heap.size() < most) {
        heap.push_back(value);
        std::push_heap(heap.begin(), heap.end(), before);
    } else if (before(value, heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), before);
        heap.back() = value;
        std::push_heap(heap.begin(), heap.end(), before);
    }
}

// The hits the ranges kept (each range's best, with `count` hits in all),
// as the answer: the `most` first by `before`, in order, as ids.
template <class Hit, class Before>
AcceleratorIndex::Hits bestHits(std::vector<Hit>& all, int64_t count, size_t most, Before before,
                                const IndexArray<uint32_t>& ids)
{
    AcceleratorIndex::Hits out;
    out.count = std::min<int64_t>(count, AcceleratorIndex::countCap);
    if (all.size() > most) {
        std::nth_element(all.begin(), all.begin() + ptrdiff_t(most), all.end(), before);
        all.resize(most);
    }
    std::sort(all.begin(), all.end(), before);
    out.ids.reserve(all.size());
    for (const Hit& h : all)
        out.ids.push_back(int64_t(ids[h.doc]));
    return out;
}

// FTS5 cuts longer tokens to this many bytes before indexing them.
constexpr size_t kMaxTokenBytes = 32768;

template <class Bytes>
inline void putVarint(Bytes& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

inline uint64_t getVarint(const char*& p)
{
    uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const uint8_t b = uint8_t(*p++);
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

inline uint32_t slashes(const QString& path)
{
    return uint32_t(path.count(QLatin1Char('/')));
}

// What the compiled pattern filter folds: names with a character outside
// printable ASCII go through cat_fold, others are compared as stored.
inline bool needsFold(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return true;
    return false;
}

inline const char* findBytesNarrow(const char* hay, size_t n, std::string_view needle);

#ifdef __x86_64__
// As findBytesNarrow, thirty-two positions at a time, on processors that
// have the wider registers; the tail goes to the narrow one.
__attribute__((target("avx2"))) inline const char* findBytesWide(const char* hay, size_t n, std::string_view needle)
{
    // The second byte is tested too: with two letters alone, common
    // pairs (a vowel, another three on) pass often enough that the
    // comparisons of the rest cost more than the scan.
    const size_t k = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i second = _mm256_set1_epi8(needle[1]);
    const __m256i last = _mm256_set1_epi8(needle[k - 1]);
    size_t i = 0;
    for (; i + k - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + k - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second)), _mm256_cmpeq_epi8(c, last))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            const char* at = hay + i + bit;
            size_t j = 2;
            while (j + 1 < k && at[j] == needle[j])
                ++j;
            if (j + 1 >= k)
                return at;
            mask &= mask - 1;
        }
    }
    const char* rest = findBytesNarrow(hay + i, n - i, needle);
    return rest;
}

inline const bool kHasWide = __builtin_cpu_supports("avx2");
#endif

// The first position of `needle` in [hay, hay + n), or null.
inline const char* findBytes(const char* hay, size_t n, std::string_view needle)
{
#ifdef __x86_64__
    if (kHasWide && needle.size() >= 2 && n >= needle.size())
        return findBytesWide(hay, n, needle);
#endif
    return findBytesNarrow(hay, n, needle);
}

// The first position of `needle` in [hay, hay + n), or null. Candidates
// are where the needle's first and last bytes both match, sixteen
// positions at a time; a memmem per hit would cost more on common needles.
inline const char* findBytesNarrow(const char* hay, size_t n, std::string_view needle)
{
    const size_t k = needle.size();
    if (n < k)
        return nullptr;
#ifdef __SSE2__
    if (k >= 2) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[k - 1]);
        size_t i = 0;
        for (; i + k - 1 + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + k - 1));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                if (std::memcmp(hay + i + bit + 1, needle.data() + 1, k - 2) == 0)
                    return hay + i + bit;
                mask &= mask - 1;
            }
        }
        return static_cast<const char*>(memmem(hay + i, n - i, needle.data(), k));
    }
#endif
    return static_cast<const char*>(memmem(hay, n, needle.data(), k));
}

// A byte standing for a name's first three bytes (all of a shorter one):
// names whose bytes differ here cannot start with a term of three or more.
inline uint8_t headSignature(std::string_view name)
{
    const size_t n = std::min<size_t>(3, name.size());
    uint32_t h = 2166136261u;
    for (size_t k = 0; k < n; ++k)
        h = (h ^ uint8_t(name[k])) * 16777619u;
    h ^= uint32_t(n);
    return uint8_t(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}

// bm25 of fts5_aux.c, in its order of operations, so the doubles come out
// equal: the idf of a phrase that `hits` of `rows` full-text rows hold...
inline double idfOf(int64_t rows, int64_t hits)
{
    double v = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (v <= 0.0)
        v = 1e-6;
    return v;
}

// ...and the score of a row of `length` tokens, freqOf(i) its weighted
// frequency of phrase i.
template <class F>
double bm25Of(const std::vector<double>& idf, double length, double avgdl, F&& freqOf)
{
    const double k1 = 1.2;
    const double b = 0.75;
    double score = 0.0;
    for (size_t i = 0; i < idf.size(); ++i) {
        const double freq = double(freqOf(i));
        score += idf[i] * ((freq * (k1 + 1.0)) / (freq + k1 * (1 - b + b * length / avgdl)));
    }
    return -1.0 * score;
}

// Postings runs get a skip point every this many entries.
constexpr uint32_t kSkipEvery = 128;

inline size_t threadsFor(size_t work)
{
    if (work < AcceleratorIndex::threadingFloor.load(std::memory_order_relaxed))
        return 1;
    return std::min<size_t>(SearchWorkers::most, std::max(1u, std::thread::hardware_concurrency()));
}

// Runs body(slot, lo, hi) over [0, n) cut into `threads` ranges, the first
// on the calling thread. The ranges may run one after another.
template <class F>
void inRanges(size_t n, size_t threads, F&& body)
{
    const size_t step = (n + threads - 1) / std::max<size_t>(1, threads);
    SearchWorkers::shared().run(threads, [&](size_t t) {
        const size_t lo = std::min(n, t * step), hi = std::min(n, lo + step);
        body(t, lo, hi);
    });
}

} // namespace accel

using namespace accel;

// The order of scored hits a query asks for, first to last: by name, or
// by score, the lowest first as the statements order them, then by id.
class AcceleratorIndex::HitOrder {
public:
    HitOrder(const AcceleratorIndex& index, Order order)
        : index_(index), byName_(order == Order::nameAscending || order == Order::nameDescending),
          descending_(order == Order::nameDescending)
    {
    }
    bool operator()(const ScoredHit& x, const ScoredHit& y) const
    {
        if (byName_)
            return index_.nameBefore(x.doc, y.doc, descending_);
        if (x.score != y.score)
            return x.score < y.score;
        return x.doc < y.doc;
    }

private:
    const AcceleratorIndex& index_;
    bool byName_, descending_;
};

class AcceleratorIndex::BoundFilter {
public:
    BoundFilter(const AcceleratorIndex& x, const ItemFilter* filter) : x_(x), filter_(filter)
    {
        if (!filter_)
            return;
        for (const ItemFilter::Set& s : filter_->sets) {
            const int table = int(s.column);
            // Per code: whether an item holding it passes.
            std::vector<uint8_t> pass(x.codeText_[table].size(), s.negated ? 1 : 0);
            for (const std::string& v : s.values)
                if (const auto it = x.codes_[table].find(v); it != x.codes_[table].end())
                    pass[it->second] = s.negated ? 0 : 1;
            sets_.push_back({table, std::move(pass)});
        }
        for (const ItemFilter::WordsOrDevices& w : filter_->wordsOrDevices) {
            std::vector<uint8_t> pass = x.holdersOrOnDevices(w.groups, w.devices);
            if (words_.empty())
                words_ = std::move(pass);
            else
                for (size_t doc = 0; doc < words_.size(); ++doc)
                    words_[doc] &= pass[doc];
        }
    }

    bool passes(uint32_t doc) const
    {
        if (!filter_)
            return true;
        if (filter_->never)
            return false;
        const uint8_t f = x_.flags_[doc];
        if ((filter_->filesOnly && (f & folder)) || (filter_->liveOnly && (f & removed))
            || (filter_->withCopy && !(f & copied)) || (filter_->withoutCopy && (f & copied)))
            return false;
        for (const ItemFilter::Range& r : filter_->ranges) {
            // A missing date is NaN, which meets no comparison, as NULL does.
            const double v = r.column == ItemFilter::Number::size ? double(x_.sizeOf(doc)) : x_.modifiedOf(doc);
            bool ok = false;
            switch (r.op) {
            case ItemFilter::Op::less: ok = v < r.value; break;
            case ItemFilter::Op::lessEqual: ok = v <= r.value; break;
            case ItemFilter::Op::greater: ok = v > r.value; break;
            case ItemFilter::Op::greaterEqual: ok = v >= r.value; break;
            }
            if (!ok)
                return false;
        }
        for (const auto& [table, pass] : sets_)
            if (!pass[x_.code_[table][doc]])
                return false;
        return words_.empty() || words_[doc];
    }

private:
    const AcceleratorIndex& x_;
    const ItemFilter* filter_;
    std::vector<std::pair<int, std::vector<uint8_t>>> sets_;
    // Per item: whether it meets every word-or-devices condition (empty
    // when there is none).
    std::vector<uint8_t> words_;
};

// Calls f(doc, weighted frequency) for the current base postings of term t
// in [lo, hi), starting from the last skip point before the range.
template <class F>
void AcceleratorIndex::postingsIn(size_t t, uint32_t lo, uint32_t hi, F&& f) const
{
    const char* at = postings_.data() + postAt_[t];
    const char* end = postings_.data() + postAt_[t + 1];
    uint32_t doc = 0;
    if (lo > 0) {
        if (const auto s = skips_.find(uint32_t(t)); s != skips_.end()) {
            const auto& skips = s->second;
            const auto k =
                std::partition_point(skips.begin(), skips.end(), [lo](const auto& p) { return p.second < lo; });
            if (k != skips.begin()) {
                at += std::prev(k)->first;
                doc = std::prev(k)->second;
            }
        }
    }
    while (at < end) {
        doc += uint32_t(getVarint(at));
        const uint32_t w = uint32_t(getVarint(at));
        if (doc >= hi)
            break;
        if (doc >= lo && !(flags_[doc] & stale))
            f(doc, w);
    }
}

} // namespace qm
