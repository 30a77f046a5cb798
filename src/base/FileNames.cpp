#include "FileNames.h"

#include "TextUtil.h"

#include <string>

#include <cstdlib>
#include <sys/stat.h>

namespace qm::FileNames {

namespace {

constexpr char32_t firstEscape = escapeBase + 0x80;
constexpr char32_t lastEscape = escapeBase + 0xFF;

bool isEscape(char32_t c)
{
    return c >= firstEscape && c <= lastEscape;
}

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes there
// do not start one: overlong forms, surrogates and values past U+10FFFF are
// invalid, as are cut-off sequences.
int validSequence(const unsigned char* p, std::size_t left, char32_t& out)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    int n;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < std::size_t(n))
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return n;
}

} // namespace

QString fromNative(const char* bytes, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // Most names are valid UTF-8 without escape characters (plain ASCII
    // above all), which reads as it stands, written straight into a text
    // of one unit per byte at most.
    QString out(qsizetype(length), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = begin;
    std::size_t i = 0;
    while (i < length) {
        if (p[i] < 0x80) {
            *d++ = p[i++];
            continue;
        }
        char32_t c = 0;
        const int n = validSequence(p + i, length - i, c);
        if (n == 0 || isEscape(c))
            break;
        if (c < 0x10000) {
            *d++ = char16_t(c);
        } else {
            *d++ = QChar::highSurrogate(c);
            *d++ = QChar::lowSurrogate(c);
        }
        i += std::size_t(n);
    }
    out.truncate(d - begin);
    if (i == length)
        return out;
    while (i < length) {
        char32_t c = 0;
        const int n = validSequence(p + i, length - i, c);
        if (n > 0 && !isEscape(c)) {
            TextUtil::appendScalar(out, c);
            i += std::size_t(n);
            continue;
        }
        // An invalid byte, or the bytes of a character that would read as an
        // escape: each byte is escaped on its own.
        const int run = n > 0 ? n : 1;
        for (int k = 0; k < run; ++k)
            TextUtil::appendScalar(out, escapeBase + p[i + std::size_t(k)]);
        i += std::size_t(run);
    }
    return out;
}

QByteArray toNative(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    // Three bytes at most for each unit: a surrogate pair gives four for
    // its two, an escape one.
    QByteArray out(n * 3, Qt::Uninitialized);
    char* const begin = out.data();
    char* d = begin;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            *d++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), units[i + 1]);
            ++i;
        }
        if (isEscape(c)) {
            *d++ = char(c - escapeBase);
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A lone surrogate cannot come from fromNative; write it as the
            // replacement character rather than as invalid UTF-8.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(d - begin);
    return out;
}

bool hasEscapes(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate() &&
            isEscape(QChar::surrogateToUcs4(text.at(i), text.at(i + 1))))
            return true;
    }
    return false;
}

QString shown(const QString& text)
{
    if (!hasEscapes(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i + 1 < n && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (isEscape(c)) {
                out += QStringLiteral("\\x%1").arg(unsigned(c - escapeBase), 2, 16, QLatin1Char('0'));
                ++i;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

QString canonicalFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath(toNative(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QByteArray native(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return fromNative(native);
}

} // namespace qm::FileNames
