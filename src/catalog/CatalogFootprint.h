#pragma once
// How much disk space the catalog folder takes, by part, and what is left
// on its volume. Backups and restore staging files are not counted.
#include <cstdint>
#include <optional>

namespace qm {

struct CatalogFootprint {
    int64_t database = 0;   // catalog.sqlite with its -wal and -shm files
    int64_t thumbnails = 0; // everything under Thumbnails
    int64_t vectors = 0;    // the vector files under Vectors
    int64_t other = 0;      // the registry store Catalog.store with its -wal and -shm
    std::optional<int64_t> free; // absent when the volume cannot be measured

    bool operator==(const CatalogFootprint&) const = default;
};

} // namespace qm
