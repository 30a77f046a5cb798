#include "AcceleratorIndex.h"

#include "FullTextTokenizer.h"
#include "SearchWorkers.h"
#include "TextFold.h"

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

std::atomic<size_t> AcceleratorIndex::threadingFloor{200'000};

namespace {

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

void putVarint(std::string& out, uint64_t v)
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

uint32_t slashes(const QString& path)
{
    return uint32_t(path.count(QLatin1Char('/')));
}

// What the compiled pattern filter folds: names with a character outside
// printable ASCII go through cat_fold, others are compared as stored.
bool needsFold(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return true;
    return false;
}

const char* findBytesNarrow(const char* hay, size_t n, std::string_view needle);

#ifdef __x86_64__
// As findBytesNarrow, thirty-two positions at a time, on processors that
// have the wider registers; the tail goes to the narrow one.
__attribute__((target("avx2"))) const char* findBytesWide(const char* hay, size_t n, std::string_view needle)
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

const bool kHasWide = __builtin_cpu_supports("avx2");
#endif

// The first position of `needle` in [hay, hay + n), or null.
const char* findBytes(const char* hay, size_t n, std::string_view needle)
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
const char* findBytesNarrow(const char* hay, size_t n, std::string_view needle)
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
uint8_t headSignature(std::string_view name)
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
double idfOf(int64_t rows, int64_t hits)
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

size_t threadsFor(size_t work)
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

} // namespace

std::string AcceleratorIndex::lowerASCII(const QString& text)
{
    std::string out = text.toStdString();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return out;
}

void AcceleratorIndex::tokenize(const FullTextTokenizer& tokenizer, const QByteArray (&columns)[6], Document& doc)
{
    std::vector<std::pair<std::string, uint32_t>> all;
    uint32_t length = 0;
    for (int c = 0; c < 6; ++c) {
        const uint32_t w = uint32_t(columnWeights[c]);
        tokenizer.tokenize(columns[c], [&](std::string_view token) {
            ++length;
            all.emplace_back(std::string(token.substr(0, std::min(token.size(), kMaxTokenBytes))), w);
        });
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    doc.terms.clear();
    for (auto& [term, w] : all) {
        if (!doc.terms.empty() && doc.terms.back().first == term)
            doc.terms.back().second += w;
        else
            doc.terms.emplace_back(std::move(term), w);
    }
    doc.length = length;
}

// ---- Building ----

AcceleratorIndex::Builder::Builder() : index_(new AcceleratorIndex) {}
AcceleratorIndex::Builder::~Builder() = default;

void AcceleratorIndex::Builder::add(const Document& doc)
{
    AcceleratorIndex& x = *index_;
    const uint32_t ord = uint32_t(x.ids_.size());
    x.ids_.push_back(uint32_t(doc.id));
    x.length_.push_back(0);
    x.depth_.push_back(0);
    x.flags_.push_back(0);
    x.rank_.push_back(noRank);
    x.nameHead_.push_back(0);
    x.pushColumns();
    x.setDocument(ord, doc, true);
    if (doc.hasItem) {
        if (!doc.copy.known)
            copiesKnown_ = false;
        else if (copiesKnown_)
            addCopyEntries(doc, ord);
    }
    if (!doc.hasText)
        return;
    // Documents arrive in id order, so each term's run grows by appending
    // the distance from its previous document.
    for (const auto& [bytes, w] : doc.terms) {
        auto [it, fresh] = termIds_.try_emplace(bytes, uint32_t(terms_.size()));
        if (fresh)
            terms_.emplace_back();
        Term& t = terms_[it->second];
        if (t.postings % kSkipEvery == 0 && t.postings > 0)
            t.skips.emplace_back(uint32_t(t.bytes.size()), t.lastDoc);
        ++t.postings;
        putVarint(t.bytes, ord - t.lastDoc);
        putVarint(t.bytes, w);
        t.lastDoc = ord;
    }
}

// The copy condition, for one item: with a fingerprint, a file (not a
// folder, not in an archive, not empty) has a copy when a row of another
// device that is not removed has the same fingerprint, whatever that row
// is otherwise; without one, when such a row that is itself a file in the
// same sense (not a folder, not in an archive, not empty) has the same size
// and the same name, byte for byte. So each item goes under its
// fingerprint, and a file under its size and name, as a provider (a row
// that counts as the copy of another) and as a candidate (a row that may
// have one), as the case may be; a key's byte before it keeps the two
// kinds of key apart.
void AcceleratorIndex::Builder::addCopyEntries(const Document& doc, uint32_t ord)
{
    const uint32_t device = index_->code_[2][ord];
    const bool file = !doc.isDir && !doc.copy.inArchive && doc.size > 0;
    if (doc.copy.hash) {
        const uint8_t roles = uint8_t((doc.deleted ? 0 : kProvider) | (file ? kCandidate : 0));
        if (roles) {
            std::string key(1, 'h');
            key += *doc.copy.hash;
            addCopyEntry(key, ord, device, roles);
        }
    }
    if (file) {
        const uint8_t roles = uint8_t((doc.deleted ? 0 : kProvider) | (doc.copy.hash ? 0 : kCandidate));
        if (roles) {
            std::string key(1, 'n');
            const uint64_t size = uint64_t(doc.size);
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key += doc.copy.name;
            addCopyEntry(key, ord, device, roles);
        }
    }
}

void AcceleratorIndex::Builder::addCopyEntry(std::string_view key, uint32_t doc, uint32_t device, uint8_t roles)
{
    copyEntries_.push_back({std::hash<std::string_view>()(key), uint64_t(copyKeys_.size()), uint32_t(key.size()), doc,
                            device, roles});
    copyKeys_ += key;
}

// Entries of one key side by side: a candidate has a copy when a provider
// of its key is on another device, that is when the key's providers are on
// two devices or more, or on one that is not the candidate's.
void AcceleratorIndex::Builder::markCopies()
{
    AcceleratorIndex& x = *index_;
    x.copiesKnown_ = copiesKnown_;
    if (copiesKnown_) {
        auto keyOf = [&](const CopyEntry& e) { return std::string_view(copyKeys_).substr(e.keyAt, e.keySize); };
        std::sort(copyEntries_.begin(), copyEntries_.end(), [&](const CopyEntry& a, const CopyEntry& b) {
            if (a.hash != b.hash)
                return a.hash < b.hash;
            return keyOf(a) < keyOf(b);
        });
        for (size_t first = 0; first < copyEntries_.size();) {
            size_t last = first + 1;
            while (last < copyEntries_.size() && copyEntries_[last].hash == copyEntries_[first].hash
                   && keyOf(copyEntries_[last]) == keyOf(copyEntries_[first]))
                ++last;
            constexpr uint32_t none = UINT32_MAX;
            uint32_t device = none;
            bool twoDevices = false;
            for (size_t k = first; k < last && !twoDevices; ++k) {
                const CopyEntry& e = copyEntries_[k];
                if (!(e.roles & kProvider))
                    continue;
                if (device == none)
                    device = e.device;
                else if (e.device != device)
                    twoDevices = true;
            }
            if (device != none)
                for (size_t k = first; k < last; ++k) {
                    const CopyEntry& e = copyEntries_[k];
                    if ((e.roles & kCandidate) && (twoDevices || e.device != device))
                        x.flags_[e.doc] |= copied;
                }
            first = last;
        }
    }
    std::vector<CopyEntry>().swap(copyEntries_);
    std::string().swap(copyKeys_);
}

std::unique_ptr<AcceleratorIndex> AcceleratorIndex::Builder::finish()
{
    AcceleratorIndex& x = *index_;
    markCopies();
    std::vector<std::pair<std::string_view, uint32_t>> order;
    order.reserve(termIds_.size());
    size_t termBytes = 0, postingBytes = 0;
    for (const auto& [term, id] : termIds_) {
        order.emplace_back(term, id);
        termBytes += term.size();
        postingBytes += terms_[id].bytes.size();
    }
    std::sort(order.begin(), order.end());
    x.termBytes_.reserve(termBytes);
    x.postings_.reserve(postingBytes);
    x.termAt_.reserve(order.size() + 1);
    x.postAt_.reserve(order.size() + 1);
    for (const auto& [term, id] : order) {
        if (std::any_of(term.begin(), term.end(), [](char c) { return uint8_t(c) >= 0x80; }))
            x.wideTerms_.push_back(uint32_t(x.termAt_.size()));
        x.termAt_.push_back(uint32_t(x.termBytes_.size()));
        x.postAt_.push_back(x.postings_.size());
        x.termBytes_ += term;
        x.postings_ += terms_[id].bytes;
        std::string().swap(terms_[id].bytes);
        if (!terms_[id].skips.empty())
            x.skips_.emplace(uint32_t(x.termAt_.size() - 1), std::move(terms_[id].skips));
    }
    x.termAt_.push_back(uint32_t(x.termBytes_.size()));
    x.postAt_.push_back(x.postings_.size());
    x.wideTerms_.shrink_to_fit();
    termIds_.clear();
    terms_.clear();
    x.ids_.shrink_to_fit();
    x.length_.shrink_to_fit();
    x.depth_.shrink_to_fit();
    x.flags_.shrink_to_fit();
    x.nameHead_.shrink_to_fit();
    x.size_.shrink_to_fit();
    x.modified_.shrink_to_fit();
    for (IndexArray<uint32_t>& codes : x.code_)
        codes.shrink_to_fit();
    x.nameAnchor_.shrink_to_fit();
    x.names_.shrink_to_fit();
    x.computeRanks();
    return std::move(index_);
}

// ---- Documents ----

std::optional<uint32_t> AcceleratorIndex::ordinalOf(int64_t id) const
{
    if (id < 0 || id > int64_t(UINT32_MAX))
        return std::nullopt;
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), uint32_t(id));
    if (it == ids_.end() || *it != uint32_t(id))
        return std::nullopt;
    return uint32_t(it - ids_.begin());
}

