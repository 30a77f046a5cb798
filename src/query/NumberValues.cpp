// The numeric half of the value readers: comparators, yes/no, sizes, counts,
// ranges and dimensions. Numbers with units, durations and bit rates are read
// by the readers in core that content capture shares.
#include "QueryValues.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qm::QueryValues {

// Splits off a leading comparator and returns it with the rest, or an empty operator when there is
// none. The first match wins, so the two-character forms must stay ahead of the one-character
// ones: otherwise ">=5" would give ">" and "=5".
std::pair<QString, QString> splitComparator(const QString& text)
{
    static const char* const comparators[] = {">=", "<=", "=>", "=<", ">", "<", "="};
    for (const char* c : comparators) {
        const QLatin1String op(c);
        if (text.startsWith(op)) {
            QString norm = op;
            // The reversed spellings become the usual ones here, because fromOperator knows just
            // ">=" and "<=" and would read "=>" as equality.
            if (norm == QLatin1String("=>"))
                norm = QStringLiteral(">=");
            else if (norm == QLatin1String("=<"))
                norm = QStringLiteral("<=");
            // Nothing is trimmed: "> 5" leaves " 5" for the caller's reader.
            return {norm, text.mid(op.size())};
        }
    }
    return {QString(), text};
}

// Matches whole words without regard to case. An empty result means the text is neither word,
// which callers must keep apart from a plain no.
std::optional<bool> parseBool(const QString& text)
{
    const QString t = text.toLower();
    static const char* const yes[] = {"yes", "true", "1", "y", "on"};
    static const char* const no[] = {"no", "false", "0", "n", "off"};
    for (const char* w : yes)
        if (t == QLatin1String(w))
            return true;
    for (const char* w : no)
        if (t == QLatin1String(w))
            return false;
    return std::nullopt;
}

// Decimal and binary units differ: "2gb" is 2,000,000,000 and "2gib" is 2,147,483,648. The unit is
// compared exactly with the lower-case names, and an unknown one gives no value.
std::optional<qint64> parseBytes(const QString& text)
{
    const auto split = splitNumber(text);
    if (!split)
        return std::nullopt;
    const auto& [number, unit] = *split;
    struct Unit {
        const char* name;
        double multiplier;
    };
    // The empty name makes a bare number a count of bytes.
    static const Unit units[] = {
        {"", 1},
        {"b", 1},
        {"byte", 1},
        {"bytes", 1},
        {"k", 1e3},
        {"kb", 1e3},
        {"m", 1e6},
        {"mb", 1e6},
        {"g", 1e9},
        {"gb", 1e9},
        {"t", 1e12},
        {"tb", 1e12},
        {"kib", 1024.0},
        {"mib", 1048576.0},
        {"gib", 1073741824.0},
        {"tib", 1099511627776.0},
    };
    for (const Unit& u : units) {
        if (unit != QLatin1String(u.name))
            continue;
        const double product = number * u.multiplier;
        // The limit lies just under the largest qint64, about 9.22e18, because converting a larger
        // double to qint64 is undefined.
        if (!std::isfinite(product) || product >= 9e18)
            return std::nullopt;
        // The conversion drops any fraction, so 1.5 bytes become 1.
        return qint64(product);
    }
    return std::nullopt;
}

namespace {

bool isCountUnit(const QString& unit)
{
    static const char* const units[] = {"", "px", "pages", "page", "p"};
    for (const char* u : units)
        if (unit == QLatin1String(u))
            return true;
    return false;
}

// Turns a normalised comparator and a number into a range with one open end. Both "=" and the
// empty operator reach the last branch, so "5" and "=5" give 5 to 5, while ">5" gives a lower end
// of 5 that is itself excluded.
NumRange fromOperator(const QString& op, double v)
{
    NumRange r;
    if (op == QLatin1String(">")) {
        r.lo = v;
        r.loInclusive = false;
    } else if (op == QLatin1String(">=")) {
        r.lo = v;
    } else if (op == QLatin1String("<")) {
        r.hi = v;
        r.hiInclusive = false;
    } else if (op == QLatin1String("<=")) {
        r.hi = v;
    } else {
        r.lo = v;
        r.hi = v;
    }
    return r;
}

} // namespace

