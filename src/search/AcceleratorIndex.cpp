#include "AcceleratorIndex.h"

#include "FullTextTokenizer.h"
#include "TextFold.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace qm {

namespace {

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

// Splits [0, n) over a few threads when there is enough to share.
template <class F>
void inChunks(size_t n, F&& body)
{
    const size_t threads = n < 200'000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1) {
        body(size_t(0), n, size_t(0));
        return;
    }
    std::vector<std::thread> pool;
    const size_t step = (n + threads - 1) / threads;
    for (size_t t = 0; t < threads; ++t) {
        const size_t lo = std::min(n, t * step), hi = std::min(n, lo + step);
        pool.emplace_back([&body, lo, hi, t] { body(lo, hi, t); });
    }
    for (std::thread& th : pool)
        th.join();
}

size_t chunkCount(size_t n)
{
    return n < 200'000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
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
    x.nameAt_.push_back(0);
    x.setDocument(ord, doc);
    if (!doc.hasText)
        return;
    // Documents arrive in id order, so each term's run grows by appending
    // the distance from its previous document.
    for (const auto& [bytes, w] : doc.terms) {
        auto [it, fresh] = termIds_.try_emplace(bytes, uint32_t(terms_.size()));
        if (fresh)
            terms_.emplace_back();
        Term& t = terms_[it->second];
        putVarint(t.bytes, ord - t.lastDoc);
        putVarint(t.bytes, w);
        t.lastDoc = ord;
    }
}

std::unique_ptr<AcceleratorIndex> AcceleratorIndex::Builder::finish()
{
    AcceleratorIndex& x = *index_;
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
        x.termAt_.push_back(uint32_t(x.termBytes_.size()));
        x.postAt_.push_back(x.postings_.size());
        x.termBytes_ += term;
        x.postings_ += terms_[id].bytes;
        std::string().swap(terms_[id].bytes);
    }
    x.termAt_.push_back(uint32_t(x.termBytes_.size()));
    x.postAt_.push_back(x.postings_.size());
    termIds_.clear();
    terms_.clear();
    x.ids_.shrink_to_fit();
    x.length_.shrink_to_fit();
    x.depth_.shrink_to_fit();
    x.flags_.shrink_to_fit();
    x.nameAt_.shrink_to_fit();
    x.names_.shrink_to_fit();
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

void AcceleratorIndex::setDocument(uint32_t doc, const Document& d)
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
    uint8_t f = flags_[doc] & stale;
    if (d.hasItem)
        f |= hasItem;
    if (d.deleted)
        f |= removed;
    if (d.hasText)
        f |= hasText;
    const uint32_t depth = slashes(d.path);
    if (d.length > 0xFFFF || depth > 0xFF)
        wide_[doc] = {d.length, depth};
    else
        wide_.erase(doc);
    length_[doc] = uint16_t(std::min<uint32_t>(d.length, 0xFFFF));
    depth_[doc] = uint8_t(std::min<uint32_t>(depth, 0xFF));
    // Names are appended; a replaced name's old bytes stay until a rebuild.
    nameAt_[doc] = uint32_t(names_.size());
    const std::string name = d.hasItem ? lowerASCII(d.name) : std::string();
    putVarint(names_, name.size());
    names_ += name;
    if (d.hasItem && needsFold(d.name)) {
        const std::string fold = lowerASCII(TextFold::fold(d.name));
        putVarint(names_, fold.size());
        names_ += fold;
        f |= folded;
    }
    flags_[doc] = f;
}

bool AcceleratorIndex::put(const Document& d)
{
    std::optional<uint32_t> ord = ordinalOf(d.id);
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
        nameAt_.push_back(0);
    }
    const uint32_t doc = *ord;
    removeOverlay(doc);
    flags_[doc] |= stale;
    setDocument(doc, d);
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
    if (const std::optional<uint32_t> ord = ordinalOf(id)) {
        if (deleted)
            flags_[*ord] |= removed;
        else
            flags_[*ord] &= uint8_t(~removed);
    }
}

