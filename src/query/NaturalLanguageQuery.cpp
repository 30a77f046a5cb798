/*
 * Rewrites a plain-English request into the search's field syntax by fixed rules. interpret()
 * works on a lowercased copy: a rule that recognises a phrase notes a query part and a readable
 * label, then cuts the phrase out, so later rules and the final keyword list see only what is
 * left. The order of the rules therefore decides which one gets an ambiguous word.
 * shouldInterpret() first turns away text that already uses query syntax, and a request to which
 * no rule applied gives no result.
 */
#include "NaturalLanguageQuery.h"

#include "TextUtil.h"
#include "ValueText.h"

#include <QRegularExpression>
#include <QSet>

#include <unicode/calendar.h>
#include <unicode/regex.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace qm::NaturalLanguageQuery {

namespace {

// Offsets fit only the exact string that was searched, so text() and group() must be read before
// removeMatch() shifts that string.
struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    // Capture groups as (start, end); (-1, -1) for a group that took no part.
    QList<std::pair<qsizetype, qsizetype>> groups;

    QString text(const QString& in) const { return in.mid(start, end - start); }
    QString group(int i, const QString& in) const
    {
        // Groups are numbered from 1 as in the pattern, while the list starts at 0. A number out
        // of range reads like a group that took no part and gives a null string.
        const auto [a, b] = groups.value(i - 1, {-1, -1});
        return a < 0 ? QString() : in.mid(a, b - a);
    }
};

