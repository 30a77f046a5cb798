/*
 * Turns timer passes and device connections into automatic scans. Clock, power and queue state are
 * gathered into one SchedulerEnvironment, and the ScanDecisions functions judge it together with
 * the schedule and the device's rules. A pass first holds or releases automatic scans, then
 * refreshes the status, then looks at each connected device in turn. A scan that gets onto the
 * queue stamps the device's time in the defaults store, and the next timed decision reads that
 * stamp back. The set of scan ids paused here links one pass to the next.
 */
#include "AutoScanService.h"

#include "ActiveScan.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "IcuString.h"
#include "RegistryRecord.h"
#include "ScanCoordinator.h"
#include "SchedulePolicy.h"
#include "VolumeRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

using State = ActiveScan::State::Case;

bool isLive(const ActiveScan* scan)
{
    return scan->state().isLive();
}

// The stored map of device id text to seconds since 1970; absent when any
// part of it has another shape.
std::optional<QJsonObject> lastRuns(const Defaults& defaults)
{
    const auto doc = defaults.json(AutoScanService::lastRunKey);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonObject map = doc->object();
    // One value that is not a number makes the whole map absent: lastRun() then reports no run for
    // any device, and setLastRun() begins a new map.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!it.value().isDouble())
            return std::nullopt;
    return map;
}

} // namespace

AutoScanService::AutoScanService(AutoScanHost& host, Options options, QObject* parent)
    : QObject(parent),
      host_(host),
      power_(options.power ? options.power : std::make_shared<SystemPowerSource>()),
      zone_(options.zone.value_or(QTimeZone::systemTimeZone())),
      locale_(options.locale.value_or(QString::fromLatin1(icu::Locale::getDefault().getName()))),
      schedule_(ScanSchedule::load(host.defaults()))
{
}

void AutoScanService::start()
{
    if (isStarted())
        return;
    // This sets passTask_, which isStarted() reads, so it is what turns a second start() away.
    armPass();
    armActivity();
    tick();
}

void AutoScanService::armPass()
{
    QPointer<AutoScanService> self(this);
    passTask_ = host_.scheduler().runAfter(passIntervalMs, this, [self] {
        if (!self)
            return;
        // The next pass is armed before this one runs, so the interval is counted from the start
        // of the pass and the time tick() takes is not added to it.
        self->armPass();
        self->tick();
    });
}

void AutoScanService::armActivity()
{
    QPointer<AutoScanService> self(this);
    activityTask_ = host_.scheduler().runAfter(activityIntervalMs, this, [self] {
        if (!self)
            return;
        self->armActivity();
        self->tick();
    });
}

void AutoScanService::setSchedule(const ScanSchedule& schedule)
{
    if (schedule_ == schedule)
        return;
    schedule_ = schedule;
    emit scheduleChanged();
}

void AutoScanService::setStatusMessage(const QString& message)
{
    // updateStatus() comes here on every pass, mostly with the text already shown, so an equal
    // value must not emit.
    if (statusMessage_ == message)
        return;
    statusMessage_ = message;
    emit statusMessageChanged();
}

void AutoScanService::setNextScheduledRun(const std::optional<QDateTime>& when)
{
    if (nextScheduledRun_ == when)
        return;
    nextScheduledRun_ = when;
    emit nextScheduledRunChanged();
}

PowerState AutoScanService::powerState() const
{
    return power_->powerState();
}

SchedulerEnvironment AutoScanService::environment() const
{
    const PowerState power = powerState();
    SchedulerEnvironment env;
    env.now = host_.scheduler().now();
    env.onACPower = power.onACPower;
    env.batteryPercent = power.batteryPercent;
    env.lowPowerMode = power_->lowPowerMode();
    const QList<ActiveScan*>& scans = host_.scans().scans();
    // Counts scans in the running state only; a paused one does not use up the limit.
    env.runningScans = std::count_if(scans.begin(), scans.end(),
                                     [](const ActiveScan* s) { return s->state().kind == State::running; });
    return env;
}

void AutoScanService::tick()
{
    if (host_.isTesting())
        return;
    const SchedulerEnvironment env = environment();
    // Runs before updateStatus(), which reads autoPausedIDs_, so the status line already reflects
    // what this pass paused or resumed.
    managePausedScans(env);
    updateStatus(env);

    const QList<Device*> devices = host_.devices();
    if (!schedule_.enabled) {
        // A device with a custom schedule keeps its timed scans even while the general schedule is
        // off, so the pass ends here only when no device has one.
        const bool anyCustom = std::any_of(devices.begin(), devices.end(), [](const Device* d) {
            return DeviceScanRules::fromJson(d->rulesJSON()).scheduleMode == DeviceScanRules::ScheduleMode::custom;
        });
        if (!anyCustom)
            return;
    }
    const QSet<QUuid> online = host_.onlineDeviceIDs();
    for (Device* device : devices) {
        if (!online.contains(device->id()))
            continue;
        const QList<ActiveScan*>& scans = host_.scans().scans();
        // A device whose scan is still live is passed over, so a slot that is still due does not
        // queue a second scan of it.
        const bool busy = std::any_of(scans.begin(), scans.end(), [&](const ActiveScan* s) {
            return s->deviceID() == device->id() && isLive(s);
        });
        if (busy)
            continue;
        const DeviceScanRules rules = DeviceScanRules::fromJson(device->rulesJSON());
        // Afresh for each device, so that a scan started for an earlier one
        // counts against the limit.
        const SchedulerEnvironment deviceEnv = environment();
        const ScanDecision decision = ScanDecisions::timed(schedule_, rules, deviceEnv, lastRun(device->id()),
                                                           device->lastScanned(), zone_);
        if (decision == ScanDecision::scan())
            startAutomaticScan(*device);
    }
}

