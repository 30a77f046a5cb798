#pragma once
// The L2 normalisation every embedding backend and the vector store apply.
// The squares are summed in single precision in index order and one
// reciprocal is multiplied in, so that a vector normalised here and one
// normalised by the store agree bit for bit.
#include <optional>
#include <span>
#include <vector>

namespace qm::Quantizer {

// The vector scaled to length 1; absent for an empty vector or one whose
// squared length is zero, infinite or not a number.
std::optional<std::vector<float>> normalized(std::span<const float> vector);

} // namespace qm::Quantizer
