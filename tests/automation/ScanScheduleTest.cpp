// The stored schedule (all or nothing), the slots in real time zones and the
// order of the automatic-scan rules.
#include "ScanDecision.h"
#include "ScanSchedule.h"
#include "SchedulePolicy.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace qm::test {
namespace {

// Builds a moment from the wall clock of the named zone, so the same figures give different
// instants in different zones.
QDateTime at(const char* zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
}

// Gives each test its own settings file in a fresh temporary folder. The folder is declared before
// the settings because their path comes from it, and members are destroyed in reverse, so the
// settings go first.
class ScheduleStore : public ::testing::Test {
protected:
    TempDir dir;
    Defaults defaults{dir.file("q.conf")};
    // Writes the JSON directly instead of through ScanSchedule::save, so that a test can store
    // objects that a schedule would never write.
    void store(const QJsonObject& o) { defaults.setJsonData(ScanSchedule::key, QJsonDocument(o).toJson()); }
    // A valid stored object that differs from the defaults: enabled, and 300 minutes, which is
    // 05:00. A load that fell back to the defaults can therefore be told from one that read the
    // value.
    QJsonObject full()
    {
        ScanSchedule s;
        s.enabled = true;
        s.times = {TimeOfDay{300}};
        return s.toJson();
    }
};

TEST_F(ScheduleStore, nothingStoredGivesTheDefaults)
{
    const ScanSchedule s = ScanSchedule::load(defaults);
    EXPECT_EQ(s, ScanSchedule());
    EXPECT_FALSE(s.enabled);
    // Times are minutes after midnight: 120 is 02:00, and the quiet hours below run from 1320
    // (22:00) to 420 (07:00).
    EXPECT_EQ(s.times, QList<TimeOfDay>{TimeOfDay{120}});
    EXPECT_EQ(s.weekdays, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(s.quietStart.minutes, 1320);
    EXPECT_EQ(s.quietEnd.minutes, 420);
    EXPECT_EQ(s.batteryThresholdPercent, 30);
    EXPECT_TRUE(s.pauseInLowPowerMode);
    EXPECT_EQ(s.maxConcurrentScans, 1);
    EXPECT_EQ(s.minRescanDays, 1);
    EXPECT_TRUE(s.lowPriority);
}

// Each case puts one fault into an otherwise valid object. Because that object is enabled with a
// 05:00 slot, equality with a default schedule shows that the sound fields were dropped together
// with the faulty one.
TEST_F(ScheduleStore, anyFaultInTheStoredValueGivesTheWholeDefaults)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
    } cases[] = {
        {"missing lowPriority", [](QJsonObject& o) { o.remove("lowPriority"); }},
        {"fractional minutes", [](QJsonObject& o) { o["quietStart"] = QJsonObject{{"minutes", 2.5}}; }},
        {"number for a Boolean", [](QJsonObject& o) { o["scanOnConnect"] = 1; }},
        {"text for a number", [](QJsonObject& o) { o["maxConcurrentScans"] = "2"; }},
        {"time without minutes", [](QJsonObject& o) { o["times"] = QJsonArray{QJsonObject{{"m", 5}}}; }},
        {"weekday as text", [](QJsonObject& o) { o["weekdays"] = QJsonArray{"1"}; }},
    };
    for (const Case& c : cases) {
        QJsonObject o = full();
        c.change(o);
        store(o);
        EXPECT_EQ(ScanSchedule::load(defaults), ScanSchedule()) << c.name;
    }
    // Text cut off in the middle of a value does not parse as JSON at all, and ends in the same
    // defaults.
    defaults.setJsonData(ScanSchedule::key, "{\"enabled\": tru");
    EXPECT_EQ(ScanSchedule::load(defaults), ScanSchedule());
}

TEST_F(ScheduleStore, extraKeysLoadAndEmptyListsSurviveSaveAndLoad)
{
    QJsonObject o = full();
    o["somethingNew"] = 7;
    store(o);
    // The default is off, so a true value here can only come from the stored object: an unknown
    // key does not count as a fault.
    EXPECT_TRUE(ScanSchedule::load(defaults).enabled);

    ScanSchedule s;
    // An empty list is a value of its own. It must come back empty and not be taken for a missing
    // one, which would bring back 02:00 and all seven days.
    s.times = {};
    s.weekdays = {};
    s.quietStart = TimeOfDay{2000}; // stored values are not clamped
    s.quietEnd = TimeOfDay{-5};
    s.save(defaults);
    EXPECT_EQ(ScanSchedule::load(defaults), s);
    // Empty lists still write their keys. A field added to or taken from the JSON form changes
    // this count.
    EXPECT_EQ(ScanSchedule::load(defaults).toJson().size(), 14);
}

