#pragma once
// What the compiler knows of the user's devices for one search: a snapshot
// built on the main thread just before the search is queued, so later
// changes of the registry or of the online set never reach a running search.
#include <QString>
#include <QStringList>

#include <set>

namespace qm {

struct DeviceSearchInfo {
    // The registry identifier as UUID text, as stored in items.device_id.
    QString id;
    QString label;
    // Lower-cased searchable text of the device; see makeHaystack.
    QString haystack;
    QStringList tags;
    QString location;

    bool operator==(const DeviceSearchInfo&) const = default;

    // Label, location, notes, case number, vendor, model and the tags joined
    // with single blanks, the seven parts joined with single blanks and the
    // whole lower-cased. Empty parts are kept, so they leave runs of blanks.
    static QString makeHaystack(const QString& label, const QString& location, const QString& notes,
                                const QString& caseNumber, const QString& vendor, const QString& model,
                                const QStringList& tags);
};

struct VolumeSearchInfo {
    // The volume record's identifier as UUID text, as stored in items.volume_id.
    QString id;
    QString deviceID;
    QString name;

    bool operator==(const VolumeSearchInfo&) const = default;
};

struct SearchContext {
    // In the application's device order (by label).
    QList<DeviceSearchInfo> devices;
    // Device by device.
    QList<VolumeSearchInfo> volumes;
    std::set<QString> onlineIDs;

    bool operator==(const SearchContext&) const = default;
};

size_t qHash(const DeviceSearchInfo& d, size_t seed = 0);
size_t qHash(const VolumeSearchInfo& v, size_t seed = 0);

} // namespace qm
