#pragma once
// The platform sources one probe reads: the mount table, the device facts,
// the volume's space statistics and its root listing. The system environment
// uses the real ones; tests put fixtures and fakes in their place.
#include "DeviceFacts.h"
#include "MountTable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

struct SpaceReading {
    int error = 0;          // errno of a failed statvfs; 0 when it succeeded
    int64_t capacity = 0;
    int64_t free = 0;       // available to an unprivileged user
    bool readOnly = false;
};

struct RootListing {
    QStringList names;
    bool denied = false;    // the listing was refused (EPERM or EACCES)
    bool operator==(const RootListing&) const = default;
};

struct ProbeEnvironment {
    std::shared_ptr<MountTable> mountTable;
    std::shared_ptr<DeviceFacts> deviceFacts;   // null: no hardware facts
    std::function<SpaceReading(const QString& path)> readSpace;
    std::function<RootListing(const QString& path)> listRoot;

    // /proc/self/mountinfo, udev and libblkid, statvfs, opendir.
    static ProbeEnvironment system();
    static SpaceReading statVolume(const QString& path);
};

} // namespace qm
