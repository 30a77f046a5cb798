#pragma once
// The built-in embedding's word table, mapped read-only from
// "word-vectors.bin" (written by wordvectors/make-word-vectors.mjs): for each
// word its weight and its 8-bit vector with a per-word scale, the entries
// sorted by the word's UTF-8 bytes so a lookup is a binary search over the
// mapping with nothing parsed or copied at load. The whole layout is checked
// once at open, so a truncated or damaged file is refused there and no
// lookup can read outside the mapping. Immutable once open, so it is safe
// to share between threads.
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace qm {

class WordVectorTable {
public:
    // The table at `path`, or null with `error` set when it is missing,
    // cut short or malformed.
    static std::unique_ptr<WordVectorTable> open(const QString& path, QString* error = nullptr);
    ~WordVectorTable();
    WordVectorTable(const WordVectorTable&) = delete;
    WordVectorTable& operator=(const WordVectorTable&) = delete;

    int dimension() const { return dim_; }
    int count() const { return count_; }

    // The entry of a word given as UTF-8 bytes, or -1.
    int find(std::string_view word) const;
    std::string_view word(int entry) const;
    float weight(int entry) const;
    float scale(int entry) const;
    const int8_t* components(int entry) const { return vectors_ + size_t(entry) * size_t(dim_); }

private:
    WordVectorTable() = default;

    const unsigned char* map_ = nullptr;
    size_t mapSize_ = 0;
    int dim_ = 0;
    int count_ = 0;
    const unsigned char* entries_ = nullptr;
    const int8_t* vectors_ = nullptr;
    const char* pool_ = nullptr;
};

} // namespace qm
