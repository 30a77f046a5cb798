/*
 * Keeps the in-memory index current as single documents change, and holds the name and number
 * lookups that readers use. A changed document enters through put(), which finds or appends its
 * slot, takes its old terms out of the overlay, marks its base postings stale, lets setDocument()
 * rewrite the per-item columns, and then adds the new terms to the overlay. Items are addressed by
 * ordinal, their position in the ascending ids_, so the per-item arrays have to grow together.
 * Names are read through nameOf(), whichever buffer holds them, and computeRanks() turns their
 * order into integers that nameBefore() compares.
 */
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

#include "FullTextTokenizer.h"
#include "SearchWorkers.h"
#include "TextFold.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <cmath>
#include <thread>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace qm {

std::atomic<size_t> AcceleratorIndex::threadingFloor{50'000};

// The text is lowered as UTF-8 bytes. Bytes of multi-byte characters lie outside A to Z, so they
// pass through unchanged and the length in bytes stays the same.
std::string AcceleratorIndex::lowerASCII(const QString& text)
{
    std::string out = text.toStdString();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return out;
}

// Repeated terms are merged by adding up their column weights, while the length counts every
// token. A word once in the name and twice in the path gets 10 + 2 + 2 = 14 and adds 3 to the
// length.
void AcceleratorIndex::tokenize(const FullTextTokenizer& tokenizer, const QByteArray (&columns)[6], Document& doc)
{
    std::vector<std::pair<std::string, uint32_t>> all;
    uint32_t length = 0;
    for (int c = 0; c < 6; ++c) {
        const uint32_t w = uint32_t(columnWeights[c]);
        tokenizer.tokenize(columns[c], [&](std::string_view token) {
            ++length;
            // Tokens are cut to kMaxTokenBytes, so two long ones that differ only after that point
            // become one term.
            all.emplace_back(std::string(token.substr(0, std::min(token.size(), kMaxTokenBytes))), w);
        });
    }
    // Sorting brings equal terms side by side, which the merge below relies on as it compares only
    // with the last term written.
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

// ---- Documents ----

std::optional<uint32_t> AcceleratorIndex::ordinalOf(int64_t id) const
{
    // Checked before the cast: an id of 2^32 + 5 would otherwise shrink to 5 and find another
    // item.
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
        // The old row is taken out of the totals while flags_ and the stored length still describe
        // it; both are overwritten further down.
        --totalRows_;
        totalTokens_ -= lengthOf(doc);
    }
    if (d.hasText) {
        ++totalRows_;
        totalTokens_ += d.length;
    }
    // Only these two flags outlive the old document. The copy flag is dropped too, which is
    // harmless to readers as put() has already withdrawn trust in it.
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
    // Numbers kept beside the arrays win over them in sizeOf() and modifiedOf(), so an entry left
    // here would hide the values just written.
    forgetChangedNumbers(doc);
    code_[0][doc] = codeFor(0, d.kind);
    code_[1][doc] = codeFor(1, d.ext);
    code_[2][doc] = codeFor(2, d.device);
    const std::array<uint32_t, 2> keys = copyKeysOf(d);
    copyKey_[0][doc] = keys[0];
    copyKey_[1][doc] = keys[1];
    termCount_[doc] = uint16_t(d.hasText ? std::min<size_t>(d.terms.size(), 0xFFFF) : 0);
    const uint32_t depth = slashes(d.path);
    // Length and depth go to wide_ together when either is too large. A length of 70,000 at depth
    // 3 is stored as {70000, 3}, with 0xFFFF and 3 in the columns. The erase matters for a row
    // that was wide before: a length of exactly 0xFFFF would otherwise still find the old entry.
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
    // The low bit tells whether a folded form follows: a ten-byte name has the head 20 without one
    // and 21 with one.
    putVarint(entry, (uint64_t(name.size()) << 1) | (withFold ? 1 : 0));
    entry += name;
    if (withFold) {
        const std::string fold = lowerASCII(TextFold::fold(d.name));
        putVarint(entry, fold.size());
        entry += fold;
        f |= folded;
    }
    if (newSlot) {
        // The anchor is the buffer's size before the entry is appended, so it is the offset at
        // which this entry starts.
        if (doc % kAnchorEvery == 0)
            nameAnchor_.push_back(uint32_t(names_.size()));
        names_ += entry;
    } else {
        // Points at the newest entry; one from an earlier rename stays in movedNames_ unread, so
        // that buffer only grows here.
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
        // ordinalOf() and entryAt() need ids_ ascending, so an id that would have to go in between
        // is refused before anything is appended.
        if (d.id > int64_t(UINT32_MAX) || (!ids_.empty() && uint32_t(d.id) < ids_.back()))
            return false;
        // Every per-item array gets its element before setDocument() writes to them by ordinal.
        // The name buffer and its anchors are extended there instead.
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
    // removeOverlay() finds a document's terms only through overlayDocs_. With the lists missing,
    // the old postings would stay in the overlay beside the new ones.
    if (overlayDocs_.empty() && !overlay_.empty())
        listOverlayDocs();
    removeOverlay({doc});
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

void AcceleratorIndex::listOverlayDocs()
{
    for (const auto& [term, list] : overlay_)
        for (const auto& [doc, w] : list)
            overlayDocs_[doc].push_back(term);
}

void AcceleratorIndex::removeOverlay(std::vector<uint32_t> docs)
{
    // Each term's list is filtered once, however many of its items go: one
    // pass per item made a rescan that changed 100,000 rows pass over each
    // common term's list of 100,000 entries 100,000 times.
    std::sort(docs.begin(), docs.end());
    docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
    // These views point into the strings of overlayDocs_, so the documents' lists may be erased
    // only after the loop over the terms.
    std::unordered_set<std::string_view> terms;
    for (uint32_t doc : docs)
        if (const auto it = overlayDocs_.find(doc); it != overlayDocs_.end())
            terms.insert(it->second.begin(), it->second.end());
    for (std::string_view term : terms) {
        const auto o = overlay_.find(term);
        if (o == overlay_.end())
            continue;
        auto& list = o->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& e) { return std::binary_search(docs.begin(), docs.end(), e.first); }),
                   list.end());
        if (list.empty())
            overlay_.erase(o);
    }
    for (uint32_t doc : docs)
        overlayDocs_.erase(doc);
}

