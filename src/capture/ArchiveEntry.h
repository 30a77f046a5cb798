#pragma once
// One member of an archive as the listing tool reports it: its path inside
// the archive ("/"-separated, no trailing "/"), whether it is a folder, its
// expanded size (0 when the tool gives none) and its modification time read
// in the local time zone (absent when it cannot be read).
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct ArchiveEntry {
    QString path;
    bool isDir = false;
    int64_t size = 0;
    std::optional<QDateTime> modified;

    bool operator==(const ArchiveEntry&) const = default;
};

} // namespace qm
