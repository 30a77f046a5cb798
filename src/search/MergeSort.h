#pragma once
// A stable merge sort for comparisons that are not strict weak orders. The
// hybrid order of search results treats scores within a small tolerance as
// equal, so near scores tie with their neighbours but not with each other;
// std::sort and std::stable_sort are undefined with such a comparison (and
// may read out of bounds). Here every merge step moves exactly one element
// from one of two bounded runs, so any comparison yields a permutation of
// the input, and an element only moves ahead of an earlier one when the
// comparison says it truly comes first.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm {

template <class T, class Before>
void mergeSort(std::vector<T>& items, Before before)
{
    const size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (before(items[j], items[i]))
                    buffer[k++] = items[j++];
                else
                    buffer[k++] = items[i++];
            }
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

} // namespace qm
