#pragma once
// The small seeded generator behind the sample catalog: the same seed always
// gives the same sequence, on every machine, so a demo catalog generated
// twice holds the same names, sizes and attributes.
#include <cstdint>

namespace qm {

struct SplitMix64 {
    uint64_t state = 0;

    constexpr explicit SplitMix64(uint64_t seed = 0) : state(seed) {}

    constexpr uint64_t next()
    {
        state += 0x9e3779b97f4a7c15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Uniform in 0 ... upperBound - 1 (upperBound at least 1): a 128-bit
    // product, redrawn while its low half falls in the biased sliver.
    constexpr uint64_t next(uint64_t upperBound)
    {
        unsigned __int128 m = static_cast<unsigned __int128>(next()) * upperBound;
        if (static_cast<uint64_t>(m) < upperBound) {
            const uint64_t t = (0 - upperBound) % upperBound;
            while (static_cast<uint64_t>(m) < t)
                m = static_cast<unsigned __int128>(next()) * upperBound;
        }
        return static_cast<uint64_t>(m >> 64);
    }

    // Uniform in lo ... hi.
    constexpr int64_t draw(int64_t lo, int64_t hi)
    {
        return lo + static_cast<int64_t>(next(static_cast<uint64_t>(hi - lo) + 1));
    }
};

} // namespace qm
