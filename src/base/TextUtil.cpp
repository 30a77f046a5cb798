/*
 * Cuts, counts, lower-cases, decodes and orders text. Cutting and counting go by Qt's grapheme
 * boundaries, while codePointLess() works on single UTF-16 units and corrects the rank of
 * surrogates. The functions share no state.
 */
#include "TextUtil.h"

#include "IcuString.h"

#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qm::TextUtil {

QString prefixCharacters(const QString& text, int count)
{
    if (count <= 0)
        return {};
    // Each character is at least one UTF-16 unit, so a short text fits whole.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype pos = 0;
    // Each call moves to the end of the next cluster. For "e", U+0301, "x" and a count of 1, pos
    // becomes 2, so the letter keeps its accent. A negative result means the text ended before
    // count was reached.
    while (seen < count) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        pos = next;
        ++seen;
    }
    return text.left(pos);
}

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString lowerCased(const QString& text)
{
    icu::UnicodeString u = toIcu(text);
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

void appendScalar(QString& s, char32_t c)
{
    if (c < 0x10000) {
        s.append(QChar(char16_t(c)));
    } else {
        s.append(QChar::highSurrogate(c));
        s.append(QChar::lowSurrogate(c));
    }
}

QString fromStoredUtf8(const char* bytes, qsizetype size)
{
    // Counts every leading mark, not just one: EF BB BF EF BB BF 41 gives marks = 2 and the result
    // U+FEFF, U+FEFF, "A". The size test comes first and keeps the reads inside the buffer.
    qsizetype marks = 0;
    while (size - 3 * marks >= 3 && bytes[3 * marks] == '\xEF' && bytes[3 * marks + 1] == '\xBB' &&
           bytes[3 * marks + 2] == '\xBF')
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(bytes, size);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes + 3 * marks, size - 3 * marks);
}

} // namespace qm::TextUtil

namespace qm {

bool codePointLess(const QString& a, const QString& b)
{
    // At the first differing unit, a surrogate stands for a character above
    // U+FFFF, so it ranks above every unit that is not one.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.at(i) == b.at(i))
            continue;
        // U+1F600 starts with the unit D83D and ranks as 0x1D83D, above U+FF5E, although D83D is
        // the smaller unit.
        const char32_t ca = a.at(i).isSurrogate() ? 0x10000 + a.at(i).unicode() : a.at(i).unicode();
        const char32_t cb = b.at(i).isSurrogate() ? 0x10000 + b.at(i).unicode() : b.at(i).unicode();
        return ca < cb;
    }
    return a.size() < b.size();
}

} // namespace qm
