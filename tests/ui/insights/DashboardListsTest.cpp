// The dashboard's attention lists at their boundaries, with a fixed clock
// and a UTC calendar, and the scan states that count as scanning.
#include "ActiveScan.h"
#include "DashboardModel.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace qm::test {
namespace {

// The day matters: February has no 31st, so one month back from here has to be clamped to the
// 28th.
const QDateTime now(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC);

// addMonths() clamps to the last day of a shorter month and keeps the time, so 31 March 12:00 less
// one month is 28 February 12:00. UTC has no clock changes that could shift the cut. The result is
// optional because a calendar may fail, which one row below tries out.
MonthsBack utcMonths()
{
    return [](const QDateTime& at, int months) -> std::optional<QDateTime> { return at.addMonths(-months); };
}

enum class List { notScanned, stale, seenOnce, unverified };

// Matches by id, since labels need not be unique. The last branch serves List::unverified, so a
// new enumerator would land there unless it gets a branch of its own.
bool contains(const DashboardLists& l, List which, const QUuid& id)
{
    const QList<DashboardDevice>& list = which == List::notScanned ? l.notScanned
                                         : which == List::stale    ? l.stale
                                         : which == List::seenOnce ? l.seenOnce
                                                                   : l.unverifiedRisk;
    return std::any_of(list.cbegin(), list.cend(), [&](const DashboardDevice& d) { return d.id == id; });
}

TEST(DashboardLists, EachListCutsWhereItShould)
{
    struct Case {
        const char* what;
        // Changes a freshly made, unremarkable device just enough to bring it to the boundary in
        // question.
        std::function<void(DashboardDevice&)> shape;
        bool online;
        int staleMonths;
        List list;
        bool listed;
        // Comes last and has a default, so only the row with the failing calendar has to name one.
        MonthsBack calendar = utcMonths();
    };
    const auto ago = [](int64_t seconds) { return now.addSecs(-seconds); };
    const int64_t day = 86400;
    // The cuts are strict: a date exactly on the cut is not listed, one second earlier is.
    // staleMonths sets the cut for both the stale and the unverified list. Six months back from 31
    // March 2026 is 30 September 2025, 182 days, so a check 200 days ago is too old and one from
    // yesterday is not. Being online keeps a device off the stale list but not off the list of
    // those not scanned.
    const Case cases[] = {
        {"scanned exactly 90 days ago", [&](auto& d) { d.lastScanned = ago(90 * day); }, false, 6, List::notScanned, false},
        {"scanned a second before that", [&](auto& d) { d.lastScanned = ago(90 * day + 1); }, false, 6, List::notScanned, true},
        {"never scanned", [](auto& d) { d.lastScanned.reset(); }, true, 6, List::notScanned, true},
        {"online with ancient dates", [&](auto& d) { d.lastSeen = ago(4000 * day); }, true, 6, List::stale, false},
        {"offline, not seen for a year", [&](auto& d) { d.lastSeen = ago(365 * day); }, false, 6, List::stale, true},
        {"offline without lastSeen, first seen long ago", [&](auto& d) { d.lastSeen.reset(); d.firstSeen = ago(365 * day); }, false, 6, List::stale, true},
        {"offline without lastSeen, first seen lately", [&](auto& d) { d.lastSeen.reset(); d.firstSeen = ago(day); }, false, 6, List::stale, false},
        {"a month back from 31 March: a second before the end of February",
         [](auto& d) { d.lastSeen = QDateTime(QDate(2026, 2, 28), QTime(11, 59, 59), Qt::UTC); }, false, 1,
         List::stale, true},
        {"a month back from 31 March: at the end of February",
         [](auto& d) { d.lastSeen = QDateTime(QDate(2026, 2, 28), QTime(12, 0), Qt::UTC); }, false, 1,
         List::stale, false},
        {"staleMonths 0 cuts at now: a second ago", [&](auto& d) { d.lastSeen = ago(1); }, false, 0, List::stale, true},
        {"staleMonths 0 cuts at now: now", [](auto& d) { d.lastSeen = now; }, false, 0, List::stale, false},
        {"a calendar that fails cuts at now", [&](auto& d) { d.lastSeen = ago(1); }, false, 6, List::stale, true,
         [](const QDateTime&, int) { return std::optional<QDateTime>(); }},
        {"no items, never verified", [](auto& d) { d.itemCount = 0; }, false, 6, List::unverified, false},
        {"items, never verified", [](auto& d) { d.itemCount = 1; }, false, 6, List::unverified, true},
        {"items, verified lately", [&](auto& d) { d.itemCount = 5; d.lastVerified = ago(day); }, false, 6, List::unverified, false},
        {"items, verified before the cut", [&](auto& d) { d.itemCount = 5; d.lastVerified = ago(200 * day); }, false, 6, List::unverified, true},
        {"staleMonths 0: verified a second ago", [&](auto& d) { d.itemCount = 5; d.lastVerified = ago(1); }, false, 0, List::unverified, true},
        {"connected 0 times", [](auto& d) { d.connectCount = 0; }, false, 6, List::seenOnce, true},
        {"connected once", [](auto& d) { d.connectCount = 1; }, false, 6, List::seenOnce, true},
        {"connected twice", [](auto& d) { d.connectCount = 2; }, false, 6, List::seenOnce, false},
    };
    for (const Case& c : cases) {
        DashboardDevice d;
        d.id = QUuid::createUuid();
        d.label = "Drive";
        // The starting point was seen and scanned at the current moment and connected three times.
        // What a row changes is therefore what decides about its list.
        d.firstSeen = now.addDays(-1);
        d.lastSeen = now;
        d.lastScanned = now;
        d.connectCount = 3;
        c.shape(d);
        const QSet<QUuid> online = c.online ? QSet<QUuid>{d.id} : QSet<QUuid>{};
        // The last argument is the limit in days for the list of devices not scanned, the one
        // before it the limit in months for the other two dated lists.
        const DashboardLists l = Dashboard::derive({d}, online, now, c.calendar, c.staleMonths, 90);
        // Only the list named in the row is checked; the device may well be on others too.
        EXPECT_EQ(contains(l, c.list, d.id), c.listed) << c.what;
    }
}

TEST(DashboardLists, ListsKeepTheDeviceOrderAndTotalsAddUp)
{
    QList<DashboardDevice> devices;
    for (const char* label : {"Alpha", "Bravo", "Charlie"}) {
        DashboardDevice d;
        d.id = QUuid::createUuid();
        d.label = label;
        // lastSeen is left unset, so the age is taken from firstSeen. Two years is far beyond the
        // limit of six months, which makes every offline device stale.
        d.firstSeen = now.addYears(-2);
        d.itemCount = 10;
        d.totalBytes = 3'000'000'000;
        devices << d;
    }
    // Bravo is the only one online and so moves from the stale list to the online list. Alpha and
    // Charlie close up without changing places.
    const DashboardLists l = Dashboard::derive(devices, {devices[1].id}, now, utcMonths(), 6, 90);
    ASSERT_EQ(l.stale.size(), 2);
    EXPECT_EQ(l.stale[0].label, "Alpha");
    EXPECT_EQ(l.stale[1].label, "Charlie");
    ASSERT_EQ(l.online.size(), 1);
    EXPECT_EQ(l.online[0].label, "Bravo");
    // Three devices with 10 items each: the totals count the online device and the offline ones
    // alike.
    EXPECT_EQ(l.totalItems, 30);
    EXPECT_EQ(l.totalBytes, 9'000'000'000) << "summed in 64 bits";
}

TEST(DashboardLists, OnlyQueuedRunningAndPausedScansCountAsScanning)
{
    using S = ActiveScan::State;
    const QUuid device = QUuid::createUuid();
    struct Case {
        S state;
        bool scanning;
    } cases[] = {{S::queued(), true}, {S::running(), true}, {S::paused(), true},
                 {S::finished(ScanStatus::completed), false}, {S::failed("gone"), false}};
    // The state is set directly on a scan that was never queued, so nothing runs and the state
    // cannot change before it is read.
    for (const Case& c : cases) {
        ActiveScan scan(device, QUuid::createUuid(), "Drive", "/media/drive", {}, {}, false, {});
        scan.setState(c.state);
        EXPECT_EQ(Dashboard::isScanning({&scan}, device), c.scanning) << int(c.state.kind);
        // A scan counts only for its own device, whatever its state, so a random id never matches.
        EXPECT_FALSE(Dashboard::isScanning({&scan}, QUuid::createUuid()));
    }
}

} // namespace
} // namespace qm::test
