/*
 * Scales a vector to unit length: {3, 4} has sum 25 and inverse 0.2, giving about {0.6, 0.8}.
 */
#include "Quantizer.h"

#include <cmath>

namespace qm::Quantizer {

std::optional<std::vector<float>> normalized(std::span<const float> vector)
{
    if (vector.empty())
        return std::nullopt;
    float sum = 0;
    for (const float x : vector)
        sum += x * x;
    // Components around 1e20 overflow when squared, so finite input can be refused too.
    if (!std::isfinite(sum) || !(sum > 0))
        return std::nullopt;
    const float inverse = 1.0f / std::sqrt(sum);
    std::vector<float> out(vector.begin(), vector.end());
    for (float& x : out)
        x *= inverse;
    return out;
}

} // namespace qm::Quantizer