// A fraction passes through unchanged; just the unit is checked.
std::optional<double> parseCount(const QString& text)
{
    const auto split = splitNumber(text);
    if (!split || !isCountUnit(split->second))
        return std::nullopt;
    return split->first;
}

// Reads "a..b", "a..", "..b", a comparator with a value, or a bare value, with `read` turning each
// piece into a number. If a piece that is present cannot be read, the whole range fails instead of
// becoming open on that side.
std::optional<NumRange> parseRange(const QString& text,
                                   const std::function<std::optional<double>(const QString&)>& read)
{
    const QString t = trimSpacesAndTabs(text);
    if (t.isEmpty())
        return std::nullopt;
    // The range form is tested first, so a comparator in front of "a..b" is not split off but
    // handed to `read` with the low end.
    const qsizetype dots = t.indexOf(QLatin1String(".."));
    if (dots >= 0) {
        const QString lowText = t.left(dots);
        const QString highText = t.mid(dots + 2);
        // A lone ".." sets no limit and is refused.
        if (lowText.isEmpty() && highText.isEmpty())
            return std::nullopt;
        NumRange r;
        if (!lowText.isEmpty()) {
            r.lo = read(lowText);
            if (!r.lo)
                return std::nullopt;
        }
        if (!highText.isEmpty()) {
            r.hi = read(highText);
            if (!r.hi)
                return std::nullopt;
        }
        // Ends typed in reverse are accepted: "10..5" becomes 5 to 10. Swapping the values alone
        // is enough, since neither inclusive flag has been touched in this branch.
        if (r.lo && r.hi && *r.lo > *r.hi)
            std::swap(r.lo, r.hi);
        return r;
    }
    const auto [op, rest] = splitComparator(t);
    const auto v = read(rest);
    if (!v)
        return std::nullopt;
    return fromOperator(op, *v);
}

std::optional<NumRange> parseSizeRange(const QString& text)
{
    // Both ends go through parseBytes, so they are whole bytes, and an end that is too large fails
    // the range.
    return parseRange(text, [](const QString& s) -> std::optional<double> {
        const auto bytes = parseBytes(s);
        if (!bytes)
            return std::nullopt;
        return double(*bytes);
    });
}

namespace {

// One "WxH" side of a dimension value.
std::optional<std::pair<double, double>> dimensionSide(const QString& text)
{
    QString t = text.toLower();
    // The multiplication sign counts as "x", so both spellings split alike.
    t.replace(QChar(0x00D7), QLatin1Char('x'));
    const QStringList pieces = t.split(QLatin1Char('x'));
    // Exactly one "x" is required: "10x20x30" gives three pieces and no value.
    if (pieces.size() != 2)
        return std::nullopt;
    const auto w = parseCount(pieces[0]);
    const auto h = parseCount(pieces[1]);
    if (!w || !h)
        return std::nullopt;
    return std::make_pair(*w, *h);
}

} // namespace

std::optional<std::pair<NumRange, NumRange>> parseDimensionRanges(const QString& text)
{
    const QString t = trimSpacesAndTabs(text);
    const qsizetype dots = t.indexOf(QLatin1String(".."));
    if (dots < 0) {
        const auto [op, rest] = splitComparator(t);
        const auto side = dimensionSide(rest);
        if (!side)
            return std::nullopt;
        // One comparator governs both axes: ">=1920x1080" asks for a width of at least 1920 and a
        // height of at least 1080.
        return std::make_pair(fromOperator(op, side->first), fromOperator(op, side->second));
    }
    const auto a = dimensionSide(t.left(dots));
    const auto b = dimensionSide(t.mid(dots + 2));
    // Both ends are required here, unlike in parseRange: "800x600.." fails because its empty right
    // side has no "x".
    if (!a || !b)
        return std::nullopt;
    NumRange w;
    // Each axis is ordered on its own, so "1920x600..800x1080" gives widths 800 to 1920 and
    // heights 600 to 1080.
    w.lo = std::min(a->first, b->first);
    w.hi = std::max(a->first, b->first);
    NumRange h;
    h.lo = std::min(a->second, b->second);
    h.hi = std::max(a->second, b->second);
    return std::make_pair(w, h);
}

} // namespace qm::QueryValues
