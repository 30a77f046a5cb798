#pragma once
// How a number of matches reads. Counts stop at 100,001, which stands for
// "more than 100,000": shown as a number it would read as exact.
#include <QString>

#include <cstdint>

namespace qm::MatchTotal {

inline constexpr int64_t cap = 100001;

inline bool isCapped(int64_t total)
{
    return total >= cap;
}

// "more than 100,000" for the capped count, else the number in the locale's
// grouped form ("12,345").
QString text(int64_t total);

} // namespace qm::MatchTotal