void AcceleratorIndex::setDocument(uint32_t doc, const Document& d, bool newSlot)
{
    // The totals bm25 reads are sums over the full-text rows, as the index
    // keeps them.
    if (flags_[doc] & hasText) {
        --totalRows_;
        totalTokens_ -= lengthOf(doc);
    }
    if (d.hasText) {
        ++totalRows_;
        totalTokens_ += d.length;
    }
    uint8_t f = flags_[doc] & (stale | renamed);
    if (d.hasItem)
        f |= hasItem;
    if (d.deleted)
        f |= removed;
    if (d.hasText)
        f |= hasText;
    if (d.isDir)
        f |= folder;
    size_[doc] = d.size;
    modified_[doc] = d.modified ? *d.modified : std::nan("");
    code_[0][doc] = codeFor(0, d.kind);
    code_[1][doc] = codeFor(1, d.ext);
    code_[2][doc] = codeFor(2, d.device);
    const uint32_t depth = slashes(d.path);
    if (d.length > 0xFFFF || depth > 0xFF)
        wide_[doc] = {d.length, depth};
    else
        wide_.erase(doc);
    length_[doc] = uint16_t(std::min<uint32_t>(d.length, 0xFFFF));
    depth_[doc] = uint8_t(std::min<uint32_t>(depth, 0xFF));
    // A new item's entry is appended to the buffer; a replaced name goes
    // to the side buffer and its old entry stays (unread) until a rebuild.
    rank_[doc] = noRank;
    const std::string name = d.hasItem ? lowerASCII(d.name) : std::string();
    const bool withFold = d.hasItem && needsFold(d.name);
    nameHead_[doc] = headSignature(name);
    std::string entry;
    putVarint(entry, (uint64_t(name.size()) << 1) | (withFold ? 1 : 0));
    entry += name;
    if (withFold) {
        const std::string fold = lowerASCII(TextFold::fold(d.name));
        putVarint(entry, fold.size());
        entry += fold;
        f |= folded;
    }
    if (newSlot) {
        if (doc % kAnchorEvery == 0)
            nameAnchor_.push_back(uint32_t(names_.size()));
        names_ += entry;
    } else {
        movedName_[doc] = uint32_t(movedNames_.size());
        f |= renamed;
        movedNames_ += entry;
    }
    flags_[doc] = f;
}

