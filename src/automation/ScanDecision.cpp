/*
 * Decides whether a device is scanned now, asked about first or skipped with a reason, both for a
 * scheduled time and for a connection. Each path goes from the device's own rules to the schedule,
 * then to the environment and last to the time since the previous scan, and the first reason found
 * is the one returned. The current time comes in with the environment instead of being read from
 * the clock.
 */
#include "ScanDecision.h"

#include "SchedulePolicy.h"

#include <algorithm>

namespace qm {

QString DeferReason::message() const
{
    switch (kind) {
    case Case::batteryLow:
        return QStringLiteral("Battery is low (") + QString::number(percent) + QStringLiteral("%).");
    case Case::recentlyScanned:
        return QStringLiteral("Scanned recently.");
    case Case::schedulingDisabled:
        return QStringLiteral("Automatic scanning is off.");
    case Case::deviceNotAllowed:
        return QStringLiteral("Scanning is disabled for this device.");
    case Case::deviceIgnored:
        return QStringLiteral("This device is ignored.");
    case Case::quietHours:
        return QStringLiteral("Quiet hours are active.");
    case Case::needsACPower:
        return QStringLiteral("Waiting for AC power.");
    case Case::lowPowerMode:
        return QStringLiteral("Low Power Mode is on.");
    case Case::tooManyScans:
        return QStringLiteral("Another scan is already running.");
    case Case::notDueYet:
        return QStringLiteral("Not due yet.");
    }
    return {};
}

namespace ScanDecisions {

namespace {

bool isQuiet(const ScanSchedule& s, const QDateTime& now, const QTimeZone& zone)
{
    const int t = TimeOfDay::of(now, zone).minutes;
    const int start = s.quietStart.minutes;
    const int end = s.quietEnd.minutes;
    // Equal ends mean the whole day, not an empty span.
    if (start == end)
        return true;
    if (start < end)
        return start <= t && t < end;
    // Quiet hours across midnight: with 22:00 to 07:00 (1320 and 420), 23:30 is quiet as 1410 >=
    // 1320 and 06:59 as 419 < 420, but 07:00 is not.
    return t >= start || t < end;
}

} // namespace

std::optional<DeferReason> environmentReason(const ScanSchedule& s, const SchedulerEnvironment& env,
                                             const QTimeZone& zone, bool withConcurrency)
{
    using C = DeferReason::Case;
    if (s.quietHoursEnabled && isQuiet(s, env.now, zone))
        return DeferReason::of(C::quietHours);
    if (s.onlyOnACPower && !env.onACPower)
        return DeferReason::of(C::needsACPower);
    // An unknown charge never defers, and the threshold itself is still enough: at 20, a charge of
    // 19 waits and 20 does not.
    if (s.pauseOnLowBattery && !env.onACPower && env.batteryPercent &&
        *env.batteryPercent < s.batteryThresholdPercent)
        return DeferReason::batteryLow(*env.batteryPercent);
    if (s.pauseInLowPowerMode && env.lowPowerMode)
        return DeferReason::of(C::lowPowerMode);
    // A limit below 1 counts as 1; with 0, even no running scan would meet it and nothing would
    // start.
    if (withConcurrency && env.runningScans >= std::max<int64_t>(s.maxConcurrentScans, 1))
        return DeferReason::of(C::tooManyScans);
    return std::nullopt;
}

std::optional<DeferReason> rescanReason(const ScanSchedule& s, const DeviceScanRules& rules,
                                        const std::optional<QDateTime>& lastScanned, const QDateTime& now)
{
    // The device's own number wins even when it is 0, which turns the wait off for that device.
    const int64_t days = rules.minRescanDays.value_or(s.minRescanDays);
    if (days < 1 || !lastScanned)
        return std::nullopt;
    // Days are 86,400 seconds each, not calendar days: 7 days end 604,800 seconds after the last
    // scan, and at that very second a scan is allowed.
    const QDateTime until = lastScanned->addSecs(days * 86400);
    if (until > now)
        return DeferReason::recentlyScanned(until);
    return std::nullopt;
}

ScanDecision timed(const ScanSchedule& s, const DeviceScanRules& rules, const SchedulerEnvironment& env,
                   const std::optional<QDateTime>& lastAutomaticStart, const std::optional<QDateTime>& lastScanned,
                   const QTimeZone& zone)
{
    using C = DeferReason::Case;
    using Mode = DeviceScanRules::ScheduleMode;
    if (rules.ignored)
        return ScanDecision::skip(C::deviceIgnored);
    if (!rules.allowScanning)
        return ScanDecision::skip(C::deviceNotAllowed);
    QList<TimeOfDay> times;
    std::set<int> weekdays;
    switch (rules.scheduleMode) {
    case Mode::disabled:
        return ScanDecision::skip(C::schedulingDisabled);
    case Mode::inherit:
        if (!s.enabled)
            return ScanDecision::skip(C::schedulingDisabled);
        times = s.times;
        weekdays = s.weekdays;
        break;
    case Mode::custom:
        times = rules.customTimes;
        weekdays = rules.customWeekdays;
        break;
    }
    const std::optional<QDateTime> slot = SchedulePolicy::lastSlot(env.now, times, weekdays, zone);
    if (!slot)
        return ScanDecision::skip(C::notDueYet);
    // A slot missed by more than the grace is given up, not caught up late.
    if (slot->secsTo(env.now) > slotGraceSeconds)
        return ScanDecision::skip(C::notDueYet);
    // lastScanned stands in only when no automatic start is known. A start at or after the slot
    // has used it: with a slot at 09:00, a start at 09:00:30 means not due, while one from the day
    // before leaves it open.
    const std::optional<QDateTime> reference = lastAutomaticStart ? lastAutomaticStart : lastScanned;
    if (reference && *reference >= *slot)
        return ScanDecision::skip(C::notDueYet);
    // Checked only once a slot is due, so a device that is not due reports that and not quiet
    // hours or power.
    if (const auto reason = environmentReason(s, env, zone, true))
        return ScanDecision::skip(*reason);
    if (const auto reason = rescanReason(s, rules, lastScanned, env.now))
        return ScanDecision::skip(*reason);
    return ScanDecision::scan();
}

ScanDecision onConnect(const ScanSchedule& s, const DeviceScanRules& rules, const SchedulerEnvironment& env,
                       const std::optional<QDateTime>& lastScanned, const QTimeZone& zone)
{
    using C = DeferReason::Case;
    using Action = DeviceScanRules::ConnectAction;
    if (rules.ignored)
        return ScanDecision::skip(C::deviceIgnored);
    if (!rules.allowScanning)
        return ScanDecision::skip(C::deviceNotAllowed);
    switch (rules.onConnect) {
    case Action::ask:
        // Returned ahead of the environment and rescan checks, so neither holds the question back.
        return ScanDecision::ask();
    case Action::never:
        return ScanDecision::skip(C::schedulingDisabled);
    case Action::inherit:
        if (!s.scanOnConnect)
            return ScanDecision::skip(C::schedulingDisabled);
        break;
    // Goes on even with scanOnConnect off, but the environment and the rescan wait still apply.
    case Action::scan:
        break;
    }
    if (const auto reason = environmentReason(s, env, zone, true))
        return ScanDecision::skip(*reason);
    if (const auto reason = rescanReason(s, rules, lastScanned, env.now))
        return ScanDecision::skip(*reason);
    return ScanDecision::scan();
}

} // namespace ScanDecisions

} // namespace qm
