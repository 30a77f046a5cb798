#pragma once
// A map from a key to a row index with open addressing and linear probing:
// two flat arrays, no node per entry. The vector store keeps one entry per
// (item, locator) and one per item for files of a million rows, where a
// node-based map would cost tens of megabytes and a cache miss per step.
// Nothing is ever erased, only assigned or cleared as a whole.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

template <class Key, class Hash>
class FlatRowMap {
public:
    // The row stored for `key`, or -1.
    int32_t find(const Key& key) const
    {
        if (values_.empty())
            return -1;
        for (size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            if (values_[i] < 0)
                return -1;
            if (keys_[i] == key)
                return values_[i];
        }
    }

    // Stores `row` for `key` and gives the row it replaces, or -1.
    int32_t assign(const Key& key, int32_t row)
    {
        if ((size_ + 1) * 10 > values_.size() * 7)
            grow();
        for (size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            if (values_[i] < 0) {
                keys_[i] = key;
                values_[i] = row;
                ++size_;
                return -1;
            }
            if (keys_[i] == key) {
                const int32_t old = values_[i];
                values_[i] = row;
                return old;
            }
        }
    }

    // Room for `count` entries without growing on the way.
    void reserve(size_t count)
    {
        while (count * 10 > values_.size() * 7)
            grow();
    }

    void clear()
    {
        keys_.clear();
        values_.clear();
        keys_.shrink_to_fit();
        values_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
    }

    size_t size() const { return size_; }
    size_t bytes() const { return keys_.capacity() * sizeof(Key) + values_.capacity() * sizeof(int32_t); }

private:
    void grow()
    {
        const size_t capacity = values_.empty() ? 64 : values_.size() * 2;
        std::vector<Key> oldKeys(capacity);
        std::vector<int32_t> oldValues(capacity, -1);
        oldKeys.swap(keys_);
        oldValues.swap(values_);
        mask_ = capacity - 1;
        size_ = 0;
        for (size_t i = 0; i < oldValues.size(); ++i) {
            if (oldValues[i] >= 0)
                assign(oldKeys[i], oldValues[i]);
        }
    }

    std::vector<Key> keys_;
    std::vector<int32_t> values_; // -1 marks an empty slot
    size_t size_ = 0;
    size_t mask_ = 0;
};

// A fast 64-bit mix (the finaliser of splitmix64) for integer keys.
inline uint64_t mixBits(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

} // namespace qm
