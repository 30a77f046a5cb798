#pragma once
// The folder of meaning-search vector files (".vec", one per device and
// embedding model) and how their names are made. The catalog only names the
// folder and reports how much the files take; making the value touches
// nothing on disk. The names are stored identity: a device's vectors of one
// model are found again only under the same name, so neither rule may change.
#include <QString>

#include <cstdint>
#include <vector>

namespace qm {

struct VectorFiles {
    QString directory;

    // The paths of the files directly in `directory` whose extension is
    // exactly "vec", in the order the file system lists them; a folder that
    // cannot be listed gives none.
    std::vector<QString> allFiles() const;

    // Sum of the sizes of those files; an unreadable size counts as 0.
    int64_t totalBytes() const;

    // 64-bit FNV-1a over the UTF-8 of a model id, in lower-case hexadecimal
    // without leading zeros. The offset basis is not the usual one; stored
    // file names depend on this exact value.
    static QString hash(const QString& modelID);

    // A device id made safe for a file name: letters, numbers (in the
    // Unicode sense) and "-" are kept, every other character becomes "_".
    static QString safeName(const QString& deviceID);

    bool operator==(const VectorFiles&) const = default;
};

} // namespace qm
