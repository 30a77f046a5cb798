#pragma once
// Small result records of the statistics, snapshot and duplicate queries.
#include "ItemKind.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

// One catalogued backup snapshot of a device (a row of `snapshots`).
struct SnapshotInfo {
    int64_t id = 0;
    QString machine;
    QString name;
    QDateTime date;
    int64_t fileCount = 0;

    bool operator==(const SnapshotInfo&) const = default;
};

// One group of files that are copies of each other: by content fingerprint
// (id "h:" + fingerprint) or, for files without one, by name and size
// (id "n:" + name + "|" + size in decimal).
struct DuplicateGroup {
    QString id;
    QString name;     // fingerprint groups: the smallest of the copies' names
    int64_t size = 0; // fingerprint groups: the largest of the copies' sizes
    int64_t copies = 0;
    int64_t deviceCount = 0;
    bool hashBased = false;
    std::optional<QString> hash; // absent for name-and-size groups

    bool operator==(const DuplicateGroup&) const = default;
};

// The present files of one kind on one device.
struct KindStat {
    ItemKind kind = ItemKind::other;
    int64_t count = 0;
    int64_t bytes = 0;

    QString id() const { return ItemKinds::toRaw(kind); }

    bool operator==(const KindStat&) const = default;
};

} // namespace qm
