// The date half of the value readers: calendar periods, relative spans,
// month-and-year words, numeric dates, weekdays and clock times. Every
// calendar computation runs on a calendar made for the one call, so readers
// may run on any thread at once.
#include "QueryValues.h"

#include "ValueText.h"

#include <QHash>
#include <QStringList>

#include <unicode/calendar.h>

namespace qm::QueryValues {

using namespace ValueText;

namespace {

// The word tables, built once on first use; function-local statics make that
// first use safe from any thread.
const QHash<QString, UCalendarDateFields>& units()
{
    // The keys are lower case and unspaced because relativeAgoIn looks a unit up after normalise.
    // Minutes have no entry: a bare "m" means months, so "6m" goes back half a year. The empty
    // string has no entry either, so a bare number such as "2024" is no relative span and periodIn
    // goes on to its numeric reader.
    static const QHash<QString, UCalendarDateFields> table = [] {
        QHash<QString, UCalendarDateFields> t;
        for (const char* w : {"hour", "hours", "h", "hr", "hrs"})
            t.insert(QLatin1String(w), UCAL_HOUR);
        for (const char* w : {"day", "days", "d"})
            t.insert(QLatin1String(w), UCAL_DATE);
        for (const char* w : {"week", "weeks", "w", "wk"})
            t.insert(QLatin1String(w), UCAL_WEEK_OF_YEAR);
        for (const char* w : {"month", "months", "m", "mo"})
            t.insert(QLatin1String(w), UCAL_MONTH);
        for (const char* w : {"year", "years", "y", "yr"})
            t.insert(QLatin1String(w), UCAL_YEAR);
        return t;
    }();
    return table;
}

// Months are numbered from one here, while ICU counts them from zero, so callers take one off
// before setting the calendar field. Only lower-case names are present, so the text must be folded
// before the lookup.
const QHash<QString, int>& monthNames()
{
    static const QHash<QString, int> table = [] {
        static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                            "july",    "august",   "september", "october", "november", "december"};
        QHash<QString, int> t;
        for (int i = 0; i < 12; ++i) {
            const QString name = QLatin1String(names[i]);
            t.insert(name, i + 1);
            // "may" is its own abbreviation, so this insert just writes the same entry twice.
            t.insert(name.left(3), i + 1);
        }
        // Four letters long, so the three-letter cut above does not produce it.
        t.insert(QStringLiteral("sept"), 9);
        return t;
    }();
    return table;
}

// Days run from 1 for Sunday to 7 for Saturday, the numbering ICU uses for UCAL_DAY_OF_WEEK.
// parseWeekdays steps through these numbers to fill a range, so they must stay consecutive.
const QHash<QString, int>& weekdayNames()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        const std::pair<const char*, int> rows[] = {
            {"sun", 1},   {"sunday", 1},   {"mon", 2},  {"monday", 2},  {"tue", 3},       {"tues", 3},
            {"tuesday", 3}, {"wed", 4},    {"weds", 4}, {"wednesday", 4}, {"thu", 5},     {"thur", 5},
            {"thurs", 5}, {"thursday", 5}, {"fri", 6},  {"friday", 6},  {"sat", 7},       {"saturday", 7},
        };
        for (const auto& [w, n] : rows)
            t.insert(QLatin1String(w), n);
        return t;
    }();
    return table;
}

// Lets one table entry serve several spellings: "Last-Week", "last_week" and "last week" all
// become "lastweek". Numeric dates must not pass through here before absoluteIn, since the hyphens
// that separate their parts would be lost.
QString normalise(const QString& term)
{
    QString out = term.toLower();
    out.remove(QLatin1Char('-'));
    out.remove(QLatin1Char('_'));
    out.remove(QLatin1Char(' '));
    return out;
}

// --- calendar arithmetic; every failure gives an absent result ---

std::optional<double> instantOf(icu::Calendar& cal)
{
    // ICU calls return at once when the status they are given already holds a failure, so each
    // helper starts with a fresh one. getTime is also where fields set earlier are resolved into
    // an instant.
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU counts in milliseconds, while the ranges built here are in seconds; setInstant does the
    // reverse.
    return ms / 1000.0;
}

bool setInstant(icu::Calendar& cal, double seconds)
{
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(seconds * 1000.0, status);
    return U_SUCCESS(status);
}

