// Copy flags after changes: which items may have gained or lost a copy
// with a change, found from what the index holds of every item, so that
// their flags can be read again instead of the whole set being rebuilt.
#include "AcceleratorIndex.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qm {

namespace {

// A short hash of a fingerprint, never 0 (which stands for none).
uint32_t shortHash(const std::string& fingerprint)
{
    const uint64_t h = std::hash<std::string>()(fingerprint);
    const uint32_t s = uint32_t(h ^ (h >> 32));
    return s ? s : 1;
}

bool nameKeyed(const AcceleratorIndex::Document& d)
{
    return !d.isDir && !d.copy.inArchive && d.size > 0;
}

} // namespace

void AcceleratorIndex::keepCopyKey(uint32_t doc, const Document& d)
{
    if (!followsCopies_)
        return;
    const uint32_t key = d.hasItem && d.copy.hash ? shortHash(*d.copy.hash) : 0;
    if (key && fingerprint_.size() < ids_.size())
        fingerprint_.resize(ids_.size(), 0);
    if (doc < fingerprint_.size())
        fingerprint_[doc] = key;
}

bool AcceleratorIndex::removedIs(int64_t id, bool deleted) const
{
    const std::optional<uint32_t> ord = ordinalOf(id);
    return ord && bool(flags_[*ord] & removed) == deleted;
}

std::optional<std::vector<int64_t>> AcceleratorIndex::copyPartners(const std::vector<int64_t>& ids,
                                                                   const std::vector<Document>& docs,
                                                                   size_t most) const
{
    if (!followsCopies_)
        return std::nullopt;
    // The keys wanted: fingerprints by their short hash, sizes with the
    // names (ASCII letters lowered, which two equal names also are).
    std::unordered_set<uint32_t> fingerprints;
    std::unordered_map<int64_t, std::vector<std::string>> names;
    for (int64_t id : ids) {
        const std::optional<uint32_t> ord = ordinalOf(id);
        if (!ord || !(flags_[*ord] & hasItem))
            continue;
        if (*ord < fingerprint_.size() && fingerprint_[*ord])
            fingerprints.insert(fingerprint_[*ord]);
        // Whether the item was in an archive is not held: asked as if not.
        if (!(flags_[*ord] & folder) && size_[*ord] > 0)
            names[size_[*ord]].emplace_back(nameOf(*ord, false));
    }
    for (const Document& d : docs) {
        if (!d.hasItem)
            continue;
        if (d.copy.hash)
            fingerprints.insert(shortHash(*d.copy.hash));
        if (nameKeyed(d))
            names[d.size].push_back(lowerASCII(d.name));
    }
    std::vector<int64_t> out;
    if (fingerprints.empty() && names.empty()) {
        out = ids;
        for (const Document& d : docs)
            out.push_back(d.id);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Sizes and fingerprints rule most items out by one bit each.
    std::vector<uint64_t> sizeBits(1024, 0), printBits(1024, 0);
    auto set = [](std::vector<uint64_t>& bits, uint64_t v) { bits[(v & 0xFFFF) >> 6] |= uint64_t(1) << (v & 63); };
    auto has = [](const std::vector<uint64_t>& bits, uint64_t v) {
        return (bits[(v & 0xFFFF) >> 6] >> (v & 63)) & 1;
    };
    for (const auto& [size, list] : names)
        set(sizeBits, uint64_t(size));
    for (uint32_t p : fingerprints)
        set(printBits, p);
    const size_t n = ids_.size();
    const bool anyPrints = !fingerprints.empty() && !fingerprint_.empty();
    for (size_t ord = 0; ord < n; ++ord) {
        const uint8_t f = flags_[ord];
        if (!(f & hasItem))
            continue;
        const uint32_t print = anyPrints && ord < fingerprint_.size() ? fingerprint_[ord] : 0;
        bool partner = print && has(printBits, print) && fingerprints.count(print);
        if (!partner) {
            if (!has(sizeBits, uint64_t(size_[ord])))
                continue;
            const auto it = names.find(size_[ord]);
            if (it == names.end())
                continue;
            const std::string_view name = nameOf(uint32_t(ord), false);
            partner = std::find(it->second.begin(), it->second.end(), name) != it->second.end();
        }
        if (partner) {
            out.push_back(int64_t(ids_[ord]));
            if (out.size() > most)
                return std::nullopt;
        }
    }
    // The changed items themselves, whatever they are now.
    for (int64_t id : ids)
        out.push_back(id);
    for (const Document& d : docs)
        out.push_back(d.id);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void AcceleratorIndex::setCopies(const std::vector<int64_t>& ids, const std::vector<int64_t>& copied, bool known)
{
    for (int64_t id : ids) {
        const std::optional<uint32_t> ord = ordinalOf(id);
        if (!ord)
            continue;
        if (std::binary_search(copied.begin(), copied.end(), id))
            flags_[*ord] |= AcceleratorIndex::copied;
        else
            flags_[*ord] &= uint8_t(~AcceleratorIndex::copied);
    }
    if (known)
        copiesKnown_ = true;
}

} // namespace qm
