#include "NumericMetadata.h"

#include "NumberParsers.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace qm {
namespace {

// A label of the first group in `choices` that has it; a later choice is
// consulted only when every earlier one is missing.
std::optional<QString> firstLabel(const AttributeGroups& groups,
                                  std::initializer_list<std::pair<const char*, const char*>> choices)
{
    for (const auto& [group, label] : choices) {
        auto g = groups.constFind(QLatin1String(group));
        if (g == groups.constEnd())
            continue;
        auto l = g->constFind(QLatin1String(label));
        if (l != g->constEnd())
            return *l;
    }
    return std::nullopt;
}

// Cut toward zero; values outside the 64-bit range (a twenty-digit width)
// have no integer and stay absent.
std::optional<int64_t> truncated(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double t = std::trunc(v);
    // 2^63 is exactly representable; everything below it fits.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return int64_t(t);
}

void deriveDimensions(const AttributeGroups& groups, NumericMetadata& out)
{
    std::optional<QString> text = firstLabel(groups, {{"Image", "Dimensions"}, {"Video", "Resolution"}});
    if (!text)
        return;
    QString t = text->toLower();
    t.replace(QChar(0x00D7), QLatin1Char('x'));
    // The "x" of a "px" unit is not a separator, so "640 x 480 px" is two
    // pieces; every other "x" splits, and empty pieces are kept.
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('x') && !(i > 0 && t.at(i - 1) == QLatin1Char('p'))) {
            pieces << t.mid(from, i - from);
            from = i + 1;
        }
    }
    pieces << t.mid(from);
    if (pieces.size() != 2)
        return;
    static const QStringList units = {"", "px", "pages", "page", "p"};
    std::optional<int64_t> values[2];
    for (int i = 0; i < 2; ++i) {
        auto split = QueryValues::splitNumber(pieces.at(i));
        if (!split || !units.contains(split->second))
            return;
        values[i] = truncated(split->first);
    }
    if (!values[0] || !values[1])
        return;
    out.width = values[0];
    out.height = values[1];
}

// A decimal integer with an optional sign and nothing else.
std::optional<int64_t> parseInteger(const QString& text)
{
    QString t = QueryValues::trimSpacesAndTabs(text);
    qsizetype i = 0;
    bool negative = false;
    if (!t.isEmpty() && (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-'))) {
        negative = t.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i >= t.size())
        return std::nullopt;
    // Accumulate negatively so the most negative value fits as well.
    int64_t value = 0;
    constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minValue)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

std::optional<QDateTime> NumericMetadata::parseTaken(const QString& text)
{
    // Reentrant and locale-free: the pattern has no names, only numbers.
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

NumericMetadata NumericMetadata::derive(const AttributeGroups& groups)
{
    NumericMetadata out;
    deriveDimensions(groups, out);

    if (auto text = firstLabel(groups, {{"Image", "Date Taken"}}))
        out.taken = parseTaken(*text);

    if (auto text = firstLabel(groups, {{"Video", "Duration"}, {"Audio", "Duration"}}))
        out.duration = QueryValues::parseDuration(*text);

    if (auto text = firstLabel(groups, {{"Audio", "Bitrate"}, {"Video", "Video Bitrate"}, {"Video", "Bitrate"}})) {
        if (auto kbps = QueryValues::parseBitrate(*text))
            out.bitrate = truncated(*kbps);
    }

    if (auto text = firstLabel(groups, {{"PDF", "Pages"}, {"Spotlight", "Pages"}}))
        out.pages = parseInteger(*text);

    return out;
}

} // namespace qm