// Times are a list, where order counts in a comparison; weekdays are a set, where the order of
// writing is lost. The shuffled seven days therefore equal the default set in the other schedule,
// and the two become equal once their times match.
TEST(ScanScheduleValue, timesInAnotherOrderAreNotEqual)
{
    ScanSchedule a, b;
    a.times = {TimeOfDay{60}, TimeOfDay{120}};
    b.times = {TimeOfDay{120}, TimeOfDay{60}};
    EXPECT_NE(a, b);
    b.weekdays = {7, 1, 2, 3, 4, 5, 6};
    b.times = a.times;
    EXPECT_EQ(a, b);
}

TEST(TimeOfDayOf, readsTheWallClockOfTheZone)
{
    const QTimeZone utc("UTC");
    // Seconds are cut off, not rounded: 23:59:59 gives 23 * 60 + 59 = 1439 and stays within the
    // day.
    EXPECT_EQ(TimeOfDay::of(at("UTC", 2025, 1, 1, 23, 59, 59), utc).minutes, 1439);
    EXPECT_EQ(TimeOfDay::of(at("UTC", 2025, 1, 1, 0, 0), utc).minutes, 0);
    // The moment is converted to the zone passed in before it is read: noon UTC is 13:00 in Berlin
    // in January, which gives 780.
    EXPECT_EQ(TimeOfDay::of(at("UTC", 2025, 1, 1, 12, 0), QTimeZone("Europe/Berlin")).minutes, 13 * 60);
}

// One row per edge case: reference, times, weekdays, expected next and last.
TEST(SchedulePolicyTest, slotsInRealZones)
{
    using SchedulePolicy::lastSlot;
    using SchedulePolicy::nextSlot;
    // Days are numbered from 1 for Sunday to 7 for Saturday, unlike Qt's dayOfWeek(), where Monday
    // is 1. The rows below use {2} for Mondays and {1} for Sundays.
    const std::set<int> all = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        const char* zone;
        QDateTime reference;
        QList<TimeOfDay> times;
        std::set<int> weekdays;
        // The next slot lies strictly after the reference, while the last one may be equal to it.
        // At exactly 02:00 the last slot is that moment and the next is a day later. Both are
        // empty when no time or no valid weekday is given.
        std::optional<QDateTime> next;
        std::optional<QDateTime> last;
    };
    const QTimeZone berlin("Europe/Berlin");
    // On this day Berlin skips from 02:00 to 03:00. A slot is the start of its day plus the
    // minutes as elapsed time, so 120 minutes land on 03:00 and 240 minutes on 05:00.
    const QDateTime springStart = QDate(2025, 3, 30).startOfDay(berlin);
    // On this day Berlin runs through the hour from 02:00 to 03:00 twice, so four elapsed hours
    // after midnight the clock shows only 03:00.
    const QDateTime fallStart = QDate(2025, 10, 26).startOfDay(berlin);
    const Case cases[] = {
        // 2025-03-03 is a Monday.
        {"before the slot", "America/New_York", at("America/New_York", 2025, 3, 3, 1, 59), {TimeOfDay{120}}, all,
         at("America/New_York", 2025, 3, 3, 2, 0), at("America/New_York", 2025, 3, 2, 2, 0)},
        {"exactly at the slot", "America/New_York", at("America/New_York", 2025, 3, 3, 2, 0), {TimeOfDay{120}}, all,
         at("America/New_York", 2025, 3, 4, 2, 0), at("America/New_York", 2025, 3, 3, 2, 0)},
        {"times in any order", "America/New_York", at("America/New_York", 2025, 3, 3, 12, 0),
         {TimeOfDay{1320}, TimeOfDay{360}}, all, at("America/New_York", 2025, 3, 3, 22, 0),
         at("America/New_York", 2025, 3, 3, 6, 0)},
        {"mondays only, from a tuesday", "America/New_York", at("America/New_York", 2025, 3, 4, 12, 0),
         {TimeOfDay{120}}, {2}, at("America/New_York", 2025, 3, 10, 2, 0), at("America/New_York", 2025, 3, 3, 2, 0)},
        {"no times", "UTC", at("UTC", 2025, 3, 4, 12, 0), {}, all, std::nullopt, std::nullopt},
        {"no weekdays", "UTC", at("UTC", 2025, 3, 4, 12, 0), {TimeOfDay{120}}, {}, std::nullopt, std::nullopt},
        {"weekdays outside 1 to 7", "UTC", at("UTC", 2025, 3, 4, 12, 0), {TimeOfDay{120}}, {0, 8}, std::nullopt,
         std::nullopt},
        // Sundays only: 1500 minutes on Sunday the 2nd is 01:00 on Monday the 3rd.
        {"1500 minutes count on their own day", "UTC", at("UTC", 2025, 3, 3, 3, 0), {TimeOfDay{1500}}, {1},
         at("UTC", 2025, 3, 10, 1, 0), at("UTC", 2025, 3, 3, 1, 0)},
        {"spring forward: 02:00 is 03:00", "Europe/Berlin", at("Europe/Berlin", 2025, 3, 30, 0, 30),
         {TimeOfDay{120}}, all, springStart.addSecs(7200), at("Europe/Berlin", 2025, 3, 29, 2, 0)},
        {"spring forward: 04:00 is 05:00", "Europe/Berlin", at("Europe/Berlin", 2025, 3, 30, 4, 30),
         {TimeOfDay{240}}, all, at("Europe/Berlin", 2025, 3, 30, 5, 0), at("Europe/Berlin", 2025, 3, 29, 4, 0)},
        {"fall back: 04:00 is 03:00", "Europe/Berlin", at("Europe/Berlin", 2025, 10, 26, 1, 0), {TimeOfDay{240}},
         all, fallStart.addSecs(4 * 3600), at("Europe/Berlin", 2025, 10, 25, 4, 0)},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        EXPECT_EQ(nextSlot(c.reference, c.times, c.weekdays, zone), c.next) << c.name;
        EXPECT_EQ(lastSlot(c.reference, c.times, c.weekdays, zone), c.last) << c.name;
    }
    // The two expected moments that were built by adding seconds are checked against the wall
    // clock here, so that the rows above do not rest on that arithmetic alone.
    EXPECT_EQ(springStart.addSecs(7200).toTimeZone(berlin).time(), QTime(3, 0));
    EXPECT_EQ(fallStart.addSecs(4 * 3600).toTimeZone(berlin).time(), QTime(3, 0));
}

