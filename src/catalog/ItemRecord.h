#pragma once
// What the item writer takes in and what it reads back before comparing a
// folder with the disk. Paths are relative to the volume root without a
// leading "/"; `parent` is the path without its last component (empty at the
// root). Devices and volumes are named by the registry's identifier text.
#include "CaptureSignal.h"
#include "ItemKind.h"
#include "ItemSignals.h"
#include "NumericMetadata.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

// One file or folder as a scan, an import or the sample data hands it to the
// writer.
struct ItemRecord {
    QString deviceID;
    QString volumeID;
    QString parent;
    QString path;
    QString name;
    QString ext; // empty when none; scans record it in lower case
    bool isDir = false;
    int64_t size = 0;
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    ItemKind kind = ItemKind::other;
    std::optional<QString> uti;
    std::optional<QString> hash; // with its "p256:" or "sha256:" prefix
    int64_t inode = 0;
    bool inArchive = false;
    std::optional<QString> attrsJSON;
    // The attribute groups' search text only; the writer appends the text of
    // the derived signals itself.
    QString metaText;
    QStringList tags; // automatic tags
    std::optional<QByteArray> thumbnail; // JPEG
    int64_t snapCount = 0;
    std::optional<QDateTime> snapFirst;
    std::optional<QDateTime> snapLast;
    NumericMetadata numeric;
    std::optional<QString> contentText;
    int64_t contentState = 0;
    CaptureSignal captured;
    // The item's derived signals (`signals` is a Qt keyword).
    ItemSignals derived;

    bool operator==(const ItemRecord&) const = default;
};

// The stored state of one child of a folder, keyed by its name. Dates stay
// raw seconds so the scanner compares them with the disk's exactly.
struct ExistingItem {
    int64_t id = 0;
    int64_t size = 0;
    std::optional<double> modified;
    bool isDir = false;
    int64_t inode = 0;
    bool deleted = false;
    bool hasThumb = false;
    bool hasHash = false;
    bool hasAttrs = false;
    QString kind; // as stored, not converted
    std::optional<double> snapLast;
    int64_t contentState = 0;
    int64_t sigs = 0;

    bool operator==(const ExistingItem&) const = default;
};

} // namespace qm
