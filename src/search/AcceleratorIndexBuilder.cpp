// Building the index from documents in id order, with the copy flags.
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

#include "TextFold.h"

#include <algorithm>
#include <utility>

namespace qm {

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
    if (!doc.hasText || doc.terms.empty())
        return;
    putVarint(postings_, ord - lastText_);
    lastText_ = ord;
    putVarint(postings_, doc.terms.size());
    for (const auto& [bytes, w] : doc.terms) {
        putVarint(postings_, terms_.idOf(bytes));
        putVarint(postings_, w);
    }
}

namespace {

bool lowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A fingerprint as its copy key holds it: this program's own ("sha256:"
// and 64 hex digits) as a 1, the part up to the colon and the digits two
// to a byte; any other as a 0 and its bytes. Two fingerprints are equal
// exactly when their packed forms are: the first colon ends the part
// before the digits, and the length tells the number of digits.
std::string packedFingerprint(std::string_view f)
{
    const size_t colon = f.find(':');
    const std::string_view digits = colon == std::string_view::npos ? std::string_view() : f.substr(colon + 1);
    std::string out;
    if (digits.empty() || digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), lowerHex)) {
        out.reserve(f.size() + 1);
        out += '\0';
        out += f;
        return out;
    }
    out.reserve(colon + 2 + digits.size() / 2);
    out += '\1';
    out += f.substr(0, colon + 1);
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t k = 0; k < digits.size(); k += 2)
        out += char(value(digits[k]) << 4 | value(digits[k + 1]));
    return out;
}

std::string_view keyBytes(const GrowingArray<char>& keys, uint64_t at)
{
    const char* p = keys.data() + at;
    const size_t n = size_t(getVarint(p));
    return std::string_view(p, n);
}

} // namespace

// The copy condition, for one item: with a fingerprint, a file (not a
// folder, not in an archive, not empty) has a copy when a row of another
// device that is not removed has the same fingerprint, whatever that row
// is otherwise; without one, when such a row that is itself a file in the
// same sense (not a folder, not in an archive, not empty) has the same size
// and the same name, byte for byte. So each item goes under its
// fingerprint, and a file under its size and name, as a provider (a row
// that counts as the copy of another) and as a candidate (a row that may
// have one), as the case may be; the kind of key keeps the two apart.
void AcceleratorIndex::Builder::addCopyEntries(const Document& doc, uint32_t ord)
{
    const bool file = !doc.isDir && !doc.copy.inArchive && doc.size > 0;
    if (doc.copy.hash) {
        const uint8_t roles = uint8_t((doc.deleted ? 0 : kProvider) | (file ? kCandidate : 0));
        if (roles) {
            const std::string packed = packedFingerprint(*doc.copy.hash);
            addCopyEntry(std::hash<std::string_view>()(packed), roles, packed, ord);
        }
    }
    if (file && copiesKnown_) {
        const uint8_t roles = uint8_t((doc.deleted ? 0 : kProvider) | (doc.copy.hash ? 0 : kCandidate));
        if (roles) {
            const uint64_t size = uint64_t(doc.size);
            const uint64_t hash = std::hash<std::string_view>()(doc.copy.name) ^ (size * 0x9E3779B97F4A7C15ULL);
            // Most names hold no capital: the names' buffer has their bytes.
            const bool inNames = index_->nameOf(ord, false) == doc.copy.name;
            addCopyEntry(hash, uint8_t(kByName | (inNames ? kInNames : 0) | roles), doc.copy.name, ord);
        }
    }
}

void AcceleratorIndex::Builder::addCopyEntry(uint64_t hash, uint8_t bits, std::string_view bytes, uint32_t doc)
{
    uint32_t stored = 0;
    if (!(bits & kInNames)) {
        // Past what the numbers count, the flags are left to SQL.
        if (keyAt_.size() >= UINT32_MAX) {
            copiesKnown_ = false;
            return;
        }
        stored = uint32_t(keyAt_.size());
        keyAt_.push_back(copyKeys_.size());
        putVarint(copyKeys_, bytes.size());
        copyKeys_.append(bytes.data(), bytes.size());
    }
    copyEntries_.push_back({(hash & ~uint64_t(15)) | bits, doc, stored});
}

