// What is mounted, and what a connect or a disconnect sets off. One pass
// over the drive monitor's list answers which devices are online, where each
// known volume is mounted and which volumes are new, and keeps the registry
// in step with what it saw; connect handling then counts the connect, shows
// the banner, asks the automatic scans, and fulfils watches and wanted items.
#include "AppState.h"
#include "ScanCoordinator.h"
#include "VolumeAccess.h"

#include "ConnectionWatch.h"
#include "Defaults.h"
#include "Desktop.h"
#include "Device.h"
#include "DeviceIdentity.h"
#include "DeviceScanRules.h"
#include "DriveMonitor.h"
#include "NotificationOpener.h"
#include "NotificationService.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"
#include "WantedEntry.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qm {

namespace {

const QString ignoredKeysKey = QStringLiteral("ignoredVolumeKeys");

// A key's kind is its text up to and including the first ":"; a key with
// none is a kind of its own.
QString keyKind(const QString& key)
{
    // The colon stays in the result so that a prefix test cannot confuse two kinds that begin
    // alike: "serial:A1" gives "serial:", and a bare "serial" gives "serial:" as well.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? key + QLatin1Char(':') : key.left(colon + 1);
}

// The ignore list holds a volume's strongest key, or its mount path when it
// has no key at all.
QString firstKeyOf(const DetectedVolume& v, const QStringList& keys)
{
    // ignoreVolume stores this string and refreshOnlineState looks it up, so both must go through
    // here. A volume without keys is ignored by place: another keyless volume mounted at the same
    // path is ignored too.
    return keys.isEmpty() ? v.mountPath : keys.front();
}

} // namespace

// Gives back a record that is neither inserted in the registry nor tied to a device; addDevice and
// refreshOnlineState do both themselves. A missing volume UUID is stored as an empty string.
VolumeRecord* AppState::makeVolumeRecord(const DetectedVolume& v)
{
    auto* r = new VolumeRecord(v.name);
    r->setVolumeUUID(v.volumeUUID.value_or(QString()));
    r->setMountPath(v.mountPath);
    r->setFsType(v.fsType);
    r->setCapacity(v.capacity);
    r->setFree(v.free);
    r->setIdentityKeys(v.identityKeys());
    return r;
}

// Pairs the id texts and keys the matcher works on with a map from id text back to the record, so
// that the winner's id can be turned into a pointer. The pointers are borrowed from the registry.
AppState::RecordCandidates AppState::recordCandidates(const QList<VolumeRecord*>& records)
{
    RecordCandidates out;
    out.candidates.reserve(records.size());
    out.byID.reserve(records.size());
    for (VolumeRecord* r : records) {
        const QString id = r->idText();
        out.candidates.append({id, r->identityKeys()});
        out.byID.insert(id, r);
    }
    return out;
}

VolumeRecord* AppState::matchVolumeRecord(const DetectedVolume& v, const QList<VolumeRecord*>* records) const
{
    // A null list means all volume records in the registry, fetched for this one call. A pass over
    // several volumes should build the candidates once and use the other overload, as
    // refreshOnlineState does.
    return matchVolumeRecord(v.identityKeys(), recordCandidates(records ? *records : container_->fetch<VolumeRecord>()));
}

VolumeRecord* AppState::matchVolumeRecord(const QStringList& keys, const RecordCandidates& records) const
{
    const std::optional<QString> winner = DeviceIdentity::match(keys, records.candidates);
    return winner ? records.byID.value(*winner, nullptr) : nullptr;
}

QList<IdentityCandidate> AppState::deviceCandidates() const
{
    QList<IdentityCandidate> candidates;
    for (const Device* d : devices())
        candidates.append({d->idText(), d->identityKeys()});
    return candidates;
}

Device* AppState::matchDeviceBySerial(const DetectedVolume& v) const
{
    // An empty serial ends the search before the candidates are built. The overload below makes no
    // such check, so a caller that uses it directly tests the serial first.
    if (v.serial.isEmpty())
        return nullptr;
    return matchDeviceBySerial(v.identityKeys(), deviceCandidates());
}

Device* AppState::matchDeviceBySerial(const QStringList& keys, const QList<IdentityCandidate>& devices) const
{
    const std::optional<QString> winner = DeviceIdentity::matchDevice(keys, devices);
    if (!winner)
        return nullptr;
    // The matcher answers with an id as text, which has to be parsed before the device can be
    // looked up; text that does not parse gives null, like no match.
    const std::optional<QUuid> id = RegistryRecord::parseUuid(*winner);
    return id ? device(*id) : nullptr;
}