size_t AcceleratorIndex::memoryBytes() const
{
    size_t n = ids_.capacity() * 4 + length_.capacity() * 2 + depth_.capacity() + flags_.capacity()
        + nameAt_.capacity() * 4 + names_.capacity() + wide_.size() * 32 + termBytes_.capacity()
        + termAt_.capacity() * 4 + postAt_.capacity() * 8 + postings_.capacity();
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

std::string_view AcceleratorIndex::nameOf(uint32_t doc, bool foldedForm) const
{
    const char* p = names_.data() + nameAt_[doc];
    size_t n = size_t(getVarint(p));
    if (foldedForm && (flags_[doc] & folded)) {
        p += n;
        n = size_t(getVarint(p));
    }
    return std::string_view(p, n);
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

// ---- Word queries ----

// The weighted frequency of one phrase in every document that holds it,
// dense by ordinal, with the list of documents touched.
struct AcceleratorIndex::Acc {
    std::vector<uint32_t> freq;
    std::vector<uint32_t> touched;
};

void AcceleratorIndex::accumulate(const Phrase& p, Acc& acc) const
{
    auto add = [&](uint32_t doc, uint32_t w) {
        if (acc.freq[doc] == 0)
            acc.touched.push_back(doc);
        acc.freq[doc] += w;
    };
    auto visitBase = [&](size_t t) {
        const char* at = postings_.data() + postAt_[t];
        const char* end = postings_.data() + postAt_[t + 1];
        uint32_t doc = 0;
        while (at < end) {
            doc += uint32_t(getVarint(at));
            const uint32_t w = uint32_t(getVarint(at));
            if (!(flags_[doc] & stale))
                add(doc, w);
        }
    };
    const size_t nTerms = termAt_.empty() ? 0 : termAt_.size() - 1;
    size_t lo = 0, hi = nTerms;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (termAt(mid) < p.token)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t t = lo; t < nTerms; ++t) {
        const std::string_view term = termAt(t);
        if (p.prefix ? term.substr(0, p.token.size()) != p.token : term != p.token)
            break;
        visitBase(t);
    }
    for (auto it = overlay_.lower_bound(p.token); it != overlay_.end(); ++it) {
        const std::string_view term = it->first;
        if (p.prefix ? term.substr(0, p.token.size()) != p.token : term != p.token)
            break;
        for (const auto& [doc, w] : it->second)
            add(doc, w);
    }
}

AcceleratorIndex::Hits AcceleratorIndex::words(const std::vector<Phrase>& phrases, bool skipRemoved, Order order,
                                               const QString& rankTerm, size_t most) const
{
    Hits out;
    if (phrases.empty())
        return out;
    thread_local std::vector<Acc> pool;
    if (pool.size() < phrases.size())
        pool.resize(phrases.size());
    for (size_t i = 0; i < phrases.size(); ++i) {
        pool[i].freq.resize(ids_.size());
        pool[i].touched.clear();
        accumulate(phrases[i], pool[i]);
    }

    // bm25 of fts5_aux.c, in its order of operations.
    const double k1 = 1.2;
    const double b = 0.75;
    const double avgdl = double(totalTokens_) / double(totalRows_);
    std::vector<double> idf(phrases.size());
    size_t driver = 0;
    for (size_t i = 0; i < phrases.size(); ++i) {
        const int64_t nHit = int64_t(pool[i].touched.size());
        double v = std::log((totalRows_ - nHit + 0.5) / (nHit + 0.5));
        if (v <= 0.0)
            v = 1e-6;
        idf[i] = v;
        if (pool[i].touched.size() < pool[driver].touched.size())
            driver = i;
    }

    const std::string term = lowerASCII(rankTerm);
    struct Hit {
        double score;
        uint32_t doc;
    };
    std::vector<Hit> hits;
    for (uint32_t doc : pool[driver].touched) {
        const uint8_t f = flags_[doc];
        if (!(f & hasItem) || (skipRemoved && (f & removed)))
            continue;
        bool all = true;
        for (size_t i = 0; i < phrases.size() && all; ++i)
            all = pool[i].freq[doc] != 0;
        if (!all)
            continue;
        double value = 0;
        if (order == Order::relevance || order == Order::relevanceWithTerm) {
            const double D = double(lengthOf(doc));
            double score = 0.0;
            for (size_t i = 0; i < phrases.size(); ++i) {
                const double freq = double(pool[i].freq[doc]);
                score += idf[i] * ((freq * (k1 + 1.0)) / (freq + k1 * (1 - b + b * D / avgdl)));
            }
            const double bm25 = -1.0 * score;
            if (order == Order::relevanceWithTerm) {
                const std::string_view name = nameOf(doc, false);
                const double bonus = name == term ? 8.0 : name.substr(0, term.size()) == term ? 2.5 : 0.0;
                value = (bm25 - bonus) + 0.04 * double(depthOf(doc));
            } else {
                value = bm25 + 0.04 * double(depthOf(doc));
            }
        }
        hits.push_back({value, doc});
    }
    for (size_t i = 0; i < phrases.size(); ++i)
        for (uint32_t doc : pool[i].touched)
            pool[i].freq[doc] = 0;

    out.count = std::min<int64_t>(int64_t(hits.size()), countCap);
    auto before = [&](const Hit& x, const Hit& y) {
        switch (order) {
        case Order::relevance:
        case Order::relevanceWithTerm:
            if (x.score != y.score)
                return x.score < y.score;
            break;
        case Order::nameAscending:
        case Order::nameDescending: {
            const int c = nameOf(x.doc, false).compare(nameOf(y.doc, false));
            if (c != 0)
                return order == Order::nameAscending ? c < 0 : c > 0;
            break;
        }
        }
        return x.doc < y.doc;
    };
    if (hits.size() > most) {
        std::nth_element(hits.begin(), hits.begin() + ptrdiff_t(most), hits.end(), before);
        hits.resize(most);
    }
    std::sort(hits.begin(), hits.end(), before);
    out.ids.reserve(hits.size());
    for (const Hit& h : hits)
        out.ids.push_back(int64_t(ids_[h.doc]));
    return out;
}

// ---- Name queries ----

AcceleratorIndex::Hits AcceleratorIndex::names(const std::vector<std::string>& needles, bool foldedForm,
                                               bool skipRemoved, bool descending, size_t most) const
{
    const size_t n = ids_.size();
    auto before = [&](uint32_t x, uint32_t y) {
        const int c = nameOf(x, false).compare(nameOf(y, false));
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return x < y;
    };
    const size_t chunks = chunkCount(n);
    std::vector<std::vector<uint32_t>> best(chunks);
    std::vector<int64_t> counts(chunks, 0);
    inChunks(n, [&](size_t lo, size_t hi, size_t slot) {
        std::vector<uint32_t>& heap = best[slot];
        int64_t count = 0;
        for (size_t d = lo; d < hi; ++d) {
            const uint32_t doc = uint32_t(d);
            const uint8_t f = flags_[doc];
            if (!(f & hasItem) || (skipRemoved && (f & removed)))
                continue;
            const std::string_view hay = nameOf(doc, foldedForm);
            bool all = true;
            for (const std::string& needle : needles)
                if (hay.find(needle) == std::string_view::npos) {
                    all = false;
                    break;
                }
            if (!all)
                continue;
            ++count;
            if (most == 0)
                continue;
            if (heap.size() < most) {
                heap.push_back(doc);
                std::push_heap(heap.begin(), heap.end(), before);
            } else if (before(doc, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.back() = doc;
                std::push_heap(heap.begin(), heap.end(), before);
            }
        }
        counts[slot] = count;
    });
    std::vector<uint32_t> all;
    Hits out;
    for (size_t s = 0; s < chunks; ++s) {
        all.insert(all.end(), best[s].begin(), best[s].end());
        out.count += counts[s];
    }
    out.count = std::min(out.count, countCap);
    std::sort(all.begin(), all.end(), before);
    if (all.size() > most)
        all.resize(most);
    out.ids.reserve(all.size());
    for (uint32_t doc : all)
        out.ids.push_back(int64_t(ids_[doc]));
    return out;
}

} // namespace qm
