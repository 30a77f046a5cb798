#pragma once
// The small values the whole application exchanges through AppState. Those
// with equality notify observers only when a new value differs; AlertInfo,
// ConnectionBanner and ScanRequest carry an identity (and ScanRequest an
// action), so they have no equality and every assignment of one notifies.
#include "DeviceKind.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

// What the main window's source list has selected.
struct SidebarItem {
    enum class Kind { dashboard, search, wanted, recents, duplicates, spaceMap, savedSearch, device, tag };
    Kind kind = Kind::dashboard;
    QUuid id;    // savedSearch, device
    QString tag; // tag, compared with letter case

    static SidebarItem dashboard() { return {}; }
    static SidebarItem savedSearch(const QUuid& id) { return {Kind::savedSearch, id, {}}; }
    static SidebarItem device(const QUuid& id) { return {Kind::device, id, {}}; }
    static SidebarItem tagged(const QString& tag) { return {Kind::tag, {}, tag}; }
    static SidebarItem of(Kind kind) { return {kind, {}, {}}; }

    bool operator==(const SidebarItem&) const = default;
};

size_t qHash(const SidebarItem& item, size_t seed = 0);

struct AlertInfo {
    QUuid id = QUuid::createUuid(); // a new one for every alert built
    QString title;
    QString message;

    AlertInfo() = default;
    AlertInfo(QString title, QString message) : title(std::move(title)), message(std::move(message)) {}
};

struct ConnectionBanner {
    QUuid id = QUuid::createUuid();
    QUuid deviceID;
    std::optional<QUuid> volumeID;
    QString message;
    bool offersRescan = false;
};

// The cached summary of one device for views that need only its label,
// where to find it and its kind.
struct DeviceBrief {
    QUuid id;
    QString label;
    QString location; // the device's location description
    DeviceKind kind = DeviceKind::other;

    bool operator==(const DeviceBrief&) const = default;
};

size_t qHash(const DeviceBrief& brief, size_t seed = 0);

// A scan waiting for the user's options.
struct ScanRequest {
    QUuid id = QUuid::createUuid();
    QUuid deviceID;
    QUuid volumeID;
    QString subpath; // empty for the whole volume
    QString mountPath;
    // Handed to the scan and run when it ends, on whatever thread that is.
    std::shared_ptr<std::function<void()>> cleanup;
};

// One tag with its use count (items and devices together). Lists of these
// have no equality of their own: a reload always notifies.
struct TagUse {
    QString tag;
    int64_t count = 0;
};

// Meaning-indexing progress of one device: items handled in this run, items
// pending when the run began. No equality: every report notifies.
struct IndexingProgress {
    int64_t done = 0;
    int64_t pending = 0;
};

} // namespace qm
