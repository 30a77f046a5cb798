#pragma once
// Keeps the list of mounted volumes that the application shows and acts on.
// Mount events are debounced (0.4 s), each refresh enumerates the volumes off
// the main thread within the probe budget, and the result is published on the
// main thread together with the volumes that arrived and went away. Volumes
// are told apart by mount path only: a changed name or free space under the
// same path is a change, not a connect.
//
// A volume whose probe timed out is re-probed 4 s after each publication
// until it answers; it is announced again once complete, so a new volume can
// be announced twice. A refused (denied) volume is not re-probed.
//
// Refreshes may overlap (an event after the debounce, a re-probe). Each
// carries a generation number and a result older than the one already
// published is dropped, so a slow refresh that finishes last never puts back
// a stale list or announces a volume that has gone.
//
// Everything runs on the main thread except the enumeration itself. Work in
// flight holds the monitor weakly: a monitor destroyed meanwhile drops it.
#include "DetectedVolume.h"
#include "MountEventSource.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

class DriveMonitor : public QObject {
    Q_OBJECT
public:
    using Enumerate = std::function<QList<DetectedVolume>(double timeoutSeconds, const QSet<QString>& knownMountPaths)>;

    static constexpr int debounceMs = 400;
    static constexpr int reprobeMs = 4000;
    static constexpr double probeBudgetSeconds = 6.0;

    // Watches the real system.
    explicit DriveMonitor(QObject* parent = nullptr);
    DriveMonitor(std::unique_ptr<MountEventSource> events, Enumerate enumerate, QObject* parent = nullptr);
    ~DriveMonitor() override;

    // The published volumes in enumeration order.
    const QList<DetectedVolume>& volumes() const { return volumes_; }
    // Stores the list; observers hear of it only when it differs.
    void setVolumes(const QList<DetectedVolume>& volumes);

    // Set by the owner; unset callbacks are skipped. They run after
    // `volumes()` already holds the new list.
    std::function<void(const DetectedVolume&)> onConnect;
    std::function<void(const DetectedVolume&)> onDisconnect;
    std::function<void()> onChange;
    // Where catalogued volumes were last seen, asked on the main thread at
    // each refresh: system mounts there are listed too (VolumeProbe::volumeMounts).
    std::function<QSet<QString>()> knownMountPaths;

    // Begins watching and makes the first refresh; later calls do nothing.
    void start();
    // A refresh 0.4 s from now, replacing one asked for earlier that has not run.
    void scheduleRefresh();
    // A refresh now. The initial one announces no connects or disconnects.
    void refresh(bool initial);
    // The owner calls this when the application comes to the front: volumes
    // left incomplete get another chance then.
    void applicationBecameActive();

signals:
    void volumesChanged();

private:
    void publish(uint64_t generation, bool initial, const QList<DetectedVolume>& probed);

    std::unique_ptr<MountEventSource> events_;
    Enumerate enumerate_;
    QList<DetectedVolume> volumes_;
    QTimer debounce_;
    bool started_ = false;
    bool reprobeScheduled_ = false;
    bool hasPublished_ = false;
    uint64_t generation_ = 0;   // last refresh started
    uint64_t published_ = 0;    // generation of the list in `volumes_`
};

} // namespace qm
