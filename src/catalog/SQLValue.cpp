/*
 * Reads a stored value as a requested type: numbers convert between each other, and other
 * mismatches give zero or an empty result instead of an error.
 */
#include "SQLValue.h"

namespace qm {

int64_t SQLValue::toInt() const
{
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    // Drops the fraction: 2.9 gives 2.
    if (auto p = std::get_if<double>(&v_)) return int64_t(*p);
    return 0;
}

double SQLValue::toDouble() const
{
    if (auto p = std::get_if<double>(&v_)) return *p;
    if (auto p = std::get_if<int64_t>(&v_)) return double(*p);
    return 0;
}

QString SQLValue::toText() const
{
    if (auto p = std::get_if<QString>(&v_)) return *p;
    return {};
}

QByteArray SQLValue::toBlob() const
{
    if (auto p = std::get_if<QByteArray>(&v_)) return *p;
    return {};
}

} // namespace qm
