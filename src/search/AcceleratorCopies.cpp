// Copy flags after changes: which items may have gained or lost a copy
// with a change, found from the copy keys the index holds of every item,
// so that their flags can be read again instead of the whole set being
// rebuilt.
#include "AcceleratorIndex.h"

#include <algorithm>
#include <unordered_set>

namespace qm {

namespace {

uint32_t keyHash(char kind, std::string_view a, std::string_view b)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&](std::string_view s) {
        for (char c : s)
            h = (h ^ uint8_t(c)) * 0x100000001b3ULL;
    };
    add(std::string_view(&kind, 1));
    add(a);
    add(b);
    const uint32_t out = uint32_t(h ^ (h >> 32));
    return out ? out : 1;
}

// One bit per key's low 16 bits: rules most items out before the set is asked.
class KeyBits {
public:
    void set(uint32_t k) { bits_[(k & 0xFFFF) >> 6] |= uint64_t(1) << (k & 63); }
    bool has(uint32_t k) const { return (bits_[(k & 0xFFFF) >> 6] >> (k & 63)) & 1; }

private:
    std::vector<uint64_t> bits_ = std::vector<uint64_t>(1024, 0);
};

} // namespace

std::array<uint32_t, 2> AcceleratorIndex::copyKeysOf(const Document& d)
{
    if (!d.hasItem)
        return {0, 0};
    // A fingerprint is compared whatever the other item is; a name and size
    // only between files of some size outside archives.
    const bool byName = !d.isDir && !d.copy.inArchive && d.size > 0;
    const uint64_t size = uint64_t(d.size);
    return {d.copy.hash ? keyHash('h', *d.copy.hash, {}) : 0,
            byName ? keyHash('n', std::string_view(reinterpret_cast<const char*>(&size), sizeof size), d.copy.name)
                   : 0};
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
    std::unordered_set<uint32_t> keys;
    std::vector<int64_t> out = ids;
    for (int64_t id : ids)
        if (const std::optional<uint32_t> ord = ordinalOf(id))
            for (const IndexArray<uint32_t>& k : copyKey_)
                if (k[*ord])
                    keys.insert(k[*ord]);
    for (const Document& d : docs) {
        out.push_back(d.id);
        for (uint32_t k : copyKeysOf(d))
            if (k)
                keys.insert(k);
    }
    if (!keys.empty()) {
        KeyBits bits;
        for (uint32_t k : keys)
            bits.set(k);
        auto wanted = [&](uint32_t k) { return k && bits.has(k) && keys.count(k); };
        size_t partners = 0;
        for (size_t ord = 0; ord < ids_.size(); ++ord)
            if (wanted(copyKey_[0][ord]) || wanted(copyKey_[1][ord])) {
                out.push_back(int64_t(ids_[ord]));
                if (++partners > most)
                    return std::nullopt;
            }
    }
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
