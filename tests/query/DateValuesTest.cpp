/*
 * Checks how typed dates, weekdays and clock times are turned into values, mostly through tables
 * of inputs and expected results. Date rows go through expectDates, which parses each one against
 * a fixed instant and calendar and compares the range as UTC text. Ranges of dates include their
 * start and exclude their end, and a bound may be open. Weekdays are numbers from 1 for Sunday to
 * 7 for Saturday, and clock times are minutes of the day whose ranges include both ends. Input
 * that cannot be read must give no value at all, not a partial one.
 */
#include "QueryTestSupport.h"
#include "QueryValues.h"

#include <gtest/gtest.h>

using namespace qm;
using test::utc;
namespace QV = qm::QueryValues;

namespace {

// Every calendar here names its zone and locale, so nothing depends on the
// machine. en_US weeks start on Sunday, de_DE weeks on Monday.
const CalendarSettings kSunday{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"), std::nullopt};
const CalendarSettings kMonday{QStringLiteral("Europe/Berlin"), QStringLiteral("de_DE"), std::nullopt};
// The last field sets the first weekday by hand, here 2 for Monday, and wins over the Sunday of
// en_US.
const CalendarSettings kMondayByChoice{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"), 2};

// Wednesday 18 June 2025, 14:30 in Berlin (UTC+2).
const double kNow = utc(2025, 6, 18, 12, 30);

// Fractions of a second are cut off, and an unset bound prints as "open". The text is in UTC, so a
// Berlin midnight shows as 22:00 of the day before in summer and 23:00 in winter.
std::string stamp(const std::optional<double>& v)
{
    if (!v)
        return "open";
    return QDateTime::fromSecsSinceEpoch(qint64(*v), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// The brackets show the half-open range, and "absent" stands for input that was refused, which
// differs from a range with open bounds.
std::string text(const std::optional<DateRange>& r)
{
    return r ? "[" + stamp(r->from) + ", " + stamp(r->to) + ")" : std::string("absent");
}

struct Row {
    const char* value;
    const char* expected; // UTC stamps
};

// The same rows run under several calendars, so a failure names the locale and zone next to the
// typed value.
void expectDates(const Row* rows, size_t n, double now, const CalendarSettings& cal)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(text(QV::parseDate(QString::fromUtf8(rows[i].value), now, cal)), rows[i].expected)
            << rows[i].value << " in " << cal.locale.toStdString() << " " << cal.timeZoneID.toStdString();
}

} // namespace

TEST(DateValues, CalendarSettingsGivesTheFirstWeekday)
{
    // With no weekday set by hand the locale decides.
    EXPECT_EQ(kSunday.resolvedFirstWeekday(), 1);
    EXPECT_EQ(kMonday.resolvedFirstWeekday(), 2);
    EXPECT_EQ(kMondayByChoice.resolvedFirstWeekday(), 2);
}

TEST(DateValues, ReadsPeriodsRelativeSpansAndExplicitDates)
{
    // Spaces, hyphens and underscores in period names are interchangeable. "3 days ago" and "3d"
    // are spans from that moment until now, not single days. A comparison uses the edges of the
    // period: ">2024" starts where 2024 ends, ">=2024" where it starts, and "<=2024" runs to its
    // end. For a relative span ">3d" means newer than three days. "a..b" goes from the start of a
    // to the end of b. The refused rows include dates that do not exist, an hour without a full
    // date and years that are not four digits from 1000 on.
    const Row rows[] = {
        {"today", "[2025-06-17 22:00:00, 2025-06-18 22:00:00)"},
        {"Yesterday", "[2025-06-16 22:00:00, 2025-06-17 22:00:00)"},
        {"yester-day", "[2025-06-16 22:00:00, 2025-06-17 22:00:00)"},
        {"tomorrow", "[2025-06-18 22:00:00, 2025-06-19 22:00:00)"},
        {"this month", "[2025-05-31 22:00:00, 2025-06-30 22:00:00)"},
        {"last month", "[2025-04-30 22:00:00, 2025-05-31 22:00:00)"},
        {"this year", "[2024-12-31 23:00:00, 2025-12-31 23:00:00)"},
        {"last_year", "[2023-12-31 23:00:00, 2024-12-31 23:00:00)"},
        {"now", "[2025-06-18 12:30:00, 2025-06-18 12:30:00)"},
        {"3 days ago", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"last-3-days", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"past 3 days", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"3d", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"3-d", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"12h", "[2025-06-18 00:30:00, 2025-06-18 12:30:00)"},
        {"2w", "[2025-06-04 12:30:00, 2025-06-18 12:30:00)"},
        {"1m", "[2025-05-18 12:30:00, 2025-06-18 12:30:00)"},
        {"6mo", "[2024-12-18 13:30:00, 2025-06-18 12:30:00)"}, // wall time kept across the change to winter time
        {"1y", "[2024-06-18 12:30:00, 2025-06-18 12:30:00)"},
        {">3d", "[2025-06-15 12:30:00, open)"},
        {"<3d", "[open, 2025-06-15 12:30:00)"},
        {"2024", "[2023-12-31 23:00:00, 2024-12-31 23:00:00)"},
        {"2024-03", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"2024/03", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"2024.03", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"2024-03-15", "[2024-03-14 23:00:00, 2024-03-15 23:00:00)"},
        {"2024-02-29", "[2024-02-28 23:00:00, 2024-02-29 23:00:00)"},
        {"2024-03-15T10", "[2024-03-15 09:00:00, 2024-03-15 10:00:00)"},
        {"2024-03-15 10:30", "[2024-03-15 09:30:00, 2024-03-15 09:31:00)"},
        {"2024-03-15t10:30:45", "[2024-03-15 09:30:45, 2024-03-15 09:30:46)"},
        {"March 2024", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"mar-2024", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"2024 march", "[2024-02-29 23:00:00, 2024-03-31 22:00:00)"},
        {"sept2024", "[2024-08-31 22:00:00, 2024-09-30 22:00:00)"},
        {">2024", "[2024-12-31 23:00:00, open)"},
        {">=2024", "[2023-12-31 23:00:00, open)"},
        {"<2024", "[open, 2023-12-31 23:00:00)"},
        {"<=2024", "[open, 2024-12-31 23:00:00)"},
        {"=2024", "[2023-12-31 23:00:00, 2024-12-31 23:00:00)"},
        {"2024..2025", "[2023-12-31 23:00:00, 2025-12-31 23:00:00)"},
        {"..2024", "[open, 2024-12-31 23:00:00)"},
        {"2024..", "[2023-12-31 23:00:00, open)"},
        {"3d..now", "[2025-06-15 12:30:00, 2025-06-18 12:30:00)"},
        {"2024-03-01 .. 2024-03-10", "[2024-02-29 23:00:00, 2024-03-10 23:00:00)"},
        // refused
        {"2025..2024", "absent"},
        {"now..now", "absent"},
        {"..", "absent"},
        {"march", "absent"},
        {"march24", "absent"},
        {"24-03-15", "absent"},
        {"2024-02-30", "absent"},
        {"2023-02-29", "absent"},
        {"2024-04-31", "absent"},
        {"2024-13", "absent"},
        {"2024-00", "absent"},
        {"2024-03-32", "absent"},
        {"2024T10", "absent"},
        {"2024-03T10", "absent"},
        {"2024-03-15T24", "absent"},
        {"2024-03-15T10:60", "absent"},
        {"2024-03-15T", "absent"},
        {"0999", "absent"},
        {"100000d", "absent"},
        {"3 fortnights ago", "absent"},
        {"", "absent"},
    };
    // Only weeks depend on the first weekday.
    for (const CalendarSettings& cal : {kSunday, kMonday})
        expectDates(rows, std::size(rows), kNow, cal);
}

TEST(DateValues, WeeksStartOnTheCalendarsFirstWeekday)
{
    // 18 June is a Wednesday. The Sunday before it is 15 June, whose Berlin midnight is 22:00 UTC
    // on the 14th, and the range ends exactly seven days later.
    const Row sunday[] = {
        {"this week", "[2025-06-14 22:00:00, 2025-06-21 22:00:00)"},
        {"this-week", "[2025-06-14 22:00:00, 2025-06-21 22:00:00)"},
        {"last week", "[2025-06-07 22:00:00, 2025-06-14 22:00:00)"},
        {">=this week", "[2025-06-14 22:00:00, open)"},
    };
    expectDates(sunday, std::size(sunday), kNow, kSunday);
    // With Monday first the same Wednesday lies in the week from 16 June, so each bound moves by
    // one day.
    const Row monday[] = {
        {"this week", "[2025-06-15 22:00:00, 2025-06-22 22:00:00)"},
        {"last week", "[2025-06-08 22:00:00, 2025-06-15 22:00:00)"},
        {">=this week", "[2025-06-15 22:00:00, open)"},
    };
    expectDates(monday, std::size(monday), kNow, kMonday);
    // The locale is en_US here; the weekday set by hand alone must give the rows of the de_DE
    // calendar.
    expectDates(monday, std::size(monday), kNow, kMondayByChoice);

    // On the first day of the week itself the week starts that midnight.
    const double sundayNoon = utc(2025, 6, 15, 10);
    // 10:00 UTC is noon in Berlin on Sunday 15 June. That day opens the week, so the search for
    // the first weekday must step back zero days and not seven.
    const Row onSunday[] = {{"this week", "[2025-06-14 22:00:00, 2025-06-21 22:00:00)"}};
    expectDates(onSunday, 1, sundayNoon, kSunday);
    // With Monday first the same Sunday closes the week, which began on 9 June, six days earlier.
    const Row onSundayMonday[] = {{"this week", "[2025-06-08 22:00:00, 2025-06-15 22:00:00)"}};
    expectDates(onSundayMonday, 1, sundayNoon, kMonday);
}

TEST(DateValues, DayStartsFollowTheZoneAcrossDaylightSavingChanges)
{
    // Monday 31 March 2025, 10:00 in Berlin; summer time began on Sunday
    // 30 March at 02:00, so that Sunday had 23 hours.
    const double now = utc(2025, 3, 31, 8);
    // Each bound takes the offset valid at its own date. "yesterday" starts at 23:00 UTC with
    // winter time and ends at 22:00 UTC with summer time, 23 hours later; adding 24 hours to the
    // start would reach into the next day. Spans in days keep the clock time, so "3 days ago" is
    // 10:00 on 28 March, while "48h" subtracts exactly 48 hours and lands on 09:00 local time.
    const Row sunday[] = {
        {"today", "[2025-03-30 22:00:00, 2025-03-31 22:00:00)"},
        {"yesterday", "[2025-03-29 23:00:00, 2025-03-30 22:00:00)"},
        {"this week", "[2025-03-29 23:00:00, 2025-04-05 22:00:00)"},
        {"this month", "[2025-02-28 23:00:00, 2025-03-31 22:00:00)"},
        {"3 days ago", "[2025-03-28 09:00:00, 2025-03-31 08:00:00)"}, // 10:00 winter time, 71 hours back
        {"48h", "[2025-03-29 08:00:00, 2025-03-31 08:00:00)"},       // hours are elapsed time
        {"2025-03-30", "[2025-03-29 23:00:00, 2025-03-30 22:00:00)"},
        {"2025-03-30T02", "[2025-03-30 01:00:00, 2025-03-30 02:00:00)"}, // 02:00 does not exist: 03:00
        {"2025-10-26", "[2025-10-25 22:00:00, 2025-10-26 23:00:00)"},    // 25 hours
    };
    expectDates(sunday, std::size(sunday), now, kSunday);
    // The change falls on the last day of the previous week, so "last week" is one hour shorter
    // than seven full days.
    const Row monday[] = {
        {"this week", "[2025-03-30 22:00:00, 2025-04-06 22:00:00)"},
        {"last week", "[2025-03-23 23:00:00, 2025-03-30 22:00:00)"},
    };
    expectDates(monday, std::size(monday), now, kMonday);

    // Chile moves its clocks at midnight: on 8 September 2024 the day began
    // at 01:00, so the first instant of that day is 01:00 local time.
    const CalendarSettings santiago{QStringLiteral("America/Santiago"), QStringLiteral("es_CL"), std::nullopt};
    // Chile is three hours behind UTC after the change, so 15:00 UTC is noon there.
    const double noon = utc(2024, 9, 8, 15);
    // 04:00 UTC is both the end of 7 September at four hours behind UTC and 01:00 of the 8th at
    // three hours behind. The skipped midnight must give neither a gap nor an overlap, so
    // "yesterday" ends at the very instant where "today" starts. The next midnight is 03:00 UTC,
    // which leaves the 8th with 23 hours.
    const Row chile[] = {
        {"today", "[2024-09-08 04:00:00, 2024-09-09 03:00:00)"},
        {"yesterday", "[2024-09-07 04:00:00, 2024-09-08 04:00:00)"},
        {"2024-09-08", "[2024-09-08 04:00:00, 2024-09-09 03:00:00)"},
        {"sept 2024", "[2024-09-01 04:00:00, 2024-10-01 03:00:00)"},
    };
    expectDates(chile, std::size(chile), noon, santiago);
}

TEST(DateValues, MonthYearNeedsAMonthWordAndFourDigits)
{
    using P = std::optional<std::pair<int, int>>;
    // The pair holds the year first and then the month, whichever was typed first.
    EXPECT_EQ(QV::monthYear(QStringLiteral("march2024")), P({2024, 3}));
    EXPECT_EQ(QV::monthYear(QStringLiteral("mar2024")), P({2024, 3}));
    EXPECT_EQ(QV::monthYear(QStringLiteral("2024mar")), P({2024, 3}));
    EXPECT_EQ(QV::monthYear(QStringLiteral("sept2024")), P({2024, 9}));
    EXPECT_EQ(QV::monthYear(QStringLiteral("may1999")), P({1999, 5}));
    // The whole text must be one known month word and exactly four digits. A two-digit or
    // five-digit year, a digit inside the word, a missing half or a colon between them gives no
    // value.
    for (const char* bad : {"march24", "m4arch2024", "march20245", "2024", "march", "foo2024", "march:2024"})
        EXPECT_EQ(QV::monthYear(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(DateValues, ReadsWeekdays)
{
    struct C {
        const char* in;
        std::optional<std::set<int>> out;
    };
    // Ranges may run past Saturday: "fri..mon" goes 6, 7, 1, 2. Empty items between commas are
    // skipped, but a list with nothing else is refused, and one unknown name refuses the whole
    // list. Blanks are allowed next to a comma and not around the two dots.
    const C cases[] = {
        {"mon..fri", std::set<int>{2, 3, 4, 5, 6}},
        {"fri..mon", std::set<int>{6, 7, 1, 2}},
        {"sat,sun", std::set<int>{7, 1}},
        {"Sat, Sun", std::set<int>{7, 1}},
        {"weekend", std::set<int>{1, 7}},
        {"weekdays", std::set<int>{2, 3, 4, 5, 6}},
        {"mon..mon", std::set<int>{2}},
        {"tues,thurs,weds", std::set<int>{3, 4, 5}},
        {"mon,,fri,", std::set<int>{2, 6}},
        {"mon .. fri", std::nullopt},
        {"funday", std::nullopt},
        {"mon,funday", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
        {" , ", std::nullopt},
    };
    for (const C& c : cases)
        EXPECT_EQ(QV::parseWeekdays(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(DateValues, ReadsClockTimesAndTimeRanges)
{
    using Clock = QV::Clock;
    // The flag in Clock is true when only an hour was typed. "9" gives minute 540 with true and
    // "9:30" gives 570 with false; "noon" and "midnight" count as exact minutes.
    struct C {
        const char* in;
        std::optional<Clock> out;
    };
    // 12am is minute 0 and 12pm is minute 720. With am or pm the hour must be 1 to 12, so "0am"
    // and "13pm" are refused, and without them it ends at 23.
    const C clocks[] = {
        {"9", Clock{540, true}},    {"9:30", Clock{570, false}}, {"17:05", Clock{1025, false}},
        {"9am", Clock{540, true}},  {"9pm", Clock{1260, true}},   {"12am", Clock{0, true}},
        {"12pm", Clock{720, true}}, {"12:30am", Clock{30, false}}, {"Noon", Clock{720, false}},
        {"midnight", Clock{0, false}}, {"0", Clock{0, true}},
        {"24", std::nullopt},       {"13pm", std::nullopt},       {"0am", std::nullopt},
        {"9:60", std::nullopt},     {"9:30:00", std::nullopt},    {"9 am", std::nullopt},
        {":30", std::nullopt},      {"", std::nullopt},           {"nine", std::nullopt},
    };
    for (const C& c : clocks)
        EXPECT_EQ(QV::parseClock(QString::fromUtf8(c.in)), c.out) << c.in;

    struct R {
        const char* in;
        std::optional<TimeRange> out;
    };
    // An hour without minutes stands for all its 60 minutes, which is where Clock's flag matters.
    // "9" is 540 to 599, "9..17" runs to 17:59 or 1079, and ">17" starts at 18:00 or 1080, whereas
    // ">17:00" starts one minute later at 1021. A start greater than the end, as in "22..6", is
    // kept as it is and means a range across midnight. One unreadable side refuses the whole
    // range.
    const R ranges[] = {
        {"9", TimeRange{540, 599}},     {"9:30", TimeRange{570, 570}},  {">17", TimeRange{1080, 1439}},
        {">17:00", TimeRange{1021, 1439}}, {">=17", TimeRange{1020, 1439}}, {"<9", TimeRange{0, 539}},
        {"<=9", TimeRange{0, 599}},     {"<9:30", TimeRange{0, 569}},   {"9..17", TimeRange{540, 1079}},
        {"22..6", TimeRange{1320, 419}}, {"..9", TimeRange{0, 599}},    {"17..", TimeRange{1020, 1439}},
        {"<0:00", TimeRange{0, 0}},     {">23:59", TimeRange{1439, 1439}}, {"9am..5pm", TimeRange{540, 1079}},
        {"..", std::nullopt},           {"9..x", std::nullopt},         {"", std::nullopt},
    };
    for (const R& c : ranges)
        EXPECT_EQ(QV::parseTimeRange(QString::fromUtf8(c.in)), c.out) << c.in;
}
