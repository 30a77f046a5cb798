/*
 * Numbers distinct strings in order of arrival by linear probing over packed slots, which are
 * rebuilt at twice the size as they fill; idOf() needs those slots, so it must not follow
 * stopAdding().
 */
#include "AcceleratorTermTable.h"

#include <functional>
#include <stdexcept>

namespace qm {

namespace {

uint32_t hashOf(std::string_view term)
{
    const uint64_t h = std::hash<std::string_view>()(term);
    return uint32_t(h ^ (h >> 32));
}

} // namespace

AcceleratorTermTable::AcceleratorTermTable()
{
    start_.push_back(0);
    // A power of two, so that size - 1 works as a mask; the 49,153rd term is the first to double
    // it.
    rehash(size_t(1) << 16);
}

uint32_t AcceleratorTermTable::idOf(std::string_view term)
{
    const uint32_t h = hashOf(term);
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const uint64_t slot = slots_[at];
        if (uint32_t(slot >> 32) == h && this->term(uint32_t(slot) - 1) == term)
            return uint32_t(slot) - 1;
    }
    const size_t id = size();
    // Checked before anything is appended, so a throw leaves the table unchanged.
    if (id >= UINT32_MAX - 1 || text_.size() + term.size() > UINT32_MAX)
        throw std::length_error("more terms than the index holds");
    text_.append(term.data(), term.size());
    start_.push_back(uint32_t(text_.size()));
    // Storing id + 1 keeps term 0 with hash 0 distinct from an empty slot.
    slots_[at] = (uint64_t(h) << 32) | (id + 1);
    // At most three quarters full, so that a miss ends soon.
    if ((id + 1) * 4 > slots_.size() * 3)
        rehash(slots_.size() * 2);
    return uint32_t(id);
}

void AcceleratorTermTable::rehash(size_t slots)
{
    GrowingArray<uint64_t> fresh;
    fresh.resize(slots, 0);
    const size_t mask = slots - 1;
    for (const uint64_t slot : slots_)
        if (slot != 0) {
            // The stored hash is enough to place a slot again, without reading term bytes.
            size_t at = (slot >> 32) & mask;
            while (fresh[at] != 0)
                at = (at + 1) & mask;
            fresh[at] = slot;
        }
    slots_.swap(fresh);
}

} // namespace qm
