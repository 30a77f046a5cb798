/*
 * Turns mount events into a published volume list: an event restarts the debounce timer, its
 * timeout calls refresh, a thread enumerates, and publish runs back on the main thread to compare
 * the new list with the old one and call the owner. generation_ numbers the refreshes as they
 * start and published_ holds the number last shown, which puts overlapping results in order. An
 * owner's callback may destroy the monitor, so publish checks for that after each.
 */
#include "DriveMonitor.h"

#include "VolumeProbe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <thread>

namespace qm {

DriveMonitor::DriveMonitor(QObject* parent)
    : DriveMonitor(std::make_unique<LinuxMountEvents>(), &VolumeProbe::currentVolumes, parent)
{
}

DriveMonitor::DriveMonitor(std::unique_ptr<MountEventSource> events, Enumerate enumerate, QObject* parent)
    : QObject(parent), events_(std::move(events)), enumerate_(std::move(enumerate))
{
    // Precise timers: a coarse one may fire up to 5% early, and these delays
    // are short and meant as written.
    debounce_.setSingleShot(true);
    debounce_.setTimerType(Qt::PreciseTimer);
    debounce_.setInterval(debounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { refresh(false); });
}

DriveMonitor::~DriveMonitor() = default;

void DriveMonitor::setVolumes(const QList<DetectedVolume>& volumes)
{
    if (volumes == volumes_)
        return;
    volumes_ = volumes;
    emit volumesChanged();
}

void DriveMonitor::start()
{
    if (started_)
        return;
    started_ = true;
    if (events_) {
        // Connected before the source starts, and started before the first refresh, so a mount
        // reported in between still leads to a refresh.
        connect(events_.get(), &MountEventSource::mountsChanged, this, &DriveMonitor::scheduleRefresh);
        events_->start();
    }
    refresh(true);
}

void DriveMonitor::scheduleRefresh()
{
    debounce_.start(); // restarts a pending wait
}

void DriveMonitor::applicationBecameActive()
{
    // One incomplete volume is enough. This includes refused ones, which publish does not
    // re-probe.
    for (const DetectedVolume& v : volumes_) {
        if (v.accessIssue) {
            scheduleRefresh();
            return;
        }
    }
}

void DriveMonitor::refresh(bool initial)
{
    const uint64_t generation = ++generation_;
    QPointer<DriveMonitor> self(this);
    const QSet<QString> known = knownMountPaths ? knownMountPaths() : QSet<QString>();
    // A plain thread, not a pool: the enumeration is bounded by its budget,
    // and the probes it starts have threads of their own.
    std::thread([self, enumerate = enumerate_, generation, initial, known] {
        // The thread works on copies only; the weak pointer is merely passed along here and tested
        // on the main thread.
        const QList<DetectedVolume> probed = enumerate(probeBudgetSeconds, known);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [self, generation, initial, probed] {
                    if (self)
                        self->publish(generation, initial, probed);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void DriveMonitor::publish(uint64_t generation, bool initial, const QList<DetectedVolume>& probed)
{
    // If refresh 2 publishes before refresh 1, published_ is 2 and the late result 1 is dropped.
    if (generation <= published_)
        return; // a newer refresh has already published
    published_ = generation;
    // Until some list has been published there is nothing to compare with:
    // whichever refresh publishes first lists what was already mounted.
    const bool announce = !initial && hasPublished_;
    hasPublished_ = true;

    // Copied before setVolumes replaces the list, as the comparison below needs both.
    const QList<DetectedVolume> old = volumes_;
    setVolumes(probed);

    QPointer<DriveMonitor> self(this);
    if (announce) {
        QSet<QString> oldPaths, impaired, probedPaths;
        for (const DetectedVolume& v : old) {
            oldPaths.insert(v.mountPath);
            if (v.accessIssue)
                impaired.insert(v.mountPath);
        }
        for (const DetectedVolume& v : probed)
            probedPaths.insert(v.mountPath);
        for (const DetectedVolume& v : probed) {
            const bool arrived = !oldPaths.contains(v.mountPath);
            // A path that timed out before and answers now is already in oldPaths, so only this
            // test reports it.
            const bool completed = impaired.contains(v.mountPath) && !v.accessIssue;
            if ((arrived || completed) && onConnect)
                onConnect(v);
            if (!self)
                return;
        }
        for (const DetectedVolume& v : old) {
            if (!probedPaths.contains(v.mountPath) && onDisconnect)
                onDisconnect(v);
            if (!self)
                return;
        }
    }
    if (onChange)
        onChange();
    if (!self)
        return;

    const bool timedOut = std::any_of(probed.begin(), probed.end(), [](const DetectedVolume& v) {
        return v.accessIssue == VolumeAccessIssue::timedOut;
    });
    // At most one re-probe waits at a time. The flag is cleared before the refresh starts, so its
    // publication can arm the next one if a volume still times out.
    if (timedOut && !reprobeScheduled_) {
        reprobeScheduled_ = true;
        QTimer::singleShot(reprobeMs, Qt::PreciseTimer, this, [this] {
            reprobeScheduled_ = false;
            refresh(false);
        });
    }
}

} // namespace qm