bool AcceleratorIndex::put(const Document& d)
{
    // Another item's copy may have come or gone with this one.
    copiesKnown_ = false;
    std::optional<uint32_t> ord = ordinalOf(d.id);
    bool newSlot = false;
    if (!ord) {
        if (!d.hasItem && !d.hasText)
            return true; // gone, and never known
        if (d.id > int64_t(UINT32_MAX) || (!ids_.empty() && uint32_t(d.id) < ids_.back()))
            return false;
        ord = uint32_t(ids_.size());
        ids_.push_back(uint32_t(d.id));
        length_.push_back(0);
        depth_.push_back(0);
        flags_.push_back(0);
        rank_.push_back(noRank);
        nameHead_.push_back(0);
        pushColumns();
        newSlot = true;
    }
    const uint32_t doc = *ord;
    removeOverlay(doc);
    flags_[doc] |= stale;
    setDocument(doc, d, newSlot);
    if (d.hasText) {
        std::vector<std::string>& mine = overlayDocs_[doc];
        for (const auto& [term, w] : d.terms) {
            overlay_[term].emplace_back(doc, w);
            mine.push_back(term);
        }
    }
    return true;
}

void AcceleratorIndex::removeOverlay(uint32_t doc)
{
    const auto it = overlayDocs_.find(doc);
    if (it == overlayDocs_.end())
        return;
    for (const std::string& term : it->second) {
        const auto o = overlay_.find(term);
        if (o == overlay_.end())
            continue;
        auto& list = o->second;
        list.erase(std::remove_if(list.begin(), list.end(), [doc](const auto& e) { return e.first == doc; }),
                   list.end());
        if (list.empty())
            overlay_.erase(o);
    }
    overlayDocs_.erase(it);
}