// Moves by calendar rules rather than by a fixed number of seconds. Adding days keeps the wall
// time across a clock change, and adding months pins the day to the length of the target month, so
// 31 January plus one month is the last day of February. Hours are added as elapsed time.
bool addTo(icu::Calendar& cal, UCalendarDateFields field, int amount)
{
    UErrorCode status = U_ZERO_ERROR;
    cal.add(field, amount, status);
    return U_SUCCESS(status);
}

// Only sets fields; the instant changes when the calendar next resolves them. Setting the hour of
// day also overrides an earlier hour in the twelve-hour field, because ICU lets the most recently
// set field win.
void zeroTime(icu::Calendar& cal)
{
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
}

// The order matters: periodOf uses the value as an index into its table of calendar fields.
enum class Unit { day, week, month, year };

// The calendar's own interval of `unit` around the calendar's current time:
// [start, start of the next one). Day starts follow the zone, so a day across
// a daylight-saving change is 23 or 25 hours long.
std::optional<DateRange> intervalAround(icu::Calendar& cal, Unit unit)
{
    UErrorCode status = U_ZERO_ERROR;
    zeroTime(cal);
    switch (unit) {
    case Unit::day: break;
    case Unit::week: {
        const int dow = cal.get(UCAL_DAY_OF_WEEK, status);
        const int first = int(cal.getFirstDayOfWeek(status));
        if (U_FAILURE(status))
            return std::nullopt;
        // Steps back to the first day of the week, and adding 7 keeps the remainder from going
        // negative. With weeks starting on Monday (2), a Wednesday (4) goes back 2 days and a
        // Sunday (1) goes back (1 - 2 + 7) % 7 = 6.
        if (!addTo(cal, UCAL_DATE, -((dow - first + 7) % 7)))
            return std::nullopt;
        // If the current day has no midnight, its start resolves to a later wall time and the step
        // back carries that time along, so the time is cleared again on the new day.
        zeroTime(cal);
        break;
    }
    case Unit::month: cal.set(UCAL_DATE, 1); break;
    case Unit::year:
        cal.set(UCAL_MONTH, UCAL_JANUARY);
        cal.set(UCAL_DATE, 1);
        break;
    }
    // Reading the start resolves the fields, so the step below begins from the true start of the
    // period.
    const auto start = instantOf(cal);
    if (!start)
        return std::nullopt;
    bool ok = false;
    switch (unit) {
    case Unit::day: ok = addTo(cal, UCAL_DATE, 1); break;
    case Unit::week: ok = addTo(cal, UCAL_DATE, 7); break;
    case Unit::month: ok = addTo(cal, UCAL_MONTH, 1); break;
    case Unit::year: ok = addTo(cal, UCAL_YEAR, 1); break;
    }
    if (!ok)
        return std::nullopt;
    // Adding keeps the wall time of the start, which is not midnight when that midnight was
    // skipped. Clearing it again puts the end at the start of the following period, so
    // neighbouring periods meet without gap or overlap.
    zeroTime(cal);
    const auto end = instantOf(cal);
    if (!end)
        return std::nullopt;
    return DateRange{start, end};
}

// The interval of `unit` containing `now` moved by `shift` units.
std::optional<DateRange> periodOf(icu::Calendar& cal, double now, Unit unit, int shift)
{
    if (!setInstant(cal, now))
        return std::nullopt;
    // Shifting before the interval is cut is enough even at the end of a month: 31 March moved
    // back one month is pinned to the last day of February, and the interval around that day is
    // still the whole of February.
    if (shift != 0) {
        // Indexed by Unit, so the entries must keep the order day, week, month, year.
        static const UCalendarDateFields fields[] = {UCAL_DATE, UCAL_WEEK_OF_YEAR, UCAL_MONTH, UCAL_YEAR};
        if (!addTo(cal, fields[int(unit)], shift))
            return std::nullopt;
    }
    return intervalAround(cal, unit);
}

