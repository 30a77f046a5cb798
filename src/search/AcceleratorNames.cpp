/*
 * Strips the outer percent signs from a LIKE pattern, then unescapes the rest in one pass, giving
 * up at the first bare wildcard.
 */
#include "AcceleratorNames.h"

namespace qm {

std::optional<QString> containedLiteral(const QString& pattern)
{
    // Three characters at least, so a returned literal is never empty.
    if (pattern.size() < 3 || !pattern.startsWith(QLatin1Char('%')) || !pattern.endsWith(QLatin1Char('%')))
        return std::nullopt;
    const QString inner = pattern.mid(1, pattern.size() - 2);
    QString out;
    for (qsizetype k = 0; k < inner.size(); ++k) {
        const QChar c = inner.at(k);
        if (c == QLatin1Char('\\')) {
            // In "%ab\%" the closing percent sign is itself escaped, which leaves "ab\" here.
            if (k + 1 >= inner.size())
                return std::nullopt;
            out += inner.at(++k);
        } else if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qm