QSet<QString> AppState::knownMountPaths() const
{
    // Paths come both from volume records and from the devices' last mount paths. The set folds a
    // path found in both, and empty paths are left out.
    QSet<QString> paths;
    for (const VolumeRecord* r : container_->fetch<VolumeRecord>())
        if (!r->mountPath().isEmpty())
            paths.insert(r->mountPath());
    for (const Device* d : devices())
        if (!d->lastMountPath().isEmpty())
            paths.insert(d->lastMountPath());
    return paths;
}

// Answers from volumeMounts_, which refreshOnlineState publishes, so the result is as fresh as the
// last pass. Null means that no volume of the device was mounted then.
VolumeRecord* AppState::pickOnlineVolume(const Device& d) const
{
    // The relationship keeps no order; the registry's creation order is stable.
    for (VolumeRecord* r : container_->fetch<VolumeRecord>())
        if (r->device() == &d && volumeMounts_.contains(r->id()))
            return r;
    return nullptr;
}

// Sorts the mounted volumes into those matching a record, those claimed by a known device through
// its serial, and unknown ones. Results gather in local sets and are published together after the
// loop, so members such as volumeMounts_ hold the previous pass until then.
void AppState::refreshOnlineState()
{
    const QList<VolumeRecord*> records = container_->fetch<VolumeRecord>();
    // One set of candidates serves every volume of the pass.
    const RecordCandidates candidates = recordCandidates(records);
    QMap<QUuid, QString> mounts;
    QSet<QUuid> online;
    QList<DetectedVolume> unknown;
    bool changed = false;
    const QStringList ignoredList = defaults_->stringList(ignoredKeysKey).value_or(QStringList());
    const QSet<QString> ignored(ignoredList.cbegin(), ignoredList.cend());
    const QDateTime now = scheduler_->now();
    // The devices in label order, sorted once and only when a claim is tried;
    // claims add volumes, never devices.
    std::optional<QList<IdentityCandidate>> claimants;

    for (const DetectedVolume& v : monitor_->volumes()) {
        const QStringList keys = v.identityKeys();
        if (VolumeRecord* r = matchVolumeRecord(keys, candidates)) {
            // The mount is noted even for a record without a device; only a device makes an entry
            // in the online set.
            mounts.insert(r->id(), v.mountPath);
            if (Device* d = r->device()) {
                online.insert(d->id());
                if (d->lastMountPath() != v.mountPath) {
                    d->setLastMountPath(v.mountPath);
                    changed = true;
                }
                // The new time alone does not set the changed flag, so a pass that finds nothing
                // else different does not save the registry.
                d->setLastSeen(now);
                // Free space reported above the capacity would give a negative figure, hence the
                // floor: capacity 1000 with 400 free gives 600 used, and capacity 500 with 600
                // free gives 0.
                const int64_t used = std::max<int64_t>(v.capacity - v.free, 0);
                if (d->capacity() != v.capacity || d->usedSpace() != used) {
                    const auto owned = std::count_if(records.cbegin(), records.cend(), [&](const VolumeRecord* o) {
                        return o->device() && o->device()->id() == d->id();
                    });
                    // Totals of a device of several volumes are not any one volume's.
                    if (owned < 2) {
                        d->setCapacity(v.capacity);
                        d->setUsedSpace(used);
                    }
                    changed = true;
                }
            }
            if (r->mountPath() != v.mountPath || r->free() != v.free) {
                r->setMountPath(v.mountPath);
                r->setFree(v.free);
                r->setCapacity(v.capacity);
                changed = true;
            }
            // The record gains keys only of kinds it lacks; a key it holds is never replaced. A
            // record holding "serial:A1" that meets "serial:B2" and "k:9" gains just "k:9". Weak
            // keys are not added at all.
            for (const QString& k : keys) {
                if (k.startsWith(QLatin1String("weak:")))
                    continue;
                const QString kind = keyKind(k);
                // Read again for each key, because the step below may have just extended the list;
                // a second key of the same new kind is then refused.
                const QStringList held = r->identityKeys();
                if (std::none_of(held.cbegin(), held.cend(), [&](const QString& h) { return h.startsWith(kind); })) {
                    r->setIdentityKeys(held + QStringList{k});
                    changed = true;
                }
            }
            // A matched record without a device ends here too. Its volume is then neither online
            // nor unknown, so handleConnect raises no prompt for it.
            continue;
        }
        // Listed only because a catalogued volume was last seen there, and
        // not that volume: /tmp or /run is no new drive.
        if (v.isSystemMount)
            continue;
        Device* claimant = nullptr;
        if (!v.serial.isEmpty()) {
            if (!claimants)
                claimants = deviceCandidates();
            claimant = matchDeviceBySerial(keys, *claimants);
        }
        if (claimant) {
            // A device that already has a record at this mount path does not claim the volume. The
            // volume then falls through to the ignore test and may be listed as unknown.
            const QList<VolumeRecord*>& its = claimant->volumes();
            if (std::any_of(its.cbegin(), its.cend(), [&](const VolumeRecord* o) { return o->mountPath() == v.mountPath; }))
                claimant = nullptr;
        }
        if (claimant) {
            VolumeRecord* r = makeVolumeRecord(v);
            r->setDevice(claimant);
            container_->insert(r);
            // The candidates were gathered before this record existed, so the loop cannot match
            // it; its mount and its device's online state are entered by hand.
            mounts.insert(r->id(), v.mountPath);
            online.insert(claimant->id());
            ConnectionBanner b;
            b.deviceID = claimant->id();
            b.volumeID = r->id();
            b.message = QStringLiteral("New volume \"%1\" found on %2.").arg(v.name, claimant->label());
            b.offersRescan = true;
            setBanner(b);
            changed = true;
            continue;
        }
        // The ignore list is consulted last, so it hides only volumes that no record matched and
        // no device claimed. A catalogued volume still counts as online when its key is on the
        // list.
        if (!ignored.contains(firstKeyOf(v, keys)))
            unknown.append(v);
    }

    if (changed)
        container_->save();
    setOnlineDeviceIDs(online);
    setVolumeMounts(mounts);
    setUnknownVolumes(unknown);
    refreshDeviceCache();
}

