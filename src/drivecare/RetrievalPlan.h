#pragma once
// Which drives to fetch from the shelf for a list of wanted items, in which
// order, and which other drives hold copies that could stand in; and the
// plain-text pull checklist printed from it. The catalog knows nothing of
// labels, shelf locations or what is connected now, so the caller hands
// those in as DeviceMeta.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct RetrievalStep {
    QString deviceID;
    QString label;    // from the device facts, or deviceID
    QString location; // may be empty
    bool online = false;
    int64_t itemCount = 0;
    int64_t totalBytes = 0;
    QList<int64_t> itemIDs;
    QStringList alternates; // labels of other drives with copies, by code point
    bool operator==(const RetrievalStep&) const = default;
};

struct RetrievalPlan {
    // What the caller knows of a device that the catalog does not.
    struct DeviceMeta {
        QString label;
        QString location;
        bool online = false;
        bool operator==(const DeviceMeta&) const = default;
    };

    static constexpr int listedItemsPerStep = 20;

    QList<RetrievalStep> steps; // online first, then more items, then more bytes
    int64_t totalItems = 0;
    int64_t totalBytes = 0;
    // The bytes of each item in the plan; a folder's are those of its files.
    QHash<int64_t, int64_t> itemBytes;
    bool operator==(const RetrievalPlan&) const = default;

    // Lines joined by "\n", none after the last. Byte amounts are always
    // decimal: a checklist is printed and pasted where the reader's display
    // setting means nothing. Each stop lists the names of at most its first
    // listedItemsPerStep ids; an id without a name still takes a place.
    QString renderChecklist(const QHash<int64_t, QString>& itemNames) const;
};

// Orders labels by the Unicode code points of their canonically composed
// text (not by UTF-16 units, not by locale) and drops canonically equal
// repeats, keeping the first spelling met.
QStringList sortedAlternates(const QStringList& labels);

} // namespace qm