void AcceleratorIndex::setDeleted(int64_t id, bool deleted)
{
    const std::optional<uint32_t> ord = ordinalOf(id);
    if (!ord) {
        // The item is not held, so whether its change gives or takes a copy from another cannot be
        // told; the flags lose their trust.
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

void AcceleratorIndex::changeNumbers(uint32_t doc, int64_t size, double modified)
{
    // One bit per item, rounded up to whole words: 100 items take 2 words. Items appended later
    // may lie past the end, where numbersChanged() answers false.
    if (numbersChanged_.empty())
        numbersChanged_.resize((ids_.size() + 63) / 64);
    numbersChanged_[doc / 64] |= uint64_t(1) << (doc % 64);
    changedNumbers_[doc] = {size, modified};
}

void AcceleratorIndex::forgetChangedNumbers(uint32_t doc)
{
    if (!numbersChanged(doc))
        return;
    numbersChanged_[doc / 64] &= ~(uint64_t(1) << (doc % 64));
    changedNumbers_.erase(doc);
}

// Placeholders only, which setDocument() overwrites for the new slot before put() returns.
void AcceleratorIndex::pushColumns()
{
    size_.push_back(0);
    modified_.push_back(std::nan(""));
    for (IndexArray<uint32_t>& codes : code_)
        codes.push_back(0);
    for (IndexArray<uint32_t>& keys : copyKey_)
        keys.push_back(0);
    termCount_.push_back(0);
}

// A code is the text's position in codeText_. Texts are not removed when their last item changes,
// so codes already stored stay valid.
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

// An estimate: arrays count by capacity, map entries by a fixed allowance for each.
size_t AcceleratorIndex::memoryBytes() const
{
    size_t n = ids_.capacity() * 4 + length_.capacity() * 2 + depth_.capacity() + flags_.capacity()
        + nameAnchor_.capacity() * 4 + names_.capacity() + wide_.size() * 32 + movedName_.size() * 24
        + movedNames_.capacity()
        + rank_.capacity() * 4 + nameHead_.capacity() + termBytes_.capacity() + size_.capacity() * 8
        + modified_.capacity() * 8 + (code_[0].capacity() + code_[1].capacity() + code_[2].capacity()) * 4
        + (copyKey_[0].capacity() + copyKey_[1].capacity()) * 4 + termCount_.capacity() * 2
        + changedNumbers_.size() * 40 + numbersChanged_.capacity() * 8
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
        // Short strings are taken to live inside the string object, already counted in the 32
        // bytes; only longer ones add a buffer.
        for (const std::string& t : terms)
            n += t.capacity() > 15 ? t.capacity() : 0;
    }
    return n;
}

std::string_view AcceleratorIndex::termAt(size_t t) const
{
    return std::string_view(termBytes_).substr(termAt_[t], termAt_[t + 1] - termAt_[t]);
}

// Entries vary in length, so the walk starts at the nearest anchor and steps over at most three.
// For item 6 it starts at item 4's entry and skips 4 and 5.
size_t AcceleratorIndex::entryAt(uint32_t doc) const
{
    const char* p = names_.data() + nameAnchor_[doc / kAnchorEvery];
    for (uint32_t k = doc - doc % kAnchorEvery; k < doc; ++k)
        p = readEntry(p).end;
    return size_t(p - names_.data());
}

// The views borrow from the buffer and last only until it is changed or grows.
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
    // Either column at its maximum may mean an entry in wide_. Without one, the maximum is the
    // real value.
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
    // Equal names fall back to the ordinal, so the order is total and does not depend on how the
    // work was split among threads.
    auto less = [&](uint32_t x, uint32_t y) {
        const int c = name[x].compare(name[y]);
        return c != 0 ? c < 0 : x < y;
    };
    // Sorted in ranges on a few threads, then merged pairwise.
    const size_t threads = threadsFor(n);
    // The merges take each run of `step` items as sorted, so this has to agree with the ranges
    // inRanges() cuts. Ten items on four threads give runs of 3, 3, 3 and 1, merged at width 3
    // into 6 and 4, then at width 6 into one.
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
        // Each round must end before the next, which merges the runs this one produces.
        for (std::thread& th : pool)
            th.join();
    }
    rank_.assign(n, noRank);
    uint32_t group = 0;
    // Equal names share a number: a, b, b, c get 0, 1, 1, 2.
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
    // Ties go by ascending id even when names descend.
    return x < y;
}

} // namespace qm