// Reads spans such as "7d", "last 7 days" and "7 days ago", which all reduce to a number followed
// by a unit, and returns the instant that far before now. Text of another form gives an absent
// result, which lets the callers try their next reader.
std::optional<double> relativeAgoIn(icu::Calendar& cal, const QString& term, double now)
{
    QString t = normalise(term);
    if (t.startsWith(QLatin1String("last")))
        t.remove(0, 4);
    else if (t.startsWith(QLatin1String("past")))
        t.remove(0, 4);
    if (t.endsWith(QLatin1String("ago")))
        t.chop(3);
    QString number;
    QString unit;
    // Digits count towards the number only until the first other character. After that everything
    // goes to the unit, so "7d2" yields the unit "d2", which is not in the table.
    forEachScalar(t, [&](char32_t c) {
        if (unit.isEmpty() && isNumeric(c))
            appendScalar(number, c);
        else
            appendScalar(unit, c);
    });
    const auto count = plainInteger(number);
    // The limit also keeps the narrowing to int below within range.
    if (!count || *count > 99999)
        return std::nullopt;
    const auto field = units().constFind(unit);
    if (field == units().constEnd())
        return std::nullopt;
    if (!setInstant(cal, now) || !addTo(cal, *field, -int(*count)))
        return std::nullopt;
    return instantOf(cal);
}

// Reads year, year-month or year-month-day, the last with an optional time, and returns the span
// the text covers at its own precision: "2024" is the whole year, "2024-03-05 14:30" is one
// minute.
std::optional<DateRange> absoluteIn(icu::Calendar& cal, const QString& text)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('T') || c == QLatin1Char('t') || c == QLatin1Char(' ')) {
            cut = i;
            break;
        }
    }
    const QString datePart = cut < 0 ? text : text.left(cut);
    // An absent time differs from an empty one: "2024-03-05" has none, while a trailing "T" leaves
    // an empty string that still has to read as a time.
    const std::optional<QString> timePart = cut < 0 ? std::nullopt : std::optional<QString>(text.mid(cut + 1));

    const QStringList pieces = datePart.split(QLatin1Char('-'));
    if (pieces.size() > 3)
        return std::nullopt;
    QList<qint64> numbers;
    for (const QString& p : pieces) {
        const auto v = plainInteger(p);
        if (!v)
            return std::nullopt;
        numbers.append(*v);
    }
    // The year must come first and have four digits, so "05-03-2024" is refused rather than
    // guessed at, and so is "0999".
    if (pieces[0].size() != 4 || numbers[0] < 1000 || numbers[0] > 9999)
        return std::nullopt;
    const int year = int(numbers[0]);
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The smallest field the text names. It is the step from the start to the end of the range, so
    // it has to follow each part as that part is accepted.
    UCalendarDateFields finest = UCAL_YEAR;
    // A time needs a full date in front of it; here and in the month branch below, a time after a
    // shorter date is refused.
    if (pieces.size() == 1 && timePart)
        return std::nullopt;
    if (pieces.size() >= 2) {
        if (numbers[1] < 1 || numbers[1] > 12)
            return std::nullopt;
        month = int(numbers[1]);
        finest = UCAL_MONTH;
        if (pieces.size() == 2 && timePart)
            return std::nullopt;
    }
    if (pieces.size() == 3) {
        if (numbers[2] < 1 || numbers[2] > 31)
            return std::nullopt;
        day = int(numbers[2]);
        finest = UCAL_DATE;
        if (timePart) {
            const QStringList t = timePart->split(QLatin1Char(':'));
            if (t.size() > 3)
                return std::nullopt;
            // Highest hour, minute and second by position. The size check above keeps the index
            // within these three entries.
            const int limits[] = {23, 59, 59};
            int values[3] = {0, 0, 0};
            for (int i = 0; i < t.size(); ++i) {
                const auto v = plainInteger(t[i]);
                if (!v || *v > limits[i])
                    return std::nullopt;
                values[i] = int(*v);
            }
            hour = values[0];
            minute = values[1];
            second = values[2];
            static const UCalendarDateFields byCount[] = {UCAL_HOUR, UCAL_MINUTE, UCAL_SECOND};
            // One part names an hour, two a minute, three a second: "14:30" has two, so the end
            // lies one minute after the start. Splitting gives at least one part, so the index is
            // not negative.
            finest = byCount[t.size() - 1];
        }
    }

    // Drops every field left in the calendar, so nothing from an earlier use mixes with the date
    // set next.
    cal.clear();
    cal.set(year, month - 1, day, hour, minute, second);
    cal.set(UCAL_MILLISECOND, 0);
    const auto start = instantOf(cal);
    if (!start)
        return std::nullopt;
    if (pieces.size() == 3) {
        // A lenient calendar rolls 30 February into March; refuse instead.
        UErrorCode status = U_ZERO_ERROR;
        // Comparing the month alone is enough: the day is at most 31, so one that does not exist
        // always spills into the next month, as 31 April reads back as May.
        const int readBack = cal.get(UCAL_MONTH, status);
        if (U_FAILURE(status) || readBack != month - 1)
            return std::nullopt;
    }
    if (!addTo(cal, finest, 1))
        return std::nullopt;
    // A period ends where the next one starts: where the next midnight does
    // not exist, the next day starts at its first valid instant, not at the
    // wall time this one happened to start at.
    if (finest == UCAL_YEAR || finest == UCAL_MONTH || finest == UCAL_DATE)
        zeroTime(cal);
    const auto end = instantOf(cal);
    if (!end)
        return std::nullopt;
    return DateRange{start, end};
}

