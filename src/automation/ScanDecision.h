#pragma once
// Whether a catalogued device is scanned without being asked: the reasons
// for not scanning now, the decisions, the snapshot of the machine they
// read, and the rules in their fixed order. The first rule that holds wins,
// so the reason shown is always the most basic one (quiet hours before
// power, mains power before the battery level). All pure: the service takes
// the snapshot and applies the outcome.
#include "DeviceScanRules.h"
#include "ScanSchedule.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace qm {

struct DeferReason {
    enum class Case {
        batteryLow,
        recentlyScanned,
        schedulingDisabled,
        deviceNotAllowed,
        deviceIgnored,
        quietHours,
        needsACPower,
        lowPowerMode,
        tooManyScans,
        notDueYet,
    };
    Case kind = Case::notDueYet;
    int64_t percent = 0; // batteryLow only
    QDateTime until;     // recentlyScanned only

    static DeferReason batteryLow(int64_t p) { return {Case::batteryLow, p, {}}; }
    static DeferReason recentlyScanned(const QDateTime& u) { return {Case::recentlyScanned, 0, u}; }
    static DeferReason of(Case c) { return {c, 0, {}}; }

    QString message() const;
    bool operator==(const DeferReason& o) const
    {
        return kind == o.kind && (kind != Case::batteryLow || percent == o.percent) &&
               (kind != Case::recentlyScanned || until == o.until);
    }
};

struct ScanDecision {
    enum class Case { skip, scan, ask };
    Case kind = Case::skip;
    std::optional<DeferReason> reason; // skip only

    static ScanDecision skip(const DeferReason& r) { return {Case::skip, r}; }
    static ScanDecision skip(DeferReason::Case c) { return {Case::skip, DeferReason::of(c)}; }
    static ScanDecision scan() { return {Case::scan, std::nullopt}; }
    static ScanDecision ask() { return {Case::ask, std::nullopt}; }

    bool operator==(const ScanDecision&) const = default;
};

struct SchedulerEnvironment {
    QDateTime now;
    bool onACPower = true; // also when there is no battery or nothing could be read
    std::optional<int64_t> batteryPercent;
    bool lowPowerMode = false;
    int64_t runningScans = 0; // running only: queued and paused scans do not count

    bool operator==(const SchedulerEnvironment&) const = default;
};

namespace ScanDecisions {

// Quiet hours, mains power, battery, power saving and, when asked, the
// concurrency limit.
std::optional<DeferReason> environmentReason(const ScanSchedule& schedule, const SchedulerEnvironment& env,
                                             const QTimeZone& zone, bool withConcurrency);

// The device's own rest interval when it has one, else the schedule's.
std::optional<DeferReason> rescanReason(const ScanSchedule& schedule, const DeviceScanRules& rules,
                                        const std::optional<QDateTime>& lastScanned, const QDateTime& now);

// A slot older than this is not caught up; the next one is.
constexpr int64_t slotGraceSeconds = 43200;

// Never `ask`.
ScanDecision timed(const ScanSchedule& schedule, const DeviceScanRules& rules, const SchedulerEnvironment& env,
                   const std::optional<QDateTime>& lastAutomaticStart, const std::optional<QDateTime>& lastScanned,
                   const QTimeZone& zone);

ScanDecision onConnect(const ScanSchedule& schedule, const DeviceScanRules& rules, const SchedulerEnvironment& env,
                       const std::optional<QDateTime>& lastScanned, const QTimeZone& zone);

} // namespace ScanDecisions

} // namespace qm
