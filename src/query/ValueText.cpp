/*
 * Classifies characters by their Unicode properties, reads plain digits as 64-bit integers and
 * writes text as escaped phrases.
 */
#include "ValueText.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

namespace qm::ValueText {

bool isNumeric(char32_t c)
{
    return u_getNumericValue(UChar32(c)) != U_NO_NUMERIC_VALUE;
}

bool isLetter(char32_t c)
{
    return u_isalpha(UChar32(c));
}

bool isAllAsciiDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<qint64> plainInteger(const QString& text)
{
    if (!isAllAsciiDigits(text))
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // 9223372036854775808 passes the digit test but is one above the qint64 maximum, so from_chars
    // reports an error.
    if (ec != std::errc() || ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString quoted(const QString& text)
{
    QString out = text;
    // Backslashes must be doubled first; done second, this would also double the backslash put
    // before each quote.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace qm::ValueText
