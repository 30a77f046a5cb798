#pragma once
// 64-bit hashes (image and frame hashes) are unsigned in memory, but SQLite
// integers are signed: they are stored as signed integers with the same
// bits, so every writer binds them the same way and a reader's uint64_t
// cast gives the hash back unchanged.
#include "SQLValue.h"

#include <cstdint>
#include <optional>

namespace qm {

inline SQLValue hashValue(const std::optional<uint64_t>& h)
{
    if (!h)
        return SQLValue::null();
    return SQLValue(static_cast<long long>(static_cast<int64_t>(*h)));
}

} // namespace qm
