#pragma once
// The streaming reader of a catalog export. The file is read twice with
// RapidJSON's SAX parser (iterative, so nesting cannot exhaust the stack,
// and validating UTF-8), never held whole: a million-item file costs one
// item of memory.
//
// The first pass checks everything and learns the devices and volumes: a
// file that is not an export, is not valid JSON, nests deeper than any
// export does, or holds an unsafe path or name, a count that is fractional,
// negative or beyond 64 bits, or a date outside the years 1 to 9999 is
// refused whole, naming the device, the item and the reason. Members of the
// wrong type count as absent, as the format always allowed; an item without
// a path is skipped. The second pass hands over the items of the devices
// the caller keeps, converted, in file order; it checks everything again,
// so a file changed in between cannot slip anything past the first pass.
#include "ItemKind.h"
#include "NumericMetadata.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

struct ImportedVolume {
    std::optional<QString> fileID; // the "id" the file's items name it by
    QString name = QStringLiteral("Volume");
    QString volumeUUID;
    QString fsType;
    int64_t capacity = 0;
    int64_t free = 0;
    QStringList identityKeys;
};

struct ImportedDevice {
    QStringList identityKeys;
    QString label = QStringLiteral("Imported device");
    QString kind = QStringLiteral("other"); // always a known kind's raw value
    QString vendor, model, serial, filesystem, notes, location, serverShare, discID, caseNumber;
    int64_t capacity = 0;
    int64_t usedSpace = 0;
    QStringList tags;
    QList<ImportedVolume> volumes;
    int64_t items = 0; // items with a path, in the array that counts
    // Which "items" array counts (the last, when the member repeats; 0 for
    // none) and whether it held only objects; the second pass reads it alone.
    int itemsArray = 0;
    bool itemsUsable = true;
};

// One item as the file gives it, checked.
struct ImportedItem {
    QString volumeID; // the file's volume id; empty when absent
    QString path;
    QString name;
    QString ext;
    bool isDir = false;
    int64_t size = 0;
    std::optional<QDateTime> created, modified, snapFirst, snapLast;
    ItemKind kind = ItemKind::other;
    std::optional<QString> uti, hash;
    bool inArchive = false;
    int64_t snapCount = 0;
    bool deleted = false;
    std::optional<QString> attrsJSON; // the groups re-encoded; absent without groups
    QString metaText;
    NumericMetadata numeric; // taken, duration, pixel size, bit rate and pages, from the groups
};

namespace ImportReader {

// Deepest nesting any export has is seven levels; far more is refused.
inline constexpr int maxDepth = 64;

// Both passes ask `stop` (when given) now and then, and end with
// ImportError::cancelled once it says yes.

// Pass 1: the devices of the file in file order. Raises ImportError.
QList<ImportedDevice> readDevices(const QString& path, const std::function<bool()>& stop = {});

// Pass 2, given what pass 1 returned: `item` is called for each item of
// every device whose index (in file order) `wanted` accepts. Raises ImportError, or what `item` raises.
void readItems(const QString& path, const QList<ImportedDevice>& devices, const std::function<bool(int device)>& wanted,
               const std::function<void(int device, const ImportedItem& item)>& item,
               const std::function<bool()>& stop = {});

} // namespace ImportReader

} // namespace qm