// An ICU pattern over QString text; both count UTF-16 units, so match
// offsets index the QString directly. A compiled pattern is immutable and
// may be shared between threads; each search makes its own matcher. A
// pattern that does not compile finds nothing.
class Pattern {
public:
    // Without the flag, case must match exactly. The rules in interpret() can leave it off because
    // their text is already lowercased; the check for OR, AND and NOT leaves it off because case
    // is what marks an operator.
    Pattern(const QString& pattern, bool caseInsensitive)
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        const icu::UnicodeString p(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
        pattern_.reset(icu::RegexPattern::compile(p, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
        if (U_FAILURE(status))
            pattern_.reset();
    }

    std::optional<Match> first(const QString& text) const
    {
        QList<Match> found = matches(text, true);
        if (found.isEmpty())
            return std::nullopt;
        return found.front();
    }

    bool matchesIn(const QString& text) const { return first(text).has_value(); }

    QList<Match> all(const QString& text) const { return matches(text, false); }

private:
    QList<Match> matches(const QString& text, bool onlyFirst) const
    {
        QList<Match> out;
        if (!pattern_)
            return out;
        // The matcher refers to this string and does not copy it, so `s` must be declared first
        // and outlive `m`.
        const icu::UnicodeString s(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(s, status));
        if (U_FAILURE(status) || !m)
            return out;
        while (m->find(status) && U_SUCCESS(status)) {
            Match match;
            match.start = m->start(status);
            match.end = m->end(status);
            for (int32_t g = 1; g <= m->groupCount(); ++g)
                match.groups.append({m->start(g, status), m->end(g, status)});
            // A match whose offsets could not be read is dropped; those found before it are still
            // returned.
            if (U_FAILURE(status))
                break;
            out.append(std::move(match));
            if (onlyFirst)
                break;
        }
        return out;
    }

    // Shared ownership makes a Pattern copyable, so it can sit in lists and structs while the
    // copies use one compiled pattern.
    std::shared_ptr<icu::RegexPattern> pattern_;
};

// Every ASCII character but letters, digits, blanks and "_" escaped: a
// backslash before such a character always stands for the character itself.
QString escaped(const QString& literal)
{
    // The name wd-4.tb becomes wd\-4\.tb. Letters and digits must stay bare because a backslash
    // can give them another meaning: \d would match any digit.
    QString out;
    for (QChar c : literal) {
        const char16_t u = c.unicode();
        if (u < 0x80 && !c.isLetterOrNumber() && u != u' ' && u != u'_')
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

// The boundaries keep "photo" from matching inside "photos", which is why the kind table lists
// both forms.
Pattern wholeWord(const QString& literal, bool caseInsensitive)
{
    return Pattern(QStringLiteral("\\b") + escaped(literal) + QStringLiteral("\\b"), caseInsensitive);
}

// A name must start with a letter, so "kind:" counts as field syntax and the time "10:30" does
// not.
const Pattern& fieldSyntax()
{
    static const Pattern p(QStringLiteral("\\b[a-zA-Z][a-zA-Z0-9_-]*:"), false);
    return p;
}
// Uppercase only: "cats AND dogs" is query syntax, "cats and dogs" is plain English.
const Pattern& booleanOperators()
{
    static const Pattern p(QStringLiteral("\\b(OR|AND|NOT)\\b"), false);
    return p;
}
// The minus must open the text or follow a blank, so "-raw" is an exclusion and "part-2" is an
// ordinary word.
const Pattern& leadingMinus()
{
    static const Pattern p(QStringLiteral("(?:^|\\s)-[a-zA-Z0-9]"), false);
    return p;
}
// "not the" has to come before "not", or "not the beach" would exclude "the". The captured word
// holds only ASCII letters, digits, "-" and "_", so interpret() can write it after a minus without
// quoting.
const Pattern& exclusion()
{
    static const Pattern p(QStringLiteral("\\b(?:not the|not|without|excluding|except)\\s+([a-z0-9_-]{2,})\\b"), true);
    return p;
}
// Blanks before the unit are optional, so "2gb" and "2 gb" both match. The closing boundary keeps
// "over 5 meters" from being read as 5 m.
const Pattern& sizePattern()
{
    static const Pattern p(QStringLiteral("\\b(over|under|larger than|bigger than|more than|smaller than|less than)"
                                          "\\s+(\\d+(?:\\.\\d+)?)\\s*(kb|mb|gb|tb|k|m|g|t)\\b"),
                           true);
    return p;
}
const Pattern& online()
{
    static const Pattern p(QStringLiteral("\\b(online|connected|plugged in)\\b"), false);
    return p;
}
const Pattern& offline()
{
    static const Pattern p(QStringLiteral("\\b(offline|not connected|unplugged)\\b"), false);
    return p;
}
const Pattern& singleCopy()
{
    static const Pattern p(QStringLiteral("\\b(only one (copy|drive)|single copy|no backup|not on any backup)\\b"),
                           false);
    return p;
}
// Longer forms come first. If "where they talk" won over "where they talk about", the "about"
// would stay in the text and end up as a keyword, since it is not a stop word.
const Pattern& meaningPhrase()
{
    static const Pattern p(QStringLiteral("\\b(?:where they (?:talk|say) about|where they (?:talk|say)|that "
                                          "(?:show|mention|talk about)|talking about|showing|about)\\b"),
                           false);
    return p;
}
const Pattern& leftoverSizeWords()
{
    static const Pattern p(
        QStringLiteral("\\b(over|under|larger than|smaller than|bigger than|less than|more than)\\b"), false);
    return p;
}
// A season counts only with a year behind it; "summer" alone stays a keyword.
const Pattern& season()
{
    static const Pattern p(QStringLiteral("\\b(summer|winter|spring|fall|autumn)\\s+(19|20)\\d{2}\\b"), false);
    return p;
}
const Pattern& year()
{
    static const Pattern p(QStringLiteral("\\b(19|20)\\d{2}\\b"), false);
    return p;
}
// Group 1 is the name that resolveDevice() looks up. The lazy repeat ends it at the first closing
// noun: "on the old photo drive" gives "old photo". The second pattern has no "the" to mark the
// start, so it takes a single word without blanks.
const QList<Pattern>& devicePhrases()
{
    static const QList<Pattern> list = {
        Pattern(QStringLiteral("\\bon the ([a-z0-9][\\w\\s\\-.]{1,40}?) (?:drive|disk|volume|nas|share)\\b"), true),
        Pattern(QStringLiteral("\\bon ([a-z0-9][\\w\\-.]{1,40}) (?:drive|disk|volume)\\b"), true),
        Pattern(QStringLiteral("\\bfrom the ([a-z0-9][\\w\\s\\-.]{1,40}?) (?:drive|disk|box|shelf)\\b"), true),
    };
    return list;
}

struct KindPhrase {
    QString phrase;
    QString kind;
    QString label;
    Pattern pattern;
};

const QList<KindPhrase>& kindPhrases()
{
    // Row order is precedence, not position in the text: "pdf of photos" meets the "photos" row
    // first and becomes kind:image, leaving "pdf" as a keyword.
    static const QList<KindPhrase> list = [] {
        const char* const rows[][3] = {
            {"screenshots", "image", "screenshots"},
            {"screenshot", "image", "screenshots"},
            {"photos", "image", "photos"},
            {"pictures", "image", "photos"},
            {"photo", "image", "photos"},
            {"images", "image", "images"},
            {"image", "image", "images"},
            {"videos", "video", "videos"},
            {"movies", "video", "videos"},
            {"video", "video", "videos"},
            {"podcasts", "audio", "audio"},
            {"podcast", "audio", "audio"},
            {"music", "audio", "audio"},
            {"songs", "audio", "audio"},
            {"audio", "audio", "audio"},
            {"pdfs", "pdf", "PDFs"},
            {"pdf", "pdf", "PDFs"},
            {"spreadsheets", "spreadsheet", "spreadsheets"},
            {"spreadsheet", "spreadsheet", "spreadsheets"},
            {"presentations", "presentation", "presentations"},
            {"slides", "presentation", "presentations"},
            {"documents", "document", "documents"},
            {"docs", "document", "documents"},
            {"document", "document", "documents"},
            {"archives", "archive", "archives"},
            {"zip files", "archive", "archives"},
            {"folders", "folder", "folders"},
            {"folder", "folder", "folders"},
        };
        QList<KindPhrase> out;
        for (const auto& r : rows) {
            const QString phrase = QLatin1String(r[0]);
            out.append({phrase, QLatin1String(r[1]), QLatin1String(r[2]), wholeWord(phrase, false)});
        }
        return out;
    }();
    return list;
}

struct DatePhrase {
    Pattern pattern;
    // Empty for "this year", whose part depends on the date.
    QString part;
    QString label;
};

const QList<DatePhrase>& datePhrases()
{
    // "last week", "last month" and "last year" become spans of 7, 30 and 365 days, not the
    // previous calendar week, month or year.
    static const QList<DatePhrase> list = {
        {Pattern(QStringLiteral("\\btoday\\b"), false), QStringLiteral("modified:today"), QStringLiteral("today")},
        {Pattern(QStringLiteral("\\byesterday\\b"), false), QStringLiteral("modified:yesterday"),
         QStringLiteral("yesterday")},
        {Pattern(QStringLiteral("\\blast week\\b"), false), QStringLiteral("modified:last-7-days"),
         QStringLiteral("last 7 days")},
        {Pattern(QStringLiteral("\\blast month\\b"), false), QStringLiteral("modified:last-30-days"),
         QStringLiteral("last 30 days")},
        {Pattern(QStringLiteral("\\blast year\\b"), false), QStringLiteral("modified:last-365-days"),
         QStringLiteral("last year")},
        {Pattern(QStringLiteral("\\bthis year\\b"), false), QString(), QStringLiteral("this year")},
    };
    return list;
}

const QSet<QString>& neverExcluded()
{
    // "not" before such a word can belong to a longer phrase. The exclusion step runs first and
    // would otherwise take "not connected" or the start of "not on any backup" away from their own
    // patterns.
    static const QSet<QString> words = {QStringLiteral("on"), QStringLiteral("any"), QStringLiteral("connected"),
                                        QStringLiteral("plugged")};
    return words;
}

// Dropped only from the final keywords, after all the rules have run, so "drive", "on" and "from"
// are still there for the device phrases. Entries must be lowercase, like the text they are
// compared with.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"the",  "a",     "an",     "of",    "on",    "in",    "at",    "from", "to",
                              "for",  "with",  "my",     "our",   "me",    "find",  "show",  "search", "look",
                              "looking", "please", "all", "every", "any",  "that",  "those", "which", "where",
                              "when", "file",  "files",  "drive", "drives", "disk", "disks", "volume", "and",
                              "or",   "i",     "need",   "want",  "get",   "box",   "shelf"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

// These are written into a pattern unescaped, so they must stay plain letters.
const QStringList& colourWords()
{
    static const QStringList words = {
        QStringLiteral("blue"),   QStringLiteral("red"),  QStringLiteral("green"),  QStringLiteral("black"),
        QStringLiteral("white"),  QStringLiteral("silver"), QStringLiteral("gold"), QStringLiteral("orange"),
        QStringLiteral("purple"), QStringLiteral("pink"), QStringLiteral("gray"),   QStringLiteral("grey"),
    };
    return words;
}

void removeMatch(QString& text, const Match& m)
{
    text.remove(m.start, m.end - m.start);
}

struct Found {
    QString part;
    QString label;
};

// "over 1.5 g" gives size:>1.5gb with the label "larger than 1.5 GB". The words not tested for
// `larger`, namely "under", "smaller than" and "less than", are what the pattern leaves for "<".
std::optional<Found> matchSize(QString& text)
{
    const auto m = sizePattern().first(text);
    if (!m)
        return std::nullopt;
    const QString word = m->group(1, text).toLower();
    const QString number = m->group(2, text);
    QString unit = m->group(3, text).toLower();
    if (unit.size() == 1)
        unit += QLatin1Char('b');
    const bool larger = word == QLatin1String("over") || word == QLatin1String("larger than")
        || word == QLatin1String("bigger than") || word == QLatin1String("more than");
    Found f;
    f.part = QStringLiteral("size:") + (larger ? QLatin1Char('>') : QLatin1Char('<')) + number + unit;
    f.label = (larger ? QStringLiteral("larger than ") : QStringLiteral("smaller than ")) + number + QLatin1Char(' ')
        + unit.toUpper();
    removeMatch(text, *m);
    return f;
}

int currentYear(double now, const CalendarSettings& calendar)
{
    const auto cal = calendar.makeCalendar();
    UErrorCode status = U_ZERO_ERROR;
    // `now` is in seconds, ICU dates are in milliseconds.
    cal->setTime(UDate(now * 1000.0), status);
    const int y = cal->get(UCAL_YEAR, status);
    return U_SUCCESS(status) ? y : 1970;
}

QString yearMonth(int year, int month)
{
    // Both numbers are padded with zeros: year 2021 and month 2 give 2021-02.
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// Takes one date at most, trying fixed phrases, then a season with its year, then a bare year. In
// "today 2019" the first wins and 2019 is left to become a keyword.
std::optional<Found> matchDate(QString& text, double now, const CalendarSettings& calendar)
{
    for (const DatePhrase& d : datePhrases()) {
        if (const auto m = d.pattern.first(text)) {
            removeMatch(text, *m);
            const QString part = d.part.isEmpty()
                ? QStringLiteral("modified:") + QString::number(currentYear(now, calendar))
                : d.part;
            return Found{part, d.label};
        }
    }
    if (const auto m = season().first(text)) {
        const QString phrase = m->text(text);
        // The season pattern's second group holds only the century digits, "19" or "20", so the
        // full year is read from the end of the phrase.
        static const QRegularExpression lastDigits(QStringLiteral("(\\d+)\\D*$"));
        const int y = lastDigits.match(phrase).captured(1).toInt();
        const QString which = m->group(1, text);
        // Whole months, so the range ends with the season's last day and not
        // on the first day of the month after it.
        int fromMonth = 9;
        int toYear = y;
        int toMonth = 11;
        if (which == QLatin1String("summer")) {
            fromMonth = 6;
            toMonth = 8;
        } else if (which == QLatin1String("winter")) {
            fromMonth = 12;
            // Winter runs into the next year: "winter 2020" becomes 2020-12..2021-02.
            toYear = y + 1;
            toMonth = 2;
        } else if (which == QLatin1String("spring")) {
            fromMonth = 3;
            toMonth = 5;
        }
        removeMatch(text, *m);
        return Found{QStringLiteral("modified:") + yearMonth(y, fromMonth) + QStringLiteral("..")
                         + yearMonth(toYear, toMonth),
                     phrase};
    }
    // Must follow the season, or "summer 2020" would lose its year here and leave "summer" as a
    // keyword.
    if (const auto m = year().first(text)) {
        const QString digits = m->text(text);
        removeMatch(text, *m);
        return Found{QStringLiteral("modified:") + digits, QStringLiteral("year ") + digits};
    }
    return std::nullopt;
}

bool equalsFolded(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Goes from strict to loose: equal label, equal tag, equal location, then any of them containing
// the phrase. Each pass covers all devices before the next starts, so for "photo" a later device
// tagged "photo" beats an earlier one labelled "Photo Archive". Within a pass the first device in
// the list wins.
std::optional<NLDeviceHint> resolveDevice(const QString& phrase, const QList<NLDeviceHint>& devices)
{
    const QString p = phrase.trimmed().toLower();
    // An empty phrase is contained in any label, so the last pass would return the first device.
    if (p.isEmpty())
        return std::nullopt;
    for (const NLDeviceHint& d : devices)
        if (equalsFolded(d.label, p))
            return d;
    for (const NLDeviceHint& d : devices)
        if (std::any_of(d.tags.begin(), d.tags.end(), [&p](const QString& t) { return equalsFolded(t, p); }))
            return d;
    for (const NLDeviceHint& d : devices)
        if (equalsFolded(d.location, p))
            return d;
    for (const NLDeviceHint& d : devices)
        if (d.label.contains(p, Qt::CaseInsensitive) || d.location.contains(p, Qt::CaseInsensitive)
            || std::any_of(d.tags.begin(), d.tags.end(),
                           [&p](const QString& t) { return t.contains(p, Qt::CaseInsensitive); }))
            return d;
    return std::nullopt;
}

// Tries a phrase such as "on the X drive", then a device's own name anywhere in the text, then a
// colour nickname. The text is cut only when a device was found; an unresolved phrase stays for
// the later attempts and the keywords.
std::optional<NLDeviceHint> matchDevice(QString& text, const QList<NLDeviceHint>& devices)
{
    for (const Pattern& p : devicePhrases()) {
        const auto m = p.first(text);
        if (!m)
            continue;
        if (auto d = resolveDevice(m->group(1, text), devices)) {
            removeMatch(text, *m);
            return d;
        }
    }

    // With "Photo" and "Photo Archive" both present, the longer label must be tried first, or
    // "Photo" would match and leave "archive" behind. The stable sort keeps the given order
    // between labels of equal length.
    QList<NLDeviceHint> longestFirst = devices;
    std::stable_sort(longestFirst.begin(), longestFirst.end(), [](const NLDeviceHint& a, const NLDeviceHint& b) {
        return TextUtil::characterCount(a.label) > TextUtil::characterCount(b.label);
    });
    for (const NLDeviceHint& d : longestFirst) {
        QStringList candidates = {d.label, d.location};
        candidates += d.tags;
        for (const QString& c : candidates) {
            // One or two characters would match ordinary words too easily. Such a device can still
            // be reached through a phrase: "on the tv drive".
            if (TextUtil::characterCount(c) <= 2)
                continue;
            // Labels, locations and tags keep their own case while the text is lowercased, so case
            // must be ignored.
            if (const auto m = wholeWord(c, true).first(text)) {
                removeMatch(text, *m);
                return d;
            }
        }
    }

    for (const QString& colour : colourWords()) {
        const Pattern nickname(QStringLiteral("\\b") + colour + QStringLiteral(" (?:drive|disk|one)\\b"), true);
        const auto m = nickname.first(text);
        if (!m)
            continue;
        // "blue one" picks the first device with "blue" in its label or a tag; the location is not
        // looked at. If no device has the colour, the next colour is tried.
        for (const NLDeviceHint& d : devices) {
            if (d.label.contains(colour, Qt::CaseInsensitive)
                || std::any_of(d.tags.begin(), d.tags.end(),
                               [&colour](const QString& t) { return t.contains(colour, Qt::CaseInsensitive); })) {
                removeMatch(text, *m);
                return d;
            }
        }
    }
    return std::nullopt;
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_';
}

// Runs of letters, marks, digits, "-" and "_"; everything else separates.
QStringList wordsOf(const QString& text)
{
    QStringList out;
    QString current;
    ValueText::forEachScalar(text, [&](char32_t c) {
        if (isWordCharacter(c)) {
            ValueText::appendScalar(current, c);
        } else if (!current.isEmpty()) {
            out.append(current);
            current.clear();
        }
    });
    // The text may end inside a word, with no separator to close it.
    if (!current.isEmpty())
        out.append(current);
    return out;
}

} // namespace

// Needs the text in its original case, since lowercasing would hide OR, AND and NOT. interpret()
// therefore calls it before making its lowercased copy.
bool shouldInterpret(const QString& text)
{
    const QString t = text.trimmed();
    if (TextUtil::characterCount(t) <= 3)
        return false;
    if (t.contains(QLatin1Char(':')) && fieldSyntax().matchesIn(t))
        return false;
    if (t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('*')) || t.contains(QLatin1Char('?')))
        return false;
    if (booleanOperators().matchesIn(t))
        return false;
    if (leadingMinus().matchesIn(t))
        return false;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // A single word such as "photos" is left to the ordinary search.
    return t.split(whitespace, Qt::SkipEmptyParts).size() >= 2;
}

// With no devices, "Photos over 5mb from 2019 not beach" loses "not beach", "photos", "over 5mb"
// and "2019" in turn. Only the stop word "from" remains, and the query is kind:image size:>5mb
// modified:2019 -beach.
std::optional<NLInterpretation> interpret(const QString& text, const QList<NLDeviceHint>& devices, double now,
                                          const CalendarSettings& calendar)
{
    const QString trimmed = text.trimmed();
    if (!shouldInterpret(trimmed))
        return std::nullopt;
    QString w = trimmed.toLower();
    QStringList parts;
    QStringList reading;
    QStringList excluded;
    bool applied = false;

    // Runs before the kind rule so that "not photos" excludes the word and does not ask for
    // images. Going from right to left keeps the offsets of the matches still to come valid; it
    // also lists several exclusions last one first.
    const QList<Match> exclusions = exclusion().all(w);
    for (auto it = exclusions.crbegin(); it != exclusions.crend(); ++it) {
        const QString word = it->group(1, w);
        if (neverExcluded().contains(word))
            continue;
        excluded.append(word);
        reading.append(QStringLiteral("excluding \"") + word + QLatin1Char('"'));
        removeMatch(w, *it);
        applied = true;
    }

    // One kind at most is taken; a second kind word stays in the text and can become a keyword.
    for (const KindPhrase& k : kindPhrases()) {
        if (const auto m = k.pattern.first(w)) {
            reading.append(k.label);
            removeMatch(w, *m);
            parts.append(QStringLiteral("kind:") + k.kind);
            applied = true;
            break;
        }
    }

    // Must precede the date rule: the number in "over 2000 mb" would otherwise be taken for a
    // year.
    if (const auto size = matchSize(w)) {
        parts.append(size->part);
        reading.append(size->label);
        applied = true;
    }

    if (const auto date = matchDate(w, now, calendar)) {
        parts.append(date->part);
        reading.append(date->label);
        applied = true;
    }

    // Offline is tried first because "not connected" contains "connected" and would otherwise read
    // as online.
    if (const auto m = offline().first(w)) {
        parts.append(QStringLiteral("online:no"));
        reading.append(QStringLiteral("offline"));
        removeMatch(w, *m);
        applied = true;
    } else if (const auto on = online().first(w)) {
        parts.append(QStringLiteral("online:yes"));
        reading.append(QStringLiteral("online only"));
        removeMatch(w, *on);
        applied = true;
    }

    if (const auto m = singleCopy().first(w)) {
        parts.append(QStringLiteral("singlecopy:yes"));
        reading.append(QStringLiteral("single copy only"));
        removeMatch(w, *m);
        applied = true;
    }

    if (const auto device = matchDevice(w, devices)) {
        // The label is quoted because it may contain blanks, which would split it into separate
        // query words.
        parts.append(QStringLiteral("device:") + ValueText::quoted(device->label));
        reading.append(QStringLiteral("device ") + device->label);
        applied = true;
    }

    // The phrase alone counts as no rule: `applied` is set further down, and only if words are
    // left to search by meaning.
    bool byMeaning = false;
    if (const auto m = meaningPhrase().first(w)) {
        removeMatch(w, *m);
        byMeaning = true;
    }

    // Comparison words that belonged to no size are noise: "photos over budget" keeps "budget" and
    // drops "over". Replacing from the right keeps the earlier offsets valid.
    const QList<Match> leftovers = leftoverSizeWords().all(w);
    for (auto it = leftovers.crbegin(); it != leftovers.crend(); ++it)
        w.replace(it->start, it->end - it->start, QLatin1Char(' '));
    QStringList kept;
    for (const QString& word : wordsOf(w))
        if (!stopWords().contains(word) && TextUtil::characterCount(word) > 1)
            kept.append(word);

    for (const QString& word : excluded) {
        // "beach photos not beach" still holds the first "beach"; kept as a keyword, it would make
        // the query ask for the word and exclude it at once.
        kept.removeAll(word);
        parts.append(QLatin1Char('-') + word);
    }

    if (!kept.isEmpty()) {
        const QString joined = kept.join(QLatin1Char(' '));
        if (byMeaning) {
            // wordsOf() splits at double quotes, so the joined words cannot close this pair early.
            parts.append(QStringLiteral("meaning:\"") + joined + QLatin1Char('"'));
            reading.append(QStringLiteral("by meaning: ") + joined);
            applied = true;
        } else if (kept.size() == 1) {
            parts.append(joined);
            reading.append(QStringLiteral("named like \"") + joined + QLatin1Char('"'));
        } else {
            parts.append(joined);
            reading.append(QStringLiteral("text: ") + joined);
        }
    }

    // Keywords alone do not count: "tax report" passes the first check but ends here, and the
    // caller gets no rewriting.
    if (!applied)
        return std::nullopt;
    NLInterpretation out;
    out.query = parts.join(QLatin1Char(' ')).trimmed();
    out.reading = reading;
    out.ruleApplied = true;
    return out;
}

} // namespace qm::NaturalLanguageQuery
