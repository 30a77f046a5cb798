#pragma once
// The file totals of one folder of a device (or of the files lying directly
// in its root), as the space map, the packing advice and the retirement
// report see them. Only countable files are in a total: present files of
// positive size that are not archive members; snapshot rows count.
#include <QString>

#include <cstdint>

namespace qm {

struct FolderAggregate {
    static inline const QString rootFilesName = QStringLiteral("(root files)");

    QString deviceID;
    QString path; // relative to the volume root; "" for the root files
    QString name; // last component of path, or rootFilesName
    int64_t bytes = 0;
    int64_t fileCount = 0;
    int depth = 0; // 0 at the top level; below a folder, the components of path

    QString id() const { return deviceID + QLatin1Char('|') + path; }
    bool operator==(const FolderAggregate&) const = default;
};

} // namespace qm
