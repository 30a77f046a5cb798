#pragma once
// Content fingerprints of files: a SHA-256 digest written as text behind a
// prefix that names how it was computed. "p256:" covers the size, the first
// MiB and, above 2 MiB, the last MiB; "sha256:" covers the whole content.
// Stored fingerprints depend on these exact rules, so they never change.
//
// Only regular files are opened, and without blocking, so a FIFO or a device
// node met during a scan can never hang it. Nothing is kept between calls;
// calls may run in parallel.
#include "HashMode.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qm::FileHasher {

inline constexpr int64_t blockSize = 1'048'576;
inline constexpr int64_t tailThreshold = 2'097'152;

// `size` is the byte size as the caller knows it (the catalog's, for a
// verification); the partial fingerprint depends on it. Absent for
// HashMode::none, for anything that is not a readable regular file, and when
// a read fails part-way.
std::optional<QString> hash(const QString& path, int64_t size, HashMode mode);

} // namespace qm::FileHasher
