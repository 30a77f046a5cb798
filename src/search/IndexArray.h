#pragma once
// One array of the accelerator's index: either its own vector, or a view
// of bytes that something else keeps alive (a mapped index file). Reading
// never copies; the first change of a viewed array copies it into a vector
// of its own, so a mapping is never written through. For char, it reads as
// a byte string. Its own values grow in place where the system can
// (GrowingArray.h): a build appends to a dozen arrays of millions of items.
#include "GrowingArray.h"

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace qm {

template <class T>
class IndexArray {
public:
    IndexArray() = default;
    IndexArray(const IndexArray& o) : own_(o.own_), viewed_(o.viewed_)
    {
        if (viewed_) {
            p_ = o.p_;
            n_ = o.n_;
        } else {
            sync();
        }
    }
    IndexArray& operator=(const IndexArray& o)
    {
        if (this != &o) {
            own_ = o.own_;
            viewed_ = o.viewed_;
            if (viewed_) {
                p_ = o.p_;
                n_ = o.n_;
            } else {
                sync();
            }
        }
        return *this;
    }

    // Reads `n` values at `p`, which must outlive this array (or its first change).
    void view(const T* p, size_t n)
    {
        own_.release();
        viewed_ = true;
        p_ = p;
        n_ = n;
    }
    bool isViewed() const { return viewed_; }
    // Views `more` values past those viewed, which the caller knows lie in
    // the same memory (a view only).
    void viewMore(size_t more)
    {
        if (viewed_)
            n_ += more;
    }

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const T* data() const { return p_; }
    const T* begin() const { return p_; }
    const T* end() const { return p_ + n_; }
    const T& back() const { return p_[n_ - 1]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T& operator[](size_t i)
    {
        own();
        return own_[i];
    }
    // Heap bytes held; a view counts its bytes too, as the pages it reads.
    size_t capacity() const { return viewed_ ? n_ : own_.capacity(); }

    void push_back(const T& v)
    {
        own();
        own_.push_back(v);
        sync();
    }
    void reserve(size_t n)
    {
        own();
        own_.reserve(n);
        sync();
    }
    void shrink_to_fit()
    {
        if (!viewed_) {
            own_.shrink_to_fit();
            sync();
        }
    }
    void assign(size_t n, const T& v)
    {
        viewed_ = false;
        own_.clear();
        own_.resize(n, v);
        sync();
    }
    void append(const T* p, size_t n)
    {
        own();
        own_.append(p, n);
        sync();
    }
    IndexArray& operator+=(std::string_view s)
        requires std::is_same_v<T, char>
    {
        append(s.data(), s.size());
        return *this;
    }
    operator std::string_view() const
        requires std::is_same_v<T, char>
    {
        return std::string_view(p_, n_);
    }

private:
    void own()
    {
        if (viewed_) {
            own_.clear();
            own_.append(p_, n_);
            viewed_ = false;
            sync();
        }
    }
    void sync()
    {
        p_ = own_.data();
        n_ = own_.size();
    }

    GrowingArray<T> own_;
    bool viewed_ = false;
    const T* p_ = nullptr;
    size_t n_ = 0;
};

} // namespace qm
