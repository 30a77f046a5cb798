#pragma once
// The float buffers of one model run. A run makes a new activation map for
// each layer, several megabytes each, while the maps no later layer reads
// die; from the allocator, each would be a fresh mapping whose pages fault
// in and are zeroed again, which cost more than the layer's arithmetic.
// Here the buffers of maps that died are lent to the later layers of the
// same run, and all of them go back to the system when the run ends.
#include "GraphModel.h"

#include <cstddef>
#include <vector>

namespace qm {

class TensorBuffers {
public:
    // A buffer of `n` floats whose contents are left to the caller to write.
    // A kept buffer more than twice as large is not lent: the map would
    // hold the excess as long as it lives, which may be to the run's end.
    // When none fits, the kept ones go back before a new one is made, so
    // they never add to the run's peak.
    Floats take(size_t n)
    {
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->capacity() >= n && it->capacity() <= 2 * n
                && (best == free_.end() || it->capacity() < best->capacity()))
                best = it;
        }
        if (best == free_.end()) {
            free_.clear();
            return Floats(n);
        }
        Floats buffer = std::move(*best);
        free_.erase(best);
        buffer.resize(n);
        return buffer;
    }

    // Keeps a dead map's buffer for a later layer, the last two only: more
    // would hold the maps of the network's wide early layers through its
    // narrow later ones. Small buffers are the allocator's cheap case.
    void give(Floats&& buffer)
    {
        if (buffer.capacity() < kKeptFloats)
            return;
        free_.push_back(std::move(buffer));
        if (free_.size() > kKeptBuffers)
            free_.erase(free_.begin());
    }

private:
    static constexpr size_t kKeptFloats = size_t(1) << 18;
    static constexpr size_t kKeptBuffers = 2;
    std::vector<Floats> free_;
};

} // namespace qm