void AppState::ignoreVolume(const DetectedVolume& v)
{
    // The list must be stored before the refresh below, which reads it again to drop the volume
    // from the unknown ones. A key listed twice does no harm, since the refresh turns the list
    // into a set.
    QStringList list = defaults_->stringList(ignoredKeysKey).value_or(QStringList());
    list.append(firstKeyOf(v, v.identityKeys()));
    defaults_->set(ignoredKeysKey, list);
    if (newVolumePrompt_ && newVolumePrompt_->mountPath == v.mountPath)
        setNewVolumePrompt(std::nullopt);
    refreshOnlineState();
}

void AppState::handleConnect(const DetectedVolume& v)
{
    // The refresh comes first because it may create a record for a volume claimed by serial, which
    // the match on the next line then finds. It also renews unknownVolumes_, read below.
    refreshOnlineState();
    VolumeRecord* r = matchVolumeRecord(v);
    Device* d = r ? r->device() : nullptr;
    if (!d) {
        // The unknown list already leaves out ignored volumes and unmatched system mounts, so
        // being on it is what entitles a volume to a prompt.
        const bool offered = std::any_of(unknownVolumes_.cbegin(), unknownVolumes_.cend(),
                                         [&](const DetectedVolume& u) { return u.mountPath == v.mountPath; });
        if (!offered)
            return;
        // One prompt is open at a time. A volume arriving during another's prompt waits in the
        // queue by mount path, once; an arrival at the prompt's own path renews that prompt.
        if (newVolumePrompt_ && newVolumePrompt_->mountPath != v.mountPath) {
            if (!promptQueue_.contains(v.mountPath))
                promptQueue_.append(v.mountPath);
            return;
        }
        setNewVolumePrompt(v);
        return;
    }
    // Counted and saved before the rules are read, so an ignored device still keeps its connect
    // count and last-seen time. It gets no banner, automatic scan or notice, and its watches stay
    // in place.
    d->setConnectCount(d->connectCount() + 1);
    d->setLastSeen(scheduler_->now());
    container_->save();
    if (DeviceScanRules::fromJson(d->rulesJSON()).ignored)
        return;

    ConnectionBanner plain;
    plain.deviceID = d->id();
    plain.volumeID = r->id();
    plain.message = d->label() + QStringLiteral(" connected.");
    plain.offersRescan = true;
    setBanner(plain);
    // May start scans, or replace the banner with its question.
    autoScan().deviceConnected(*d);

    const QString title = d->label() + QStringLiteral(" is connected");
    const QUuid id = d->id();
    const QList<ConnectionWatch*> watches =
        container_->fetch<ConnectionWatch>([&](const ConnectionWatch& w) { return w.deviceID() == id; });
    for (ConnectionWatch* w : watches) {
        bool shown = false;
        if (!w->relativePath().isEmpty()) {
            // A watch that names no volume is looked up on the volume that has just connected;
            // otherwise the named volume is used, which may be another one of the device.
            const QString volumeID = w->volumeID().isEmpty() ? r->idText() : w->volumeID();
            const std::optional<QString> u = localURL(volumeID, w->relativePath());
            if (u && QFileInfo::exists(*u)) {
                desktop_->reveal({*u});
                notifier_->post(title, QStringLiteral("\"%1\" is available now.").arg(w->itemName()),
                                notificationOpener(*this, SidebarItem::device(id)));
                shown = true;
            }
        }
        // Reached for a watch on the whole device, and also when the watched item has no local
        // path or is no longer there.
        if (!shown)
            notifier_->post(title, QStringLiteral("The device you were waiting for is online."),
                            notificationOpener(*this, SidebarItem::device(id)));
        // A watch serves one connect, whichever notice was posted. Removing it here does not
        // disturb the loop, which runs over the fetched list.
        container_->remove(w);
    }
    if (!watches.isEmpty())
        container_->save();

    const auto wanted = container_->fetch<WantedEntry>(
        [&](const WantedEntry& e) { return e.deviceID() == id && !e.done(); }).size();
    // Only a stored false turns the wanted notice off.
    if (wanted > 0 && defaults_->boolean(QStringLiteral("notifyWantedOnConnect")) != false) {
        notifier_->post(title, QString::number(wanted) + QStringLiteral(" wanted item")
                                   + (wanted == 1 ? QString() : QStringLiteral("s"))
                                   + QStringLiteral(" can be retrieved now."),
                        notificationOpener(*this, SidebarItem::of(SidebarItem::Kind::wanted)));
        setSidebarSelection(SidebarItem::of(SidebarItem::Kind::wanted));
        return;
    }
    // The opposite default to the wanted notice: an unset value does not equal true, so this needs
    // a stored true. It is reached only when no wanted notice was posted, which keeps the two from
    // doubling up.
    if (defaults_->boolean(QStringLiteral("notifyEveryConnect")) == true)
        notifier_->post(d->label() + QStringLiteral(" connected"), QStringLiteral("Catalogued device is online."),
                        notificationOpener(*this, SidebarItem::device(id)));
}