void AcceleratorIndex::setDeleted(int64_t id, bool deleted)
{
    const std::optional<uint32_t> ord = ordinalOf(id);
    if (!ord) {
        copiesKnown_ = false;
        return;
    }
    // A folder seen again reports every row below it; only a flag that
    // really turns changes who has a copy.
    if (bool(flags_[*ord] & removed) == deleted)
        return;
    copiesKnown_ = false;
    if (deleted)
        flags_[*ord] |= removed;
    else
        flags_[*ord] &= uint8_t(~removed);
}

void AcceleratorIndex::pushColumns()
{
    size_.push_back(0);
    modified_.push_back(std::nan(""));
    for (IndexArray<uint32_t>& codes : code_)
        codes.push_back(0);
}

uint32_t AcceleratorIndex::codeFor(int table, const std::string& text)
{
    const auto it = codes_[table].find(text);
    if (it != codes_[table].end())
        return it->second;
    // Never more texts than items, whose ordinals fit the same width.
    const uint32_t code = uint32_t(codeText_[table].size());
    codeText_[table].push_back(text);
    codes_[table].emplace(text, code);
    return code;
}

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
            const double v = r.column == ItemFilter::Number::size ? double(x_.size_[doc]) : x_.modified_[doc];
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
        return true;
    }

private:
    const AcceleratorIndex& x_;
    const ItemFilter* filter_;
    std::vector<std::pair<int, std::vector<uint8_t>>> sets_;
};

bool AcceleratorIndex::unanswerable(const ItemFilter* filter) const
{
    return filter && (filter->withCopy || filter->withoutCopy) && !copiesKnown_;
}

AcceleratorIndex::Hits AcceleratorIndex::unanswered()
{
    Hits out;
    out.unanswered = true;
    return out;
}

size_t AcceleratorIndex::memoryBytes() const
{
    size_t n = ids_.capacity() * 4 + length_.capacity() * 2 + depth_.capacity() + flags_.capacity()
        + nameAnchor_.capacity() * 4 + names_.capacity() + wide_.size() * 32 + movedName_.size() * 24
        + movedNames_.capacity()
        + rank_.capacity() * 4 + nameHead_.capacity() + termBytes_.capacity() + size_.capacity() * 8
        + modified_.capacity() * 8 + (code_[0].capacity() + code_[1].capacity() + code_[2].capacity()) * 4
        + termAt_.capacity() * 4 + postAt_.capacity() * 8 + postings_.capacity() + wideTerms_.capacity() * 4;
    for (const std::vector<std::string>& texts : codeText_)
        for (const std::string& t : texts)
            n += 2 * (48 + t.capacity()); // the text and its map entry
    for (const auto& [term, skips] : skips_)
        n += 32 + skips.capacity() * 8;
    for (const auto& [term, list] : overlay_)
        n += 64 + term.capacity() + list.capacity() * 8;
    for (const auto& [doc, terms] : overlayDocs_) {
        n += 48 + terms.capacity() * 32;
        for (const std::string& t : terms)
            n += t.capacity() > 15 ? t.capacity() : 0;
    }
    return n;
}

std::string_view AcceleratorIndex::termAt(size_t t) const
{
    return std::string_view(termBytes_).substr(termAt_[t], termAt_[t + 1] - termAt_[t]);
}

size_t AcceleratorIndex::entryAt(uint32_t doc) const
{
    const char* p = names_.data() + nameAnchor_[doc / kAnchorEvery];
    for (uint32_t k = doc - doc % kAnchorEvery; k < doc; ++k)
        p = readEntry(p).end;
    return size_t(p - names_.data());
}

AcceleratorIndex::Entry AcceleratorIndex::readEntry(const char* p)
{
    Entry e;
    const uint64_t head = getVarint(p);
    e.plain = std::string_view(p, size_t(head >> 1));
    p += head >> 1;
    if (head & 1) {
        const size_t n = size_t(getVarint(p));
        e.fold = std::string_view(p, n);
        p += n;
    } else {
        e.fold = e.plain;
    }
    e.end = p;
    return e;
}

std::string_view AcceleratorIndex::nameOf(uint32_t doc, bool foldedForm) const
{
    const char* p = (flags_[doc] & renamed) ? movedNames_.data() + movedName_.find(doc)->second
                                            : names_.data() + entryAt(doc);
    const Entry e = readEntry(p);
    return foldedForm ? e.fold : e.plain;
}

uint32_t AcceleratorIndex::lengthOf(uint32_t doc) const
{
    if (length_[doc] == 0xFFFF || depth_[doc] == 0xFF)
        if (const auto it = wide_.find(doc); it != wide_.end())
            return it->second.first;
    return length_[doc];
}

