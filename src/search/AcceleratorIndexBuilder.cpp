// Building the index from documents in id order, with the copy flags.
#include "AcceleratorIndex.h"
#include "AcceleratorIndexParts.h"

#include "TextFold.h"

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
    for (IndexArray<uint32_t>& keys : x.copyKey_)
        keys.shrink_to_fit();
    x.termCount_.shrink_to_fit();
    x.nameAnchor_.shrink_to_fit();
    x.names_.shrink_to_fit();
    x.computeRanks();
    return std::move(index_);
}

} // namespace qm