// The readers are tried from the most specific to the most general: fixed words, "now", a relative
// span, a month with a year, then a numeric date. A relative span reaches from that instant up to
// now, so "7d" means the last seven days.
std::optional<DateRange> periodIn(icu::Calendar& cal, const QString& term, double now)
{
    const QString trimmed = trimSpacesAndTabs(term);
    const QString n = normalise(trimmed);
    struct Row {
        const char* word;
        Unit unit;
        int shift;
    };
    static const Row rows[] = {
        {"today", Unit::day, 0},       {"yesterday", Unit::day, -1}, {"tomorrow", Unit::day, 1},
        {"thisweek", Unit::week, 0},   {"lastweek", Unit::week, -1}, {"thismonth", Unit::month, 0},
        {"lastmonth", Unit::month, -1}, {"thisyear", Unit::year, 0}, {"lastyear", Unit::year, -1},
    };
    // "last week" and its like have to match here as whole calendar periods; a span such as "last
    // 7 days" is not in the table and falls through.
    for (const Row& r : rows)
        if (n == QLatin1String(r.word))
            return periodOf(cal, now, r.unit, r.shift);
    // A span of no length, so as the side of a range it gives the same instant whichever end is
    // taken.
    if (n == QLatin1String("now"))
        return DateRange{now, now};
    if (const auto d = relativeAgoIn(cal, trimmed, now))
        return DateRange{d, now};
    // Takes the normalised text because monthYear accepts no separators: "March 2024" arrives as
    // "march2024".
    if (const auto my = monthYear(n)) {
        cal.clear();
        cal.set(my->first, my->second - 1, 1, 0, 0, 0);
        cal.set(UCAL_MILLISECOND, 0);
        const auto start = instantOf(cal);
        if (!start || !addTo(cal, UCAL_MONTH, 1))
            return std::nullopt;
        zeroTime(cal);
        const auto end = instantOf(cal);
        if (!end)
            return std::nullopt;
        return DateRange{start, end};
    }
    // Starts from the trimmed text, not the normalised one, because absoluteIn needs the
    // separators. "2024/03/05" and "2024.03.05" both become "2024-03-05".
    QString numeric = trimmed;
    numeric.replace(QLatin1Char('/'), QLatin1Char('-'));
    numeric.replace(QLatin1Char('.'), QLatin1Char('-'));
    return absoluteIn(cal, numeric);
}

// A side of a ".." range or the operand of a comparator: an exact instant
// d reads as [d, d).
std::optional<DateRange> termIn(icu::Calendar& cal, const QString& term, double now)
{
    // Tried before periodIn, which would stretch the span up to now. For ">7d" the caller takes
    // the end of the range, and that has to be the instant seven days ago, not the present.
    if (const auto d = relativeAgoIn(cal, term, now))
        return DateRange{d, d};
    return periodIn(cal, term, now);
}

} // namespace

