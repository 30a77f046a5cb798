#pragma once
// The distinct terms an index build has met, each with a number in the
// order first met: their bytes one after another, and an open-addressed
// table of their numbers, each beside 32 bits of its term's hash so a probe
// reads the term's bytes only when those agree. About 20 bytes a term
// beside its bytes, where a map of strings spent some 140 (a node, a string,
// a bucket); a catalog of ten million items holds about as many terms.
// Numbers and offsets are 32 bits wide, as the index's own term tables are.
#include "GrowingArray.h"

#include <cstdint>
#include <string_view>

namespace qm {

class AcceleratorTermTable {
public:
    AcceleratorTermTable();
    // The term's number; a term not met before gets the next one. Raises
    // std::length_error past what 32 bits number or address.
    uint32_t idOf(std::string_view term);
    size_t size() const { return start_.size() - 1; }
    std::string_view term(uint32_t id) const
    {
        return std::string_view(text_.data() + start_[id], start_[id + 1] - start_[id]);
    }
    // The bytes of all the terms.
    size_t bytes() const { return text_.size(); }
    // No more terms come: frees the lookup table, keeping the terms.
    void stopAdding() { slots_.release(); }

private:
    void rehash(size_t slots);

    GrowingArray<char> text_;
    GrowingArray<uint32_t> start_; // per term, then the end of the last
    // Per slot: 0, or the term's hash in the high half and its number + 1.
    GrowingArray<uint64_t> slots_;
};

} // namespace qm
