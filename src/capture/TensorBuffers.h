#pragma once
// The float buffers of one model run. A run makes a new activation map for
// each layer, several megabytes each, while the maps no later layer reads
// die; from the allocator, each would be a fresh mapping whose pages fault
// in and are zeroed again, which cost more than the layer's arithmetic.
// Here the buffers of maps that died are lent to the later layers of the
// same run, and all of them go back to the system when the run ends.
#include <cstddef>
#include <vector>

namespace qm {

class TensorBuffers {
public:
    // A buffer of `n` floats whose contents are left to the caller to write.
    std::vector<float> take(size_t n)
    {
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->capacity() >= n && (best == free_.end() || it->capacity() < best->capacity()))
                best = it;
        }
        if (best == free_.end())
            return std::vector<float>(n);
        std::vector<float> buffer = std::move(*best);
        free_.erase(best);
        buffer.resize(n);
        return buffer;
    }

    // Keeps a dead map's buffer for a later layer, the last two only: more
    // would hold the maps of the network's wide early layers through its
    // narrow later ones. Small buffers are the allocator's cheap case.
    void give(std::vector<float>&& buffer)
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
    std::vector<std::vector<float>> free_;
};

} // namespace qm
