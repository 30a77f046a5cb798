/*
 * Converts a megabyte setting to bytes, clamped at both ends.
 */
#include "SemanticSettings.h"

#include "Defaults.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace qm {

int64_t SemanticSettings::capBytes(const Defaults& defaults)
{
    constexpr int64_t unit = 1'000'000;
    constexpr int64_t defaultMB = 500;
    constexpr int64_t smallestMB = 10;
    const int64_t megabytes = std::max(defaults.integer(QStringLiteral("semanticCapMB")).value_or(defaultMB), smallestMB);
    // The largest value let through is 9,223,372,036,854, whose product with a million still fits
    // in 64 bits.
    if (megabytes > std::numeric_limits<int64_t>::max() / unit)
        return std::numeric_limits<int64_t>::max();
    return megabytes * unit;
}

} // namespace qm
