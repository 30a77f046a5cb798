// Safe eject: the application's own use of a device's volumes stops first
// (its scans are cancelled and waited for, the preview lets go of their
// files), then each mounted volume is unmounted in turn, and the outcome is
// a banner, an alert or the busy report that names who holds files open.
//
// Which scans and previewed files belong to a volume is decided by whole
// path components, so ejecting ".../Photo" leaves the scans and the preview
// of ".../Photo 2" alone.
#include "AppState.h"

#include "ActiveScan.h"
#include "Defaults.h"
#include "Device.h"
#include "DriveMonitor.h"
#include "MainThreadFollowUp.h"
#include "OpenFileHolders.h"
#include "QuickLookController.h"
#include "ScanCoordinator.h"
#include "VolumeRecord.h"

#include <QSaveFile>
#include <QtConcurrent>

#include <unistd.h>

namespace qm {

namespace {

// Together these bound the polling in waitForReleasedScans: 100 waits of 100 ms each come to 10 s
// before the eject goes ahead regardless.
constexpr int releaseWaitMs = 100;
constexpr int releaseMaxWaits = 100;

QString quoted(const QString& name)
{
    return QStringLiteral("\"") + name + QStringLiteral("\"");
}

// Turns the outcome into the one text written to EjectResultPath, where no failure means success.
// A busy outcome without a report is treated as an empty one, and the " | " separator is written
// even when there is no dissenter, so the text keeps its two parts.
QString resultText(const std::optional<EjectOutcome>& failure)
{
    if (!failure)
        return QStringLiteral("ejected");
    if (failure->kind == EjectOutcome::Kind::busy) {
        const EjectBusyReport report = failure->report.value_or(EjectBusyReport{});
        return QStringLiteral("busy: ") + OpenFileHolders::summary(report.holders) + QStringLiteral(" | ")
               + report.dissenter.value_or(QString());
    }
    return QStringLiteral("failed: ") + failure->message;
}

} // namespace

// Checks first and changes nothing until every check has passed, then marks the device as
// ejecting, has releaseVolumes stop its use, and hands the collected targets to ejectTargets. The
// outcome is reported later from finishDeviceEject, not to the caller.
void AppState::eject(Device& device, bool force)
{
    // A repeated request is dropped while the first is under way; the id stays in the set until
    // finishDeviceEject removes it.
    if (ejectingDevices_.contains(device.id()))
        return;
    const QList<VolumeRecord*> records = volumesOf(device);
    QList<std::pair<QString, QString>> targets; // (mount path, name)
    for (const VolumeRecord* r : records) {
        const auto mount = volumeMounts_.constFind(r->id());
        if (mount == volumeMounts_.cend())
            continue;
        // The suffix depends on how many volumes are recorded, not on how many are mounted. A
        // device "Photo" with one record gives "Photo"; with records "Raw" and "Web" of which only
        // "Raw" is mounted, it gives "Photo - Raw".
        targets.append({*mount, records.size() < 2 ? device.label()
                                                   : device.label() + QStringLiteral(" - ") + r->name()});
    }
    if (targets.isEmpty())
        return;
    // A catalogued tmpfs (or another system mount) is online like a drive
    // but is none: unmounting it would throw away what it holds.
    for (const DetectedVolume& v : monitor_->volumes()) {
        // One system mount among the targets refuses the whole device. This has to come before the
        // device is marked and its scans are cancelled, so that a refusal leaves both as they
        // were.
        if (v.isSystemMount && std::any_of(targets.cbegin(), targets.cend(), [&](const auto& t) { return t.first == v.mountPath; })) {
            setAlert(AlertInfo(QStringLiteral("Could not eject ") + quoted(device.label()),
                               QStringLiteral("%1 is a %2 file system of this computer, not a drive; unmounting it "
                                              "would discard what it holds.")
                                   .arg(quoted(v.name), v.fsType)));
            return;
        }
    }
    const QUuid id = device.id();
    // From here on the chain has to end in finishDeviceEject, or the device would stay marked and
    // later requests for it would be ignored.
    mutateEjectingDevices([&](QSet<QUuid>& s) { s.insert(id); });
    QStringList mounts;
    for (const auto& t : targets)
        mounts.append(t.first);
    // The continuation carries the id and a copy of the label, not the Device, because the release
    // can take seconds and the object need not outlive it.
    whenFinished(releaseVolumes(&device, mounts), this,
                 [this, id, label = device.label(), targets, force](const QFuture<void>&) {
                     ejectTargets(id, label, targets, force, 0);
                 });
}

// Ejects the target at index next and calls itself with next + 1 once that has succeeded. With two
// targets it runs for 0 and 1, and the call with 2 reports success. The list is passed by value
// because each step outlives the call that started it.
void AppState::ejectTargets(const QUuid& deviceID, QString label, QList<std::pair<QString, QString>> targets,
                            bool force, int next)
{
    if (next >= targets.size()) {
        finishDeviceEject(deviceID, label, std::nullopt);
        return;
    }
    const auto& [mountPath, name] = targets.at(next);
    whenFinished(options_.tools.eject(mountPath, name, force), this,
                 [this, deviceID, label, targets, force, next](const QFuture<EjectOutcome>& f) {
                     const EjectOutcome outcome = f.result();
                     if (outcome.kind != EjectOutcome::Kind::ejected) {
                         // The rest stay mounted; those already ejected stay ejected.
                         finishDeviceEject(deviceID, label, outcome);
                         return;
                     }
                     ejectTargets(deviceID, label, targets, force, next + 1);
                 });
}

// The common end of a device eject, for success and failure alike.
void AppState::finishDeviceEject(const QUuid& deviceID, const QString& label,
                                 const std::optional<EjectOutcome>& failure)
{
    mutateEjectingDevices([&](QSet<QUuid>& s) { s.remove(deviceID); });
    // Needed after a failure too, since volumes earlier in the list may already have been
    // unmounted.
    refreshOnlineState();
    if (const std::optional<QString> path = defaults_->string(QStringLiteral("EjectResultPath"));
        path && !path->isEmpty()) {
        // Replaced whole or not at all; a failure changes nothing else.
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(resultText(failure).toUtf8());
            // QSaveFile puts the new content in place only on commit; without this call the
            // written text would be discarded.
            file.commit();
        }
    }
    if (!failure) {
        ConnectionBanner b;
        b.deviceID = deviceID;
        b.offersRescan = false;
        b.message = quoted(label) + QStringLiteral(" was ejected. You can disconnect it now.");
        setBanner(b);
    } else if (failure->kind == EjectOutcome::Kind::busy) {
        setEjectReport(failure->report);
        setEjectDeviceID(deviceID);
    } else {
        setAlert(AlertInfo(QStringLiteral("Could not eject ") + quoted(label), failure->message));
    }
}