void AutoScanService::deviceConnected(Device& device)
{
    const DeviceScanRules rules = DeviceScanRules::fromJson(device.rulesJSON());
    // Here device.lastScanned() counts but lastRun() does not: the stamp of an automatic start
    // matters to timed slots alone. Any decision other than scan or ask leaves the device as it
    // is.
    const ScanDecision decision =
        ScanDecisions::onConnect(schedule_, rules, environment(), device.lastScanned(), zone_);
    if (decision.kind == ScanDecision::Case::scan)
        startAutomaticScan(device);
    else if (decision.kind == ScanDecision::Case::ask)
        host_.showScanOffer(device.id(), device.label() + QStringLiteral(" connected. Scan it now?"));
}

void AutoScanService::startAutomaticScan(Device& device)
{
    const QMap<QUuid, QString> mounts = host_.volumeMounts();
    int enqueued = 0;
    // A copy: enqueueing may touch the registry's lists.
    const QList<VolumeRecord*> volumes = device.volumes();
    for (VolumeRecord* volume : volumes) {
        const auto mount = mounts.constFind(volume->id());
        if (mount == mounts.cend())
            continue;
        if (host_.enqueueScan(device, *volume, *mount, QString(), std::nullopt, true, {}))
            ++enqueued;
    }
    // Stamped only when at least one volume was queued. With two volumes, one mounted and
    // accepted, the count is 1 and the time is stored; with none mounted or all refused, the old
    // time stays and a later pass can try the device again.
    if (enqueued > 0)
        setLastRun(device.id(), host_.scheduler().now());
}

void AutoScanService::managePausedScans(const SchedulerEnvironment& env)
{
    // The running count is cleared because these scans are the ones being judged. Otherwise a
    // single running scan could reach the limit and become the reason for its own pause.
    SchedulerEnvironment idle = env;
    idle.runningScans = 0;
    const std::optional<DeferReason> reason = ScanDecisions::environmentReason(schedule_, idle, zone_, false);
    ScanCoordinator& queue = host_.scans();
    // A copy: pausing and resuming change the scans' states, not the list,
    // but the list is the coordinator's to change.
    const QList<ActiveScan*> scans = queue.scans();
    for (ActiveScan* scan : scans) {
        if (!scan->automatic())
            continue;
        // A scan running when a reason appears is paused and its id noted; the first pass without
        // a reason finds it paused with its id in the set and resumes it. A scan paused by other
        // means is not in the set, so it matches neither branch.
        if (reason && scan->state().kind == State::running) {
            queue.pause(scan);
            autoPausedIDs_.insert(scan->id());
        } else if (!reason && scan->state().kind == State::paused && autoPausedIDs_.contains(scan->id())) {
            queue.resume(scan);
            autoPausedIDs_.remove(scan->id());
        }
    }
    QSet<QUuid> live;
    for (const ActiveScan* scan : queue.scans())
        if (isLive(scan))
            live.insert(scan->id());
    // Drops the ids of scans that ended or left the queue while held. Left in, they would keep the
    // set from becoming empty, and updateStatus() would go on showing a pause with the schedule
    // off.
    autoPausedIDs_.intersect(live);
}

void AutoScanService::updateStatus(const SchedulerEnvironment& env)
{
    if (schedule_.enabled)
        setNextScheduledRun(SchedulePolicy::nextSlot(env.now, schedule_.times, schedule_.weekdays, zone_));
    else
        setNextScheduledRun(std::nullopt);

    SchedulerEnvironment idle = env;
    idle.runningScans = 0;
    const std::optional<DeferReason> reason = ScanDecisions::environmentReason(schedule_, idle, zone_, false);
    // With the schedule off, a reason is worth showing only while scans are being held for it;
    // otherwise the text falls through to say that scanning is off.
    if (reason && (schedule_.enabled || !autoPausedIDs_.isEmpty())) {
        setStatusMessage(QStringLiteral("Paused: ") + reason->message());
        return;
    }
    if (!nextScheduledRun_) {
        setStatusMessage(schedule_.enabled ? QStringLiteral("No schedule times selected.")
                                           : QStringLiteral("Automatic scanning is off."));
        return;
    }
    setStatusMessage(QStringLiteral("Next scheduled scan: ") + formatted(*nextScheduledRun_));
}

QString AutoScanService::formatted(const QDateTime& when) const
{
    const icu::Locale locale(locale_.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (!format)
        return when.toTimeZone(zone_).toString(Qt::ISODate);
    // The format takes ownership of the zone, so nothing here deletes it. An id ICU does not know
    // gives its unknown zone, which acts as GMT.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone_.id()))));
    icu::UnicodeString text;
    format->format(UDate(when.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

std::optional<QDateTime> AutoScanService::lastRun(const QUuid& deviceID) const
{
    const auto map = lastRuns(host_.defaults());
    if (!map)
        return std::nullopt;
    const QJsonValue seconds = map->value(RegistryRecord::uuidText(deviceID));
    if (!seconds.isDouble())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds.toDouble() * 1000.0), Qt::UTC);
}

void AutoScanService::setLastRun(const QUuid& deviceID, const QDateTime& when)
{
    QJsonObject map = lastRuns(host_.defaults()).value_or(QJsonObject());
    // Stored as seconds with a fraction: 1700000000500 ms becomes 1700000000.5, and lastRun()
    // multiplies by 1000 to get back to milliseconds.
    map.insert(RegistryRecord::uuidText(deviceID), double(when.toMSecsSinceEpoch()) / 1000.0);
    host_.defaults().setJson(lastRunKey, QJsonDocument(map));
}

} // namespace qm