std::string_view AcceleratorIndex::Builder::copyKeyOf(const CopyEntry& e) const
{
    return (e.hash & kInNames) ? index_->nameOf(e.doc, false) : keyBytes(copyKeys_, keyAt_[e.stored]);
}

// The hash's bits above the roles and kInNames, with kByName the lowest
// of them: entries of different kinds of key never compare equal.
bool AcceleratorIndex::Builder::sameCopyKey(const CopyEntry& a, const CopyEntry& b) const
{
    return (a.hash >> 3) == (b.hash >> 3)
        && (!(a.hash & kByName) || index_->size_[a.doc] == index_->size_[b.doc]) && copyKeyOf(a) == copyKeyOf(b);
}

// An order that puts entries of one key side by side: by hash, and only
// among equal hashes by the key itself.
bool AcceleratorIndex::Builder::copyKeyBefore(const CopyEntry& a, const CopyEntry& b) const
{
    if ((a.hash >> 3) != (b.hash >> 3))
        return (a.hash >> 3) < (b.hash >> 3);
    if (a.hash & kByName) {
        const int64_t sa = index_->size_[a.doc], sb = index_->size_[b.doc];
        if (sa != sb)
            return sa < sb;
    }
    return copyKeyOf(a) < copyKeyOf(b);
}

// Entries of one key side by side: a candidate has a copy when a provider
// of its key is on another device, that is when the key's providers are on
// two devices or more, or on one that is not the candidate's.
void AcceleratorIndex::Builder::markCopies()
{
    AcceleratorIndex& x = *index_;
    x.copiesKnown_ = copiesKnown_;
    if (copiesKnown_) {
        std::sort(copyEntries_.begin(), copyEntries_.end(),
                  [&](const CopyEntry& a, const CopyEntry& b) { return copyKeyBefore(a, b); });
        const size_t n = copyEntries_.size();
        for (size_t first = 0; first < n;) {
            size_t last = first + 1;
            while (last < n && sameCopyKey(copyEntries_[last], copyEntries_[first]))
                ++last;
            constexpr uint32_t none = UINT32_MAX;
            uint32_t device = none;
            bool twoDevices = false;
            for (size_t k = first; k < last && !twoDevices; ++k) {
                const CopyEntry& e = copyEntries_[k];
                if (!(e.hash & kProvider))
                    continue;
                const uint32_t on = x.code_[2][e.doc];
                if (device == none)
                    device = on;
                else if (on != device)
                    twoDevices = true;
            }
            if (device != none)
                for (size_t k = first; k < last; ++k) {
                    const CopyEntry& e = copyEntries_[k];
                    if ((e.hash & kCandidate) && (twoDevices || x.code_[2][e.doc] != device))
                        x.flags_[e.doc] |= copied;
                }
            first = last;
        }
    }
    copyEntries_.release();
    keyAt_.release();
    copyKeys_.release();
}