void AppState::offerNextPrompt()
{
    // Queued paths are checked against the current unknown volumes, and one no longer among them
    // is dropped. With /a and /b queued and only /b still unknown, /a is discarded and /b is
    // offered; the prompt then being set ends the loop.
    while (!newVolumePrompt_ && !promptQueue_.isEmpty()) {
        const QString path = promptQueue_.takeFirst();
        for (const DetectedVolume& u : std::as_const(unknownVolumes_))
            if (u.mountPath == path) {
                setNewVolumePrompt(u);
                break;
            }
    }
}

// Closes the prompt of the volume that left but does not touch the queue; offerNextPrompt discards
// a waiting path whose volume is no longer unknown.
void AppState::handleDisconnect(const DetectedVolume& v)
{
    refreshOnlineState();
    if (newVolumePrompt_ && newVolumePrompt_->mountPath == v.mountPath)
        setNewVolumePrompt(std::nullopt);
}

// Returns null, after an alert, when the device's rules forbid scanning; the clean-up passed in is
// not run in that case. Otherwise the clean-up is handed on to the scan coordinator.
ActiveScan* AppState::enqueueScan(Device& device, VolumeRecord& volume, const QString& mountURL,
                                  const QString& subpath, const std::optional<ScanOptions>& options, bool automatic,
                                  std::function<void()> cleanup)
{
    if (!DeviceScanRules::fromJson(device.rulesJSON()).allowScanning) {
        setAlert(AlertInfo(QStringLiteral("Scanning is turned off for this device"),
                           QStringLiteral("Change this in Settings > Devices, or in the device's Get Info window.")));
        return nullptr;
    }
    const QString prepared = VolumeAccess::shared().prepare(volume.id(), mountURL, device.label(), !automatic);
    std::function<void()> done = std::move(cleanup);
    // The access counts live on the main thread: the stop is sent there
    // whatever thread the clean-up runs on, then the caller's own clean-up
    // (which may run anywhere) follows at once.
    if (prepared != mountURL) {
        // A path that differs from the one given in is the sign that access has to be stopped
        // afterwards. When they are equal, the caller's clean-up is passed on as it came.
        done = [prepared, done = std::move(done)] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [prepared] { VolumeAccess::shared().stopAccessing(prepared); },
                Qt::QueuedConnection);
            // The caller may have given no clean-up, and calling an empty std::function throws.
            if (done)
                done();
        };
    }
    // The scan runs on the prepared path, not on the one given in. Without explicit options the
    // device's effective ones apply.
    return scans_->enqueue(device, volume, prepared, subpath, options.value_or(effectiveOptions(device)), automatic,
                           std::move(done));
}

} // namespace qm
