#pragma once
// The user's settings of meaning indexing, read afresh each time they are
// needed so that a change applies from the next device on.
#include <cstdint>

namespace qm {

class Defaults;

namespace SemanticSettings {

// "semanticCapMB" in bytes (megabytes of 1,000,000): 500 MB when absent or
// not an integer, never below 10 MB, and a value too large for a byte count
// gives the largest one instead of overflowing.
int64_t capBytes(const Defaults& defaults);

} // namespace SemanticSettings

} // namespace qm