// Ejects a single detected volume that need not belong to a catalogued device. Scans are therefore
// matched by mount path alone, and success only refreshes the online state, with no banner.
void AppState::eject(const DetectedVolume& volume, bool force)
{
    whenFinished(releaseVolumes(nullptr, {volume.mountPath}), this, [this, volume, force](const QFuture<void>&) {
        whenFinished(options_.tools.eject(volume.mountPath, volume.name, force), this,
                     [this, name = volume.name](const QFuture<EjectOutcome>& f) {
                         const EjectOutcome outcome = f.result();
                         refreshOnlineState();
                         if (outcome.kind == EjectOutcome::Kind::busy) {
                             setEjectReport(outcome.report);
                             // Clears the id a previous device eject may have left, so this report
                             // is not tied to that device.
                             setEjectDeviceID(std::nullopt);
                         } else if (outcome.kind == EjectOutcome::Kind::failed) {
                             setAlert(AlertInfo(QStringLiteral("Could not eject ") + quoted(name), outcome.message));
                         }
                     });
    });
}

// Either match is enough: the scan's device is in the set, or its mount path lies within one of
// the mounts. With an empty set the paths alone decide.
bool AppState::scanHoldsVolumes(const ActiveScan& scan, const QSet<QUuid>& devices, const QStringList& mounts) const
{
    if (devices.contains(scan.deviceID()))
        return true;
    return std::any_of(mounts.cbegin(), mounts.cend(),
                       [&](const QString& m) { return pathIsWithin(scan.mountPath(), m); });
}

