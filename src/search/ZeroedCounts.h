#pragma once
// A count per item, every one zero between queries, for a query that adds
// up its phrases' weights item by item. Taken from calloc: a block that
// large is fresh pages of zeros, which the system hands over only when they
// are first written, so a query touching few items costs few pages, where
// setting a vector to ten million zeros writes 40 MB per phrase. Whoever
// adds to the counts puts back the zeros it changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace qm {

class ZeroedCounts {
public:
    ZeroedCounts() = default;
    ZeroedCounts(const ZeroedCounts&) = delete;
    ZeroedCounts& operator=(const ZeroedCounts&) = delete;
    ZeroedCounts(ZeroedCounts&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    ZeroedCounts& operator=(ZeroedCounts&& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~ZeroedCounts() { std::free(p_); }

    // At least `n` counts, all zero (they are already, between queries).
    void ensure(size_t n)
    {
        if (n <= n_)
            return;
        std::free(p_);
        n_ = 0;
        p_ = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
        if (!p_)
            throw std::bad_alloc();
        n_ = n;
    }
    uint32_t& operator[](size_t i) { return p_[i]; }
    uint32_t operator[](size_t i) const { return p_[i]; }

private:
    uint32_t* p_ = nullptr;
    size_t n_ = 0;
};

} // namespace qm
