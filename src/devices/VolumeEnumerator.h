#pragma once
// Lists the mounted volumes and probes them all at once within a time budget.
// A slow or hung volume never holds up the rest: the enumeration stops
// waiting when the budget is spent, reports the silent ones as timed out, and
// keeps an answer that arrives later for the next enumeration instead of
// probing again. While a probe of a mount path is running no second probe of
// that path starts.
//
// Each probe gets a thread of its own rather than a pool slot: a statvfs on a
// dead network share can block for good, and a pool would run dry.
//
// A late answer belongs to one mount, not to a path: it is dropped as soon as
// an enumeration no longer lists its mount path, and used only while the path
// still holds the same mount (mount id and device number), so a volume mounted
// later at the same path never inherits another volume's identity.
#include "DetectedVolume.h"
#include "MountTable.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qm {

class VolumeEnumerator {
public:
    // Probes one mount; nothing when the volume could not be read at all.
    using ProbeFunction = std::function<std::optional<DetectedVolume>(const MountEntry&)>;

    VolumeEnumerator(std::shared_ptr<MountTable> table, ProbeFunction probe);

    // The process-wide enumerator over the real system.
    static VolumeEnumerator& shared();

    // One record per mount path in probe order, complete or a stub. Blocks for
    // the table read plus at most `timeoutSeconds`. System mounts are listed
    // only at `knownMountPaths` (VolumeProbe::volumeMounts).
    QList<DetectedVolume> currentVolumes(double timeoutSeconds, const QSet<QString>& knownMountPaths = {});

private:
    struct MountIdentity {
        int mountId = 0;
        uint32_t major = 0;
        uint32_t minor = 0;
        bool operator==(const MountIdentity&) const = default;
    };
    struct LateResult {
        DetectedVolume volume;
        MountIdentity mount;
    };
    // Shared with probe threads that may outlive their enumeration.
    struct LateState {
        std::mutex lock;
        QSet<QString> inFlight;              // guarded by lock
        QHash<QString, LateResult> results;  // guarded by lock
    };
    struct Box;

    static MountIdentity identityOf(const MountEntry& m) { return {m.mountId, m.major, m.minor}; }

    std::shared_ptr<MountTable> table_;
    ProbeFunction probe_;
    std::shared_ptr<LateState> late_;
};

} // namespace qm