// The returned future finishes once the scans have ended or the wait has run out, the preview has
// let go and the remaining holders have been listed. A null device means there are only mounts to
// go by.
QFuture<void> AppState::releaseVolumes(const Device* device, const QStringList& mounts)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> released = done->future();
    QSet<QUuid> devices;
    if (device)
        devices.insert(device->id());
    // A copy: cancelling a queued scan ends it at once.
    const QList<ActiveScan*> scans = scans_->scans();
    for (ActiveScan* s : scans)
        if (s->state().isLive() && scanHoldsVolumes(*s, devices, mounts))
            scans_->cancel(s);
    waitForReleasedScans(devices, mounts, 0, done);
    return released;
}

void AppState::waitForReleasedScans(QSet<QUuid> devices, QStringList mounts, int waits,
                                    std::shared_ptr<QPromise<void>> done)
{
    const QList<ActiveScan*>& scans = scans_->scans();
    const bool stillRunning = std::any_of(scans.cbegin(), scans.cend(), [&](const ActiveScan* s) {
        return s->state().isLive() && scanHoldsVolumes(*s, devices, mounts);
    });
    // Scans that do not end within about 10 s do not hold the eject up; the
    // system then says whether the volume is busy.
    if (stillRunning && waits < releaseMaxWaits) {
        // Counting starts at 0, so the last wait is scheduled at 99 and the check at 100 falls
        // through to the release below.
        scheduler_->runAfter(releaseWaitMs, this, [this, devices, mounts, waits, done] {
            waitForReleasedScans(devices, mounts, waits + 1, done);
        });
        return;
    }
    for (const QString& m : mounts)
        QuickLookController::shared().releaseFiles(m);
    listOwnHolders(mounts, done);
}

// Takes one mount off the list per call and finishes the promise when none is left, which is what
// lets the eject continue.
void AppState::listOwnHolders(QStringList mounts, std::shared_ptr<QPromise<void>> done)
{
    // Only a diagnostic: the eject goes ahead whatever it finds.
    if (mounts.isEmpty()) {
        done->finish();
        return;
    }
    const QString mount = mounts.takeFirst();
    auto list = options_.tools.listHolders;
    const int32_t self = int32_t(::getpid());
    whenFinished(QtConcurrent::run([list, mount, self] { return list(mount, self); }), this,
                 [this, mount, mounts, done](const QFuture<QList<OpenFileHolder>>& f) {
                     QList<OpenFileHolder> own;
                     for (const OpenFileHolder& h : f.result())
                         if (h.isSelf)
                             own.append(h);
                     if (!own.isEmpty() && options_.tools.log)
                         options_.tools.log(QStringLiteral("Quillmarsh: still holds files on %1 before eject: %2")
                                                .arg(mount, OpenFileHolders::summary(own)));
                     listOwnHolders(mounts, done);
                 });
}

bool AppState::canEject(const Device& device) const
{
    for (const VolumeRecord* r : volumesOf(device)) {
        const auto mount = volumeMounts_.constFind(r->id());
        if (mount == volumeMounts_.cend())
            continue;
        // Mounts are matched to the monitor's volumes by path, because the properties that decide
        // come from there. An internal volume counts only if it is ejectable, removable or a
        // network one, and one qualifying volume is enough for the device.
        for (const DetectedVolume& v : monitor_->volumes())
            if (v.mountPath == *mount && !v.isSystemMount
                && (v.isEjectable || v.isRemovable || v.isNetwork || !v.isInternal))
                return true;
    }
    return false;
}

} // namespace qm
