#pragma once
// Character tests and conversions shared by the value readers and the
// field-filter step. Internal to the query library.
#include "TextUtil.h"

#include <QString>

#include <optional>

namespace qm::ValueText {

// A character with a numeric value (ASCII digits, other scripts' digits,
// fractions, numerals).
bool isNumeric(char32_t c);
bool isLetter(char32_t c);
// ASCII digits only, any length; absent when empty, not digits or too large
// for 64 bits.
std::optional<qint64> plainInteger(const QString& text);
bool isAllAsciiDigits(const QString& text);

// Calls f(char32_t) for every scalar of the text (an unpaired surrogate is
// passed as U+FFFD).
template <typename F> void forEachScalar(const QString& text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            f(char32_t(QChar::surrogateToUcs4(c, text.at(i + 1).unicode())));
            ++i;
        } else {
            f(QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
        }
    }
}

using TextUtil::appendScalar;

// The text as a double-quoted phrase that reads back as exactly this text:
// backslashes and double quotes inside are escaped.
QString quoted(const QString& text);

} // namespace qm::ValueText