std::optional<DateRange> parseDate(const QString& text, double now, const CalendarSettings& calendar)
{
    const QString t = trimSpacesAndTabs(text);
    if (t.isEmpty())
        return std::nullopt;
    const auto cal = calendar.makeCalendar();

    // Looked for before the comparator, so text with ".." is read as a range whatever it starts
    // with.
    const qsizetype dots = t.indexOf(QLatin1String(".."));
    if (dots >= 0) {
        const QString lowText = trimSpacesAndTabs(t.left(dots));
        const QString highText = trimSpacesAndTabs(t.mid(dots + 2));
        if (lowText.isEmpty() && highText.isEmpty())
            return std::nullopt;
        DateRange r;
        if (!lowText.isEmpty()) {
            const auto low = termIn(*cal, lowText, now);
            if (!low)
                return std::nullopt;
            // The low side gives its start and the high side its end, so both named periods are
            // included: "2024-01..2024-03" runs from 1 January up to, but not including, 1 April.
            // A side left empty stays open.
            r.from = low->from;
        }
        if (!highText.isEmpty()) {
            const auto high = termIn(*cal, highText, now);
            if (!high)
                return std::nullopt;
            r.to = high->to;
        }
        // Refuses a range that runs backwards or has no length; a range with one open side has
        // nothing to compare.
        if (r.from && r.to && !(*r.from < *r.to))
            return std::nullopt;
        return r;
    }

    const auto [op, rest] = QueryValues::splitComparator(t);
    const auto range = op.isEmpty() ? periodIn(*cal, rest, now) : termIn(*cal, rest, now);
    if (!range)
        return std::nullopt;
    // The operators choose an edge of the named period. For 2024, ">" starts at 1 January 2025 and
    // ">=" at 1 January 2024, while "<" ends at 1 January 2024 and "<=" at 1 January 2025.
    if (op == QLatin1String(">"))
        return DateRange{range->to, std::nullopt};
    if (op == QLatin1String(">="))
        return DateRange{range->from, std::nullopt};
    if (op == QLatin1String("<"))
        return DateRange{std::nullopt, range->from};
    if (op == QLatin1String("<="))
        return DateRange{std::nullopt, range->to};
    return range;
}

std::optional<DateRange> period(const QString& term, double now, const CalendarSettings& calendar)
{
    // The temporary calendar lives until the end of this full expression, which covers the whole
    // read.
    return periodIn(*calendar.makeCalendar(), term, now);
}

std::optional<double> relativeAgo(const QString& term, double now, const CalendarSettings& calendar)
{
    return relativeAgoIn(*calendar.makeCalendar(), term, now);
}

std::optional<DateRange> absolute(const QString& text, const CalendarSettings& calendar)
{
    // The text goes in as it stands, without the trimming and separator changes of periodIn, so
    // "2024/03/05" is refused here.
    return absoluteIn(*calendar.makeCalendar(), text);
}

// Returns the year and a month from 1 to 12. The term must already be lower case and free of
// separators, as normalise leaves it.
std::optional<std::pair<int, int>> monthYear(const QString& term)
{
    QString letters;
    QString digits;
    forEachScalar(term, [&](char32_t c) {
        if (isLetter(c))
            appendScalar(letters, c);
        else if (isNumeric(c))
            appendScalar(digits, c);
    });
    if (letters.isEmpty() || digits.size() != 4)
        return std::nullopt;
    // Putting the two parts back together shows that they were not interleaved and that nothing
    // was skipped: "march2024" and "2024march" pass, "mar2024ch" and "march 2024" do not.
    if (term != letters + digits && term != digits + letters)
        return std::nullopt;
    const auto month = monthNames().constFind(letters);
    const auto year = plainInteger(digits);
    if (month == monthNames().constEnd() || !year || *year < 1000 || *year > 9999)
        return std::nullopt;
    return std::make_pair(int(*year), *month);
}

// Collects the days of every comma-separated piece, so overlapping pieces merge in the set. One
// piece that does not read refuses the whole text.
std::optional<std::set<int>> parseWeekdays(const QString& text)
{
    const QStringList pieces = text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const auto& names = weekdayNames();
    std::set<int> days;
    for (const QString& raw : pieces) {
        const QString p = trimSpacesAndTabs(raw);
        if (p == QLatin1String("weekend") || p == QLatin1String("weekends")) {
            days.insert({1, 7});
        } else if (p == QLatin1String("weekday") || p == QLatin1String("weekdays")) {
            days.insert({2, 3, 4, 5, 6});
        } else if (const qsizetype dots = p.indexOf(QLatin1String("..")); dots >= 0) {
            const auto first = names.constFind(p.left(dots));
            const auto last = names.constFind(p.mid(dots + 2));
            if (first == names.constEnd() || last == names.constEnd())
                return std::nullopt;
            // Runs forward from the first day and wraps from 7 to 1, so "fri..mon" gives 6, 7, 1,
            // 2. Both ends lie in 1..7, so the loop reaches the last day within one turn, and
            // equal ends give a single day.
            for (int d = *first;; d = d % 7 + 1) {
                days.insert(d);
                if (d == *last)
                    break;
            }
        } else {
            const auto day = names.constFind(p);
            if (day == names.constEnd())
                return std::nullopt;
            days.insert(*day);
        }
    }
    if (days.empty())
        return std::nullopt;
    return days;
}

