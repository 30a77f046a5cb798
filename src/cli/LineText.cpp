/*
 * Escapes a value one code point at a time, so a character outside the basic plane is handled
 * whole and copied unchanged.
 */
#include "LineText.h"

#include "FileNames.h"

#include <QList>

namespace qm::cli {

namespace {

void appendByte(QString& out, unsigned byte)
{
    // Pads to two digits: 7 becomes "\x07".
    out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QString lineField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // Tab and newline must precede the range test, which would write "\x09" and "\x0a".
        if (c == U'\t')
            out += QLatin1String("\\t");
        else if (c == U'\n')
            out += QLatin1String("\\n");
        else if (c == U'\\')
            out += QLatin1String("\\\\");
        else if (c < 0x20 || c == 0x7F)
            appendByte(out, unsigned(c));
        else if (c >= 0x80 && c < 0xA0) { // C1 controls, as their UTF-8 bytes
            // U+0085, for example, becomes "\xc2\x85".
            appendByte(out, 0xC2);
            appendByte(out, unsigned(c));
        } else if (c >= FileNames::escapeBase + 0x80 && c <= FileNames::escapeBase + 0xFF)
            appendByte(out, unsigned(c - FileNames::escapeBase));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace qm::cli