// Starts from a state in which nothing holds a scan back: 14:00 on a Monday, mains power, no
// battery reading, low power mode off and no scan running. Each test then changes only what it is
// about.
class Decisions : public ::testing::Test {
protected:
    const QTimeZone utc{"UTC"};
    ScanSchedule schedule;
    DeviceScanRules rules;
    SchedulerEnvironment env{at("UTC", 2025, 3, 3, 14, 0), true, std::nullopt, false, 0};
    // Passing false leaves out the test for running scans; the other environment tests still
    // apply.
    std::optional<DeferReason> reason(bool concurrency = true)
    {
        return ScanDecisions::environmentReason(schedule, env, utc, concurrency);
    }
};

// Several reasons hold at once at the start, and the one reported shows which test comes first.
// Each step then removes the leading reason to uncover the next: quiet hours, mains power,
// battery, low power mode, running scans.
TEST_F(Decisions, environmentTestsInOrder)
{
    using C = DeferReason::Case;
    schedule.quietHoursEnabled = true;
    schedule.onlyOnACPower = true;
    schedule.pauseOnLowBattery = true;
    env.onACPower = false;
    env.batteryPercent = 10;
    env.now = at("UTC", 2025, 3, 3, 23, 30);
    EXPECT_EQ(reason(), DeferReason::of(C::quietHours));
    // The default quiet period ends at 07:00, and that minute is already outside it.
    env.now = at("UTC", 2025, 3, 3, 7, 0);
    EXPECT_EQ(reason(), DeferReason::of(C::needsACPower));
    schedule.onlyOnACPower = false;
    EXPECT_EQ(reason(), DeferReason::batteryLow(10));
    EXPECT_EQ(reason()->message(), "Battery is low (10%).");
    // The threshold itself is not low: with the default of 30, a charge of 30 passes and 29
    // defers.
    env.batteryPercent = 30;
    EXPECT_EQ(reason(), std::nullopt);
    env.batteryPercent = 29;
    EXPECT_EQ(reason(), DeferReason::batteryLow(29));
    // On mains power the charge does not matter, even at 5%. Low power mode, set next, still
    // defers there.
    env.onACPower = true;
    env.batteryPercent = 5;
    EXPECT_EQ(reason(), std::nullopt);
    env.lowPowerMode = true;
    EXPECT_EQ(reason(), DeferReason::of(C::lowPowerMode));
    env.lowPowerMode = false;
    // A limit of 0 acts like 1: with no scan running nothing is deferred, and with one running the
    // next has to wait.
    schedule.maxConcurrentScans = 0;
    EXPECT_EQ(reason(), std::nullopt);
    env.runningScans = 1;
    EXPECT_EQ(reason(), DeferReason::of(C::tooManyScans));
    EXPECT_EQ(reason(false), std::nullopt);
}