// Returns minutes since midnight, and whether only an hour was named. parseTimeRange widens such
// an hour to its 60 minutes; "noon" and "midnight" stay single minutes.
std::optional<Clock> parseClock(const QString& text)
{
    QString t = trimSpacesAndTabs(text).toLower();
    if (t == QLatin1String("noon"))
        return Clock{720, false};
    if (t == QLatin1String("midnight"))
        return Clock{0, false};
    // Has three states: absent means a 24-hour reading, which is why 0 and 13 to 23 are accepted
    // only without a suffix.
    std::optional<bool> pm;
    if (t.endsWith(QLatin1String("am")) || t.endsWith(QLatin1String("pm"))) {
        pm = t.endsWith(QLatin1String("pm"));
        t.chop(2);
    }
    const QStringList pieces = t.split(QLatin1Char(':'));
    if (pieces.size() > 2)
        return std::nullopt;
    const auto hourValue = plainInteger(pieces[0]);
    if (!hourValue)
        return std::nullopt;
    int minute = 0;
    if (pieces.size() == 2) {
        const auto m = plainInteger(pieces[1]);
        if (!m || *m > 59)
            return std::nullopt;
        minute = int(*m);
    }
    qint64 hour = *hourValue;
    if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Twelve is the exception on both sides: "12am" is hour 0 and "12pm" stays 12, while "1pm"
        // becomes 13.
        if (!*pm && hour == 12)
            hour = 0;
        else if (*pm && hour != 12)
            hour += 12;
    } else if (hour > 23) {
        return std::nullopt;
    }
    return Clock{int(hour) * 60 + minute, pieces.size() == 1};
}

// Both ends are inclusive minutes of the day, 0 to 1439, unlike the half-open date ranges.
std::optional<TimeRange> parseTimeRange(const QString& text)
{
    const QString t = trimSpacesAndTabs(text);
    const qsizetype dots = t.indexOf(QLatin1String(".."));
    if (dots >= 0) {
        const QString lowText = t.left(dots);
        const QString highText = t.mid(dots + 2);
        if (lowText.isEmpty() && highText.isEmpty())
            return std::nullopt;
        // Starts as the whole day, so a side left empty keeps its limit.
        TimeRange r{0, 1439};
        if (!lowText.isEmpty()) {
            const auto low = parseClock(lowText);
            if (!low)
                return std::nullopt;
            r.lo = low->minute;
        }
        if (!highText.isEmpty()) {
            const auto high = parseClock(highText);
            if (!high)
                return std::nullopt;
            // An hour without minutes counts to its last minute: "9..17" gives 540 to 1079, which
            // is 17:59.
            r.hi = std::min(high->minute + (high->hourOnly ? 59 : 0), 1439);
        }
        return r;
    }
    const auto [op, rest] = QueryValues::splitComparator(t);
    const auto clock = parseClock(rest);
    if (!clock)
        return std::nullopt;
    const int g = clock->minute;
    // First and last minute the clock names: "9" gives 540 and 599, so ">9" begins at 10:00 and
    // "<=9" still includes 9:59, while "9:00" gives 540 for both.
    const int e = clock->hourOnly ? g + 59 : g;
    if (op == QLatin1String(">"))
        return TimeRange{std::min(e + 1, 1439), 1439};
    if (op == QLatin1String(">="))
        return TimeRange{g, 1439};
    if (op == QLatin1String("<"))
        return TimeRange{0, std::max(g - 1, 0)};
    if (op == QLatin1String("<="))
        return TimeRange{0, e};
    return TimeRange{g, e};
}

} // namespace qm::QueryValues
