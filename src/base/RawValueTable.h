#pragma once
// Lookups over a constant table of enumeration cases and their stored raw
// texts, one row per case in declaration order. The tables themselves stay
// next to their enumeration; this only saves writing the same loops again.
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace qm::RawValueTable {

template <class Enum, class Row, std::size_t N>
QList<Enum> allCases(const Row (&rows)[N], Enum Row::*key)
{
    QList<Enum> out;
    out.reserve(qsizetype(N));
    for (const Row& row : rows)
        out.append(row.*key);
    return out;
}

// Exact, case-sensitive match of a stored raw text.
template <class Enum, class Row, std::size_t N>
std::optional<Enum> fromRaw(const Row (&rows)[N], Enum Row::*key, const char* Row::*raw, const QString& text)
{
    for (const Row& row : rows)
        if (text == QLatin1String(row.*raw))
            return row.*key;
    return std::nullopt;
}

} // namespace qm::RawValueTable