uint32_t AcceleratorIndex::depthOf(uint32_t doc) const
{
    if (length_[doc] == 0xFFFF || depth_[doc] == 0xFF)
        if (const auto it = wide_.find(doc); it != wide_.end())
            return it->second.second;
    return depth_[doc];
}

// ---- Name order ----

void AcceleratorIndex::computeRanks()
{
    const size_t n = ids_.size();
    std::vector<std::string_view> name(n);
    std::vector<uint32_t> order(n);
    for (size_t d = 0; d < n; ++d) {
        name[d] = nameOf(uint32_t(d), false);
        order[d] = uint32_t(d);
    }
    auto less = [&](uint32_t x, uint32_t y) {
        const int c = name[x].compare(name[y]);
        return c != 0 ? c < 0 : x < y;
    };
    // Sorted in ranges on a few threads, then merged pairwise.
    const size_t threads = threadsFor(n);
    const size_t step = (n + threads - 1) / std::max<size_t>(1, threads);
    inRanges(n, threads, [&](size_t, size_t lo, size_t hi) { std::sort(order.begin() + lo, order.begin() + hi, less); });
    for (size_t width = step; width < n; width *= 2) {
        std::vector<std::thread> pool;
        for (size_t lo = 0; lo + width < n; lo += 2 * width) {
            const size_t mid = lo + width, hi = std::min(n, lo + 2 * width);
            pool.emplace_back([&, lo, mid, hi] {
                std::inplace_merge(order.begin() + lo, order.begin() + mid, order.begin() + hi, less);
            });
        }
        for (std::thread& th : pool)
            th.join();
    }
    rank_.assign(n, noRank);
    uint32_t group = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && name[order[k]] != name[order[k - 1]])
            ++group;
        rank_[order[k]] = group;
    }
}

bool AcceleratorIndex::nameBefore(uint32_t x, uint32_t y, bool descending) const
{
    const uint32_t rx = rank_[x], ry = rank_[y];
    int c;
    if (rx != noRank && ry != noRank)
        c = rx < ry ? -1 : rx > ry ? 1 : 0;
    else
        c = nameOf(x, false).compare(nameOf(y, false));
    if (c != 0)
        return descending ? c > 0 : c < 0;
    return x < y;
}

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