// The start minute is quiet and the end minute is not. A start later than the end wraps past
// midnight, so 1320 to 420 covers 23:30 and 06:59 but not 21:59. Equal start and end make the
// whole day quiet, as 600 to 600 does at 03:00.
TEST_F(Decisions, quietPeriods)
{
    schedule.quietHoursEnabled = true;
    struct Case {
        int start, end, h, m;
        bool quiet;
    } cases[] = {{1320, 420, 23, 30, true}, {1320, 420, 6, 59, true}, {1320, 420, 7, 0, false},
                 {1320, 420, 21, 59, false}, {540, 1020, 9, 0, true}, {540, 1020, 17, 0, false},
                 {600, 600, 3, 0, true}};
    for (const Case& c : cases) {
        schedule.quietStart = TimeOfDay{c.start};
        schedule.quietEnd = TimeOfDay{c.end};
        env.now = at("UTC", 2025, 3, 3, c.h, c.m);
        EXPECT_EQ(reason().has_value(), c.quiet) << c.start << "-" << c.end << " at " << c.h << ":" << c.m;
    }
}

TEST_F(Decisions, timedDecision)
{
    using C = DeferReason::Case;
    schedule.enabled = true; // 02:00 every day
    // Captures by reference, so each call sees the schedule, rules and clock as the lines before
    // it left them.
    const auto timed = [&](std::optional<QDateTime> lastAuto, std::optional<QDateTime> lastScanned) {
        return ScanDecisions::timed(schedule, rules, env, lastAuto, lastScanned, utc);
    };
    // A missed slot can be made up for twelve hours, the last second included: the one at 02:00
    // still starts a scan at 14:00:00 but no longer at 14:00:01.
    env.now = at("UTC", 2025, 3, 3, 14, 0, 0);
    EXPECT_EQ(timed({}, {}), ScanDecision::scan());
    env.now = at("UTC", 2025, 3, 3, 14, 0, 1);
    EXPECT_EQ(timed({}, {}), ScanDecision::skip(C::notDueYet));

    // Scanned by hand at 03:00 with no automatic start: served.
    env.now = at("UTC", 2025, 3, 3, 4, 0);
    EXPECT_EQ(timed({}, at("UTC", 2025, 3, 3, 3, 0)), ScanDecision::skip(C::notDueYet));
    // An automatic start yesterday is the reference; the hand scan an hour
    // ago still makes it recent.
    EXPECT_EQ(timed(at("UTC", 2025, 3, 2, 2, 0), at("UTC", 2025, 3, 3, 3, 0)),
              ScanDecision::skip(DeferReason::recentlyScanned(at("UTC", 2025, 3, 4, 3, 0))));

    // The device's rest interval replaces the schedule's.
    rules.minRescanDays = 2;
    // 36 hours lie between the two intervals. With the device's two days the scan is recent for
    // another 12 hours; with the schedule's one day it is old enough.
    const QDateTime lastScanned = env.now.addSecs(-36 * 3600);
    EXPECT_EQ(timed({}, lastScanned), ScanDecision::skip(DeferReason::recentlyScanned(env.now.addSecs(12 * 3600))));
    rules.minRescanDays.reset();
    EXPECT_EQ(timed({}, lastScanned), ScanDecision::scan());

    // Custom times apply with the schedule off.
    schedule.enabled = false;
    EXPECT_EQ(timed({}, {}), ScanDecision::skip(C::schedulingDisabled));
    rules.scheduleMode = DeviceScanRules::ScheduleMode::custom;
    // 180 minutes is 03:00, an hour before the current time, so the custom slot is due.
    rules.customTimes = {TimeOfDay{180}};
    EXPECT_EQ(timed({}, {}), ScanDecision::scan());
    // The same call would scan without this flag, so being ignored outranks a due slot.
    rules.ignored = true;
    EXPECT_EQ(timed({}, {}), ScanDecision::skip(C::deviceIgnored));
}

TEST_F(Decisions, connectDecision)
{
    using C = DeferReason::Case;
    schedule.quietHoursEnabled = true;
    env.now = at("UTC", 2025, 3, 3, 23, 0);
    const auto connect = [&] { return ScanDecisions::onConnect(schedule, rules, env, std::nullopt, utc); };
    // The clock is inside quiet hours, yet the reason given is the disabled schedule: whether
    // connecting should do anything is settled before the environment is looked at.
    EXPECT_EQ(connect(), ScanDecision::skip(C::schedulingDisabled));
    rules.onConnect = DeviceScanRules::ConnectAction::ask;
    // Asking is not held back by quiet hours; only the scan action below is.
    EXPECT_EQ(connect(), ScanDecision::ask());
    rules.onConnect = DeviceScanRules::ConnectAction::scan;
    EXPECT_EQ(connect(), ScanDecision::skip(C::quietHours));
    schedule.quietHoursEnabled = false;
    EXPECT_EQ(connect(), ScanDecision::scan()); // schedule off, scanOnConnect off
    // The device's own scan action does not override a ban on scanning.
    rules.allowScanning = false;
    EXPECT_EQ(connect(), ScanDecision::skip(C::deviceNotAllowed));
}

} // namespace
} // namespace qm::test
