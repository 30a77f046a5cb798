#pragma once
// An array of plain values that grows with realloc rather than by copying
// into a new block: a block large enough to be mapped on its own grows by
// having its pages remapped, so growing never holds the old copy beside the
// new one, and capacity not yet written costs no memory. The index's builder
// keeps its large tables in these; at ten million items a table of a few
// hundred megabytes doubling into a fresh copy was the build's peak.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qm {

template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray& o) { append(o.p_, o.n_); }
    GrowingArray(GrowingArray&& o) noexcept { swap(o); }
    GrowingArray& operator=(GrowingArray o) noexcept
    {
        swap(o);
        return *this;
    }
    ~GrowingArray() { std::free(p_); }
    void swap(GrowingArray& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(cap_, o.cap_);
    }

    size_t size() const { return n_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return n_ == 0; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T* begin() { return p_; }
    T* end() { return p_ + n_; }
    const T* begin() const { return p_; }
    const T* end() const { return p_ + n_; }
    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T& back() { return p_[n_ - 1]; }
    const T& back() const { return p_[n_ - 1]; }

    // As with a vector, the value may be one of this array's own: it is
    // taken before the block can move.
    void push_back(const T& v)
    {
        const T value = v;
        if (n_ == cap_)
            grow(n_ + 1);
        p_[n_++] = value;
    }
    void append(const T* p, size_t n)
    {
        if (n == 0)
            return;
        const bool own = p >= p_ && p < p_ + n_;
        const size_t at = own ? size_t(p - p_) : 0;
        if (n_ + n > cap_)
            grow(n_ + n);
        std::memcpy(static_cast<void*>(p_ + n_), own ? p_ + at : p, n * sizeof(T));
        n_ += n;
    }
    // `n` values, those past the current size set to `v`.
    void resize(size_t n, const T& v = T())
    {
        const T value = v;
        if (n > cap_)
            reallocate(n);
        for (size_t i = n_; i < n; ++i)
            p_[i] = value;
        n_ = n;
    }
    void reserve(size_t n)
    {
        if (n > cap_)
            reallocate(n);
    }
    void shrink_to_fit()
    {
        if (n_ == 0) {
            release();
        } else if (cap_ > n_) {
            reallocate(n_);
        }
    }
    void clear() { n_ = 0; }
    // Empty, and holding no memory.
    void release()
    {
        std::free(p_);
        p_ = nullptr;
        n_ = cap_ = 0;
    }

private:
    void grow(size_t least)
    {
        size_t next = cap_ < 16 ? 16 : cap_ * 2;
        if (next < least)
            next = least;
        reallocate(next);
    }
    void reallocate(size_t cap)
    {
        void* p = std::realloc(static_cast<void*>(p_), cap * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        p_ = static_cast<T*>(p);
        cap_ = cap;
    }

    T* p_ = nullptr;
    size_t n_ = 0;
    size_t cap_ = 0;
};

} // namespace qm