// The weighted frequency of one phrase in every document of [lo, hi) that
// holds it, dense by ordinal, with the list of documents touched.
void AcceleratorIndex::accumulate(const Span& span, uint32_t lo, uint32_t hi, std::vector<uint32_t>& freq,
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
    thread_local std::vector<std::vector<uint32_t>> mine;
    std::vector<std::vector<uint32_t>>& freqs = mine;
    if (oneEach) {
        if (freqs.size() < nPhrases)
            freqs.resize(nPhrases);
        for (size_t i = 0; i < nPhrases; ++i)
            freqs[i].resize(n);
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
        } else if (oneEach) {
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
                    : oneEach        ? int64_t(s.touched[i].size())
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
        if (oneEach) {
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

// ---- Vocabulary ----

namespace {

size_t codePoints(std::string_view t)
{
    size_t n = 0;
    for (const char c : t)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

void AcceleratorIndex::vocabulary(size_t low, size_t high, const std::function<bool(std::string_view)>& wanted,
                                  const std::function<void(std::string_view, int64_t)>& found) const
{
    offerTerms(nullptr, low, high, wanted, found);
}

void AcceleratorIndex::offerTerms(const std::vector<uint32_t>* baseTerms, size_t low, size_t high,
                                  const std::function<bool(std::string_view)>& wanted,
                                  const std::function<void(std::string_view, int64_t)>& found) const
{
    const size_t nTerms = baseTerms ? baseTerms->size() : (termAt_.empty() ? 0 : termAt_.size() - 1);
    auto baseAt = [&](size_t k) { return baseTerms ? size_t((*baseTerms)[k]) : k; };
    size_t k = 0;
    auto o = overlay_.begin();
    // Base and overlay terms merged in byte order, each term once.
    while (k < nTerms || o != overlay_.end()) {
        const bool fromBase = k < nTerms && (o == overlay_.end() || termAt(baseAt(k)) <= std::string_view(o->first));
        const std::string_view term = fromBase ? termAt(baseAt(k)) : std::string_view(o->first);
        const bool alsoOverlay = fromBase && o != overlay_.end() && term == std::string_view(o->first);
        const size_t base = fromBase ? baseAt(k++) : SIZE_MAX;
        const auto over = (!fromBase || alsoOverlay) ? o++ : overlay_.end();
        const size_t length = codePoints(term);
        if (length < low || length > high || !wanted(term))
            continue;
        int64_t rows = 0;
        if (base != SIZE_MAX)
            postingsIn(base, 0, UINT32_MAX, [&](uint32_t, uint32_t) { ++rows; });
        if (over != overlay_.end())
            rows += int64_t(over->second.size());
        if (rows > 0)
            found(term, rows);
    }
}

void AcceleratorIndex::nearTerms(const std::vector<std::pair<std::string, int>>& words, size_t low, size_t high,
                                 const std::function<bool(std::string_view)>& wanted,
                                 const std::function<void(std::string_view, int64_t)>& found) const
{
    // The sorted base terms are walked as the tree of their prefixes, one
    // row of the edit distance's table per byte of a prefix for each word
    // (the word along the row), and a prefix whose rows all exceed their
    // word's reach is left with every term below it: a row's least value
    // never falls further down the table. Only ASCII terms are walked
    // (the words are ASCII, so a byte is a character of both); the few
    // others are all offered, as the overlay's terms are, to be compared
    // by character.
    struct Word {
        std::string_view text;
        int cap;
        std::vector<std::vector<int>> rows; // by prefix length
    };
    std::vector<Word> list;
    for (const auto& [text, cap] : words) {
        Word w{text, cap, std::vector<std::vector<int>>(high + 1, std::vector<int>(text.size() + 1, 0))};
        for (size_t j = 0; j <= text.size(); ++j)
            w.rows[0][j] = int(j);
        list.push_back(std::move(w));
    }
    const size_t nTerms = termAt_.empty() ? 0 : termAt_.size() - 1;
    std::vector<uint32_t> picked;
    std::string prefix;
    auto within = [&](size_t depth) {
        for (const Word& w : list)
            if (w.rows[depth][w.text.size()] <= w.cap)
                return true;
        return false;
    };
    std::function<void(size_t, size_t, size_t)> walk = [&](size_t lo, size_t hi, size_t depth) {
        // The term that is the prefix itself sorts first.
        if (lo < hi && termAt(lo).size() == depth) {
            if (depth > 0 && within(depth))
                picked.push_back(uint32_t(lo));
            ++lo;
        }
        if (depth >= high)
            return; // longer ASCII terms are out of the window
        while (lo < hi) {
            const uint8_t c = uint8_t(termAt(lo)[depth]);
            size_t a = lo, z = hi; // the first term past this byte
            while (a < z) {
                const size_t mid = a + (z - a) / 2;
                if (uint8_t(termAt(mid)[depth]) <= c)
                    a = mid + 1;
                else
                    z = mid;
            }
            const size_t next = a;
            if (c < 0x80) {
                bool alive = false;
                const size_t i = depth + 1;
                for (Word& w : list) {
                    const std::vector<int>& prev = w.rows[depth];
                    std::vector<int>& cur = w.rows[i];
                    cur[0] = int(i);
                    int least = cur[0];
                    for (size_t j = 1; j <= w.text.size(); ++j) {
                        const int cost = uint8_t(w.text[j - 1]) == c ? 0 : 1;
                        int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
                        if (i > 1 && j > 1 && uint8_t(w.text[j - 1]) == uint8_t(prefix[i - 2])
                            && uint8_t(w.text[j - 2]) == c)
                            v = std::min(v, w.rows[i - 2][j - 2] + 1);
                        cur[j] = v;
                        least = std::min(least, v);
                    }
                    alive = alive || least <= w.cap;
                }
                if (alive) {
                    prefix.push_back(char(c));
                    walk(lo, next, depth + 1);
                    prefix.pop_back();
                }
            }
            lo = next;
        }
    };
    walk(0, nTerms, 0);
    // In byte order with the other terms, as the whole vocabulary would be.
    picked.insert(picked.end(), wideTerms_.begin(), wideTerms_.end());
    std::sort(picked.begin(), picked.end());
    offerTerms(&picked, low, high, wanted, found);
}

// ---- Name queries ----

AcceleratorIndex::Hits AcceleratorIndex::names(const std::vector<std::string>& allNeedles, bool foldedForm,
                                               bool skipRemoved, bool descending, size_t most,
                                               const ItemFilter* filter, const NameTest* test) const
{
    if (unanswerable(filter))
        return unanswered();
    const BoundFilter bound(*this, filter);
    const size_t n = ids_.size();
    Hits out;
    if (n == 0)
        return out;
    // An empty needle is in every name.
    std::vector<std::string_view> needles;
    for (const std::string& s : allNeedles)
        if (!s.empty())
            needles.push_back(s);
    // The longest needle is the likeliest to be rare: it drives the scan.
    std::sort(needles.begin(), needles.end(), [](auto a, auto b) { return a.size() > b.size(); });

    auto before = [&](uint32_t x, uint32_t y) { return nameBefore(x, y, descending); };
    auto live = [&](uint32_t doc) {
        const uint8_t f = flags_[doc];
        return (f & hasItem) && !(skipRemoved && (f & removed)) && bound.passes(doc);
    };
    auto holdsRest = [&](std::string_view hay) {
        for (size_t k = 1; k < needles.size(); ++k)
            if (hay.find(needles[k]) == std::string_view::npos)
                return false;
        return true;
    };
    // The caller's test of a name found so far, when it has one: the
    // name's tier, or below 0 for no hit.
    auto tierOf = [&](size_t slot, uint32_t doc, const Entry& e) {
        return test ? (*test)(slot, doc, foldedForm ? e.fold : e.plain, e.fold.data() == e.plain.data()) : 0;
    };
    struct alignas(64) Slot { // a cache line each: every hit bumps a count
        // Ranked names as one integer each, their place in the asked order:
        // the group's rank (reversed when descending) above the ordinal, as
        // nameBefore orders them. A heap, the worst kept on top; one per tier.
        std::vector<uint64_t> ranked[kTiers];
        // Names changed since the build have no rank: compared by bytes.
        std::vector<uint32_t> unranked[kTiers]; // a heap, the worst kept on top
        int64_t count = 0;
    };
    auto consider = [&](Slot& me, uint32_t doc, int tier = 0) {
        if (tier < 0)
            return;
        ++me.count;
        if (most == 0)
            return;
        const uint32_t r = rank_[doc];
        if (r == noRank) {
            keepBest(me.unranked[tier], doc, most, before);
            return;
        }
        const uint64_t key = (uint64_t(descending ? noRank - 1 - r : r) << 32) | doc;
        keepBest(me.ranked[tier], key, most, std::less<uint64_t>());
    };
    const size_t threads = threadsFor(n);
    std::vector<Slot> parts(threads);
    inRanges(n, threads, [&](size_t slot, size_t lo, size_t hi) {
        Slot& me = parts[slot];
        if (lo >= hi)
            return;
        if (needles.empty() && !test) {
            for (size_t d = lo; d < hi; ++d)
                if (live(uint32_t(d)))
                    consider(me, uint32_t(d));
            return;
        }
        if (needles.empty()) {
            // Every name is read, in buffer order.
            const char* p = names_.data() + entryAt(uint32_t(lo));
            for (size_t d = lo; d < hi; ++d) {
                const Entry e = readEntry(p);
                p = e.end;
                if (!live(uint32_t(d)))
                    continue;
                const Entry current =
                    (flags_[d] & renamed) ? readEntry(movedNames_.data() + movedName_.find(uint32_t(d))->second) : e;
                consider(me, uint32_t(d), tierOf(slot, uint32_t(d), current));
            }
            return;
        }
        // One pass over the range's stretch of the buffer; each hit is
        // traced to the entry holding it, which must be a current name, in
        // the asked form, and hold the whole needle.
        const std::string_view key = needles.front();
        const char* buf = names_.data();
        size_t entry = entryAt(uint32_t(lo));
        const size_t end = hi < n ? entryAt(uint32_t(hi)) : names_.size();
        // Anchors of the range's documents: [.., anchorsEnd).
        const size_t anchorsEnd = (hi + kAnchorEvery - 1) / kAnchorEvery;
        uint32_t doc = uint32_t(lo);
        Entry e = readEntry(buf + entry);
        size_t pos = entry;
        while (pos < end) {
            const char* hit = findBytes(buf + pos, end - pos, key);
            if (!hit)
                break;
            const size_t at = size_t(hit - buf);
            if (size_t(e.end - buf) <= at) {
                // The last anchor at or before the hit, found by doubling
                // steps from the current one, then halving: near hits cost
                // a step or two, far ones a few more.
                size_t a = doc / kAnchorEvery;
                size_t step = 1;
                size_t below = a, above = anchorsEnd; // nameAnchor_[below] <= at < nameAnchor_[above]
                while (a + step < anchorsEnd) {
                    if (nameAnchor_[a + step] > at) {
                        above = a + step;
                        break;
                    }
                    below = a + step;
                    step *= 2;
                }
                while (above - below > 1) {
                    const size_t mid = below + (above - below) / 2;
                    if (nameAnchor_[mid] <= at)
                        below = mid;
                    else
                        above = mid;
                }
                if (below * kAnchorEvery > doc) {
                    doc = uint32_t(below * kAnchorEvery);
                    e = readEntry(buf + nameAnchor_[below]);
                }
                while (size_t(e.end - buf) <= at) {
                    ++doc;
                    e = readEntry(e.end);
                }
            }
            const uint8_t f = flags_[doc];
            const std::string_view form = foldedForm ? e.fold : e.plain;
            if ((f & renamed) || !live(doc)) {
                pos = size_t(e.end - buf);
            } else if (hit >= form.data() && hit + key.size() <= form.data() + form.size()) {
                if (holdsRest(form))
                    consider(me, doc, tierOf(slot, doc, e));
                pos = size_t(e.end - buf);
            } else {
                pos = at + 1;
            }
        }
    });
    // Renamed items were left out of the scan above, unless it walked
    // every item.
    for (const auto& [doc, offset] : movedName_) {
        if (needles.empty() || !live(doc))
            continue;
        const Entry e = readEntry(movedNames_.data() + offset);
        const std::string_view hay = foldedForm ? e.fold : e.plain;
        if (hay.find(needles.front()) != std::string_view::npos && holdsRest(hay))
            consider(parts[0], doc, tierOf(0, doc, e));
    }

    for (const Slot& s : parts)
        out.count += s.count;
    out.count = std::min(out.count, countCap);
    // Tier by tier. The ranked ones sort as integers; only names without a
    // rank need their bytes compared, against the ranked ones that made
    // the cut.
    for (int tier = 0; tier < kTiers && out.ids.size() < most; ++tier) {
        const size_t room = most - out.ids.size();
        std::vector<uint64_t> keys;
        std::vector<uint32_t> all;
        for (const Slot& s : parts) {
            keys.insert(keys.end(), s.ranked[tier].begin(), s.ranked[tier].end());
            all.insert(all.end(), s.unranked[tier].begin(), s.unranked[tier].end());
        }
        if (keys.size() > room) {
            std::nth_element(keys.begin(), keys.begin() + ptrdiff_t(room), keys.end());
            keys.resize(room);
        }
        std::sort(keys.begin(), keys.end());
        const bool anyUnranked = !all.empty();
        for (uint64_t k : keys)
            all.push_back(uint32_t(k));
        if (anyUnranked)
            std::sort(all.begin(), all.end(), before);
        if (all.size() > room)
            all.resize(room);
        for (uint32_t doc : all)
            out.ids.push_back(int64_t(ids_[doc]));
    }
    return out;
}

AcceleratorIndex::Hits AcceleratorIndex::wordsOrDevices(const Groups& groups, const std::vector<std::string>& devices,
                                                        bool skipRemoved, const QString* rankTerm, bool descending,
                                                        size_t most, const ItemFilter* filter) const
{
    if (unanswerable(filter))
        return unanswered();
    const size_t n = ids_.size();
    if (n == 0 || groups.empty())
        return {};
    // Every group's documents in turn: a document's mark reaches the
    // number of groups only when it holds one of each group's phrases.
    // (Fewer groups than a mark can count: the caller's to see to.)
    std::vector<uint8_t> mark(n, 0);
    uint64_t bytes = 0;
    std::vector<std::vector<Span>> spans;
    for (const std::vector<Phrase>& g : groups) {
        spans.emplace_back();
        for (const Phrase& p : g) {
            spans.back().push_back(spanOf(p));
            bytes += spans.back().back().bytes;
        }
    }
    const size_t threads = std::min(threadsFor(size_t(bytes / 3)), n);
    inRanges(n, threads, [&](size_t, size_t lo, size_t hi) {
        for (size_t g = 0; g < spans.size(); ++g) {
            auto add = [&](uint32_t doc, uint32_t) {
                if (mark[doc] == g)
                    mark[doc] = uint8_t(g + 1);
            };
            for (const Span& s : spans[g]) {
                for (size_t t = s.first; t < s.last; ++t)
                    postingsIn(t, uint32_t(lo), uint32_t(hi), add);
                for (const auto& [doc, w] : s.overlay)
                    if (doc >= lo && doc < hi)
                        add(doc, w);
            }
        }
    });
    const uint8_t all = uint8_t(groups.size());
    std::vector<uint8_t> onDevice(codeText_[2].size(), 0);
    for (const std::string& d : devices)
        if (const auto it = codes_[2].find(d); it != codes_[2].end())
            onDevice[it->second] = 1;
    // With a ranking word: names equal to it first, then names starting
    // with it (ASCII letters either case), then the rest.
    const std::string term = rankTerm ? lowerASCII(*rankTerm) : std::string();
    const NameTest test = [&](size_t, uint32_t doc, std::string_view name, bool) {
        if (mark[doc] != all && !onDevice[code_[2][doc]])
            return -1;
        if (!rankTerm)
            return 0;
        return name == term ? 0 : name.substr(0, term.size()) == term ? 1 : 2;
    };
    return names({}, false, skipRemoved, descending, most, filter, &test);
}

} // namespace qm
