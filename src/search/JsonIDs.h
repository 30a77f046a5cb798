#pragma once
// Item ids as a JSON array, for a statement to read with json_each(?).
#include <QString>

namespace qm {

template <class IDs>
QString jsonIDs(const IDs& ids)
{
    QString out = QStringLiteral("[");
    bool first = true;
    for (const auto id : ids) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += QString::number(id);
    }
    return out + QLatin1Char(']');
}

} // namespace qm