namespace {

size_t varintBytes(uint64_t v)
{
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

char* putVarintAt(char* out, uint64_t v)
{
    while (v >= 0x80) {
        *out++ = char(uint8_t(v) | 0x80);
        v >>= 7;
    }
    *out++ = char(uint8_t(v));
    return out;
}

// A term's number with its first eight bytes as one number, so that most
// comparisons of the sort by bytes compare numbers.
struct TermInOrder {
    uint64_t head;
    uint32_t id;
};

uint64_t headOf(std::string_view term)
{
    uint64_t h = 0;
    for (size_t k = 0; k < 8; ++k)
        h = h << 8 | (k < term.size() ? uint8_t(term[k]) : 0);
    return h;
}

} // namespace

template <class F>
void AcceleratorIndex::Builder::forEachPosting(F&& f) const
{
    const char* p = postings_.data();
    const char* end = p + postings_.size();
    uint32_t doc = 0;
    while (p < end) {
        doc += uint32_t(getVarint(p));
        for (uint64_t n = getVarint(p); n > 0; --n) {
            const uint32_t term = uint32_t(getVarint(p));
            f(doc, term, uint32_t(getVarint(p)));
        }
    }
}

void AcceleratorIndex::Builder::writeTerms()
{
    AcceleratorIndex& x = *index_;
    terms_.stopAdding();
    const size_t n = terms_.size();
    // The term numbers in byte order.
    GrowingArray<uint32_t> order;
    {
        GrowingArray<TermInOrder> sorted;
        sorted.reserve(n);
        for (uint32_t id = 0; id < n; ++id)
            sorted.push_back({headOf(terms_.term(id)), id});
        std::sort(sorted.begin(), sorted.end(), [&](const TermInOrder& a, const TermInOrder& b) {
            if (a.head != b.head)
                return a.head < b.head;
            return terms_.term(a.id) < terms_.term(b.id);
        });
        order.reserve(n);
        for (const TermInOrder& t : sorted)
            order.push_back(t.id);
    }
    x.termBytes_.reserve(terms_.bytes());
    x.termAt_.reserve(n + 1);
    for (const uint32_t id : order) {
        const std::string_view term = terms_.term(id);
        if (std::any_of(term.begin(), term.end(), [](char c) { return uint8_t(c) >= 0x80; }))
            x.wideTerms_.push_back(uint32_t(x.termAt_.size()));
        x.termAt_.push_back(uint32_t(x.termBytes_.size()));
        x.termBytes_ += term;
    }
    x.termAt_.push_back(uint32_t(x.termBytes_.size()));
    x.wideTerms_.shrink_to_fit();
    terms_ = AcceleratorTermTable();

    // Each run's length, then where its next entry goes.
    GrowingArray<uint32_t> lastDoc;
    lastDoc.resize(n, 0);
    GrowingArray<uint64_t> at;
    at.resize(n, 0);
    forEachPosting([&](uint32_t doc, uint32_t term, uint32_t w) {
        at[term] += varintBytes(doc - lastDoc[term]) + varintBytes(w);
        lastDoc[term] = doc;
    });
    x.postAt_.reserve(n + 1);
    uint64_t total = 0;
    for (const uint32_t id : order) {
        x.postAt_.push_back(total);
        total += std::exchange(at[id], total);
    }
    x.postAt_.push_back(total);
    order.release();
    x.postings_.assign(size_t(total), 0);
    if (total > 0) {
        char* const base = &x.postings_[0];
        std::fill(lastDoc.begin(), lastDoc.end(), 0);
        forEachPosting([&](uint32_t doc, uint32_t term, uint32_t w) {
            char* p = putVarintAt(base + at[term], doc - lastDoc[term]);
            at[term] = uint64_t(putVarintAt(p, w) - base);
            lastDoc[term] = doc;
        });
    }
    postings_.release();
    at.release();
    lastDoc.release();

    // Skip points, every kSkipEvery entries of the longer runs: the offset
    // from the run's start, and the document before the entry there.
    for (size_t t = 0; t + 1 < x.postAt_.size(); ++t) {
        if (x.postAt_[t + 1] - x.postAt_[t] < 2 * kSkipEvery)
            continue; // two bytes an entry at least
        const char* const first = x.postings_.data() + x.postAt_[t];
        const char* const end = x.postings_.data() + x.postAt_[t + 1];
        std::vector<std::pair<uint32_t, uint32_t>> skips;
        uint32_t doc = 0, entries = 0;
        for (const char* p = first; p < end; ++entries) {
            if (entries % kSkipEvery == 0 && entries > 0)
                skips.emplace_back(uint32_t(p - first), doc);
            doc += uint32_t(getVarint(p));
            getVarint(p);
        }
        if (!skips.empty())
            x.skips_.emplace(uint32_t(t), std::move(skips));
    }
}

std::unique_ptr<AcceleratorIndex> AcceleratorIndex::Builder::finish()
{
    AcceleratorIndex& x = *index_;
    markCopies();
    writeTerms();
    x.ids_.shrink_to_fit();
    x.length_.shrink_to_fit();
    x.depth_.shrink_to_fit();
    x.flags_.shrink_to_fit();
    x.nameHead_.shrink_to_fit();
    x.size_.shrink_to_fit();
    x.modified_.shrink_to_fit();
    for (IndexArray<uint32_t>& codes : x.code_)
        codes.shrink_to_fit();
    for (IndexArray<uint32_t>& keys : x.copyKey_)
        keys.shrink_to_fit();
    x.termCount_.shrink_to_fit();
    x.nameAnchor_.shrink_to_fit();
    x.names_.shrink_to_fit();
    x.computeRanks();
    return std::move(index_);
}

} // namespace qm
