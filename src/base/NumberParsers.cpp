/*
 * Reads numbers, durations and bit rates out of text by first sorting its characters into number
 * and unit. Text is trimmed and lower-cased, then walked by code point, and parseDouble decides
 * whether the collected number is valid. parseBitrate builds on splitNumber, while parseDuration
 * does its own walk because it accepts several pairs in a row. A failed step gives an empty
 * optional, never a partial value.
 */
#include "NumberParsers.h"

#include "TextUtil.h"

#include <QStringList>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>

namespace qm::QueryValues {
namespace {

// Tab needs its own test because Unicode classes it as a control character, not a space separator.
bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

// Wider than what parseDouble accepts: a character such as "½" joins the number and makes the
// parse fail, instead of passing as a unit.
bool isNumberCharacter(char32_t c)
{
    if (c == U'.')
        return true;
    const int8_t t = u_charType(UChar32(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Walks a text code point by code point, so a digit beyond U+FFFF counts as
// one number character rather than two odd units.
template <class F>
void forEachCodePoint(const QString& s, F&& f)
{
    const QList<uint> ucs4 = s.toUcs4();
    for (uint c : ucs4)
        f(char32_t(c), QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
}

QString prepared(const QString& text)
{
    return TextUtil::lowerCased(trimSpacesAndTabs(text));
}

} // namespace

QString trimSpacesAndTabs(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = ucs4.size();
    while (first < last && isSpaceOrTab(ucs4.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(ucs4.at(last - 1)))
        --last;
    if (first == 0 && last == ucs4.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()) + first, last - first);
}

std::optional<double> parseDouble(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Checked before toLatin1, which cannot represent every character. It also keeps out "inf" and
    // "nan", which from_chars would read.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E';
        if (!ok)
            return std::nullopt;
    }
    QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars takes no "+" of its own.
    if (*begin == '+') {
        ++begin;
        // from_chars takes a minus itself, so without this check "+-5" would be read as -5.
        if (begin == end || *begin == '-' || *begin == '+')
            return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The ptr test refuses leftovers: "1.2.3" stops after "1.2". An exponent out of range, as in
    // "1e999", is reported through ec.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::pair<double, QString>> splitNumber(const QString& text)
{
    QString number;
    QString unit;
    forEachCodePoint(prepared(text), [&](char32_t c, const QString& ch) {
        if (c == U' ')
            return;
        // The first unit character ends the number for good, so "12ab3" gives 12 and "ab3", and
        // text starting with a letter has no number.
        if (unit.isEmpty() && isNumberCharacter(c))
            number += ch;
        else
            unit += ch;
    });
    if (number.isEmpty())
        return std::nullopt;
    std::optional<double> value = parseDouble(number);
    if (!value)
        return std::nullopt;
    return std::make_pair(*value, unit);
}

std::optional<double> parseDuration(const QString& text)
{
    const QString t = prepared(text);
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QLatin1Char(':'))) {
        // Empty parts are kept so that "1::2" fails in parseDouble instead of passing as "1:2".
        const QStringList pieces = t.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (pieces.size() > 3)
            return std::nullopt;
        double total = 0;
        for (const QString& piece : pieces) {
            std::optional<double> v = parseDouble(piece);
            if (!v)
                return std::nullopt;
            // Each further piece moves the earlier ones up by a factor of 60: "1:02:03" goes 1,
            // 62, 3723. Pieces may exceed 59, so "90:00" is 5400.
            total = total * 60 + *v;
        }
        return total;
    }

    auto factor = [](const QString& unit) -> std::optional<double> {
        static const QStringList seconds = {"", "s", "sec", "secs", "second", "seconds"};
        static const QStringList minutes = {"m", "min", "mins", "minute", "minutes"};
        static const QStringList hours = {"h", "hr", "hrs", "hour", "hours"};
        if (seconds.contains(unit))
            return 1.0;
        if (minutes.contains(unit))
            return 60.0;
        if (hours.contains(unit))
            return 3600.0;
        return std::nullopt;
    };

    double total = 0;
    bool ok = true;
    QString number;
    QString unit;
    auto addPair = [&] {
        std::optional<double> v = number.isEmpty() ? std::nullopt : parseDouble(number);
        std::optional<double> f = factor(unit);
        if (!v || !f)
            ok = false;
        else
            total += *v * *f;
        number.clear();
        unit.clear();
    };
    forEachCodePoint(t, [&](char32_t c, const QString& ch) {
        if (isNumberCharacter(c)) {
            // A number character after a unit starts the next pair: in "1h30m" the 3 closes "1h"
            // as 3600, and "30m" later adds 1800.
            if (!unit.isEmpty())
                addPair();
            number += ch;
        } else {
            unit += ch;
        }
    });
    // The last pair has no number after it to close it. A missing unit means seconds, so "1h30"
    // gives 3630.
    addPair();
    if (!ok)
        return std::nullopt;
    return total;
}

std::optional<double> parseBitrate(const QString& text)
{
    std::optional<std::pair<double, QString>> split = splitNumber(text);
    if (!split)
        return std::nullopt;
    const auto& [value, unit] = *split;
    // The unit arrives lower-cased and without spaces, so "1.5 Mbps" matches "mbps" and gives
    // 1500. A bare number counts as kilobits.
    static const QStringList kilo = {"", "k", "kbps", "kb/s", "kbit"};
    static const QStringList mega = {"m", "mbps", "mb/s", "mbit"};
    if (kilo.contains(unit))
        return value;
    if (mega.contains(unit))
        return value * 1000;
    if (unit == QLatin1String("bps"))
        return value / 1000;
    return std::nullopt;
}

} // namespace qm::QueryValues
