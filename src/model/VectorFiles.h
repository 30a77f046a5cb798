#pragma once
// The folder of meaning-search vector files (".vec", one per device and
// embedding model). The catalog only names the folder and reports how much
// the files take; making the value touches nothing on disk.
#include <QString>

#include <cstdint>

namespace qm {

struct VectorFiles {
    QString directory;

    // Sum of the sizes of the ".vec" files directly in `directory`. A folder
    // that cannot be listed counts as empty, an unreadable size as 0.
    int64_t totalBytes() const;

    bool operator==(const VectorFiles&) const = default;
};

} // namespace qm
