/*
 * Maps availability to and from raw text, and tells whether filters are set and how they hash.
 * fromRaw searches through toRaw, so both directions share one spelling.
 */
#include "SearchFilters.h"

#include <QHashFunctions>

#include <limits>

namespace qm {

namespace Availabilities {

QList<Availability> allCases()
{
    // A value left out here is never recognised by fromRaw.
    return {Availability::all, Availability::onlineOnly, Availability::offlineOnly};
}

QString toRaw(Availability a)
{
    switch (a) {
    case Availability::all: return QStringLiteral("all");
    case Availability::onlineOnly: return QStringLiteral("onlineOnly");
    case Availability::offlineOnly: return QStringLiteral("offlineOnly");
    }
    return {};
}

std::optional<Availability> fromRaw(const QString& raw)
{
    for (Availability a : allCases())
        if (toRaw(a) == raw)
            return a;
    return std::nullopt;
}

} // namespace Availabilities

bool SearchFilters::isActive() const
{
    // A bound counts by being present, not by its value: a minSize of 0 is still active.
    return !kinds.empty() || !deviceIDs.empty() || !excludedDeviceIDs.empty() || dateFrom || dateTo || minSize
        || maxSize || availability != Availability::all || includeRemoved;
}

size_t qHash(const SearchFilters& f, size_t seed)
{
    QtPrivate::QHashCombine combine;
    for (ItemKind k : f.kinds)
        seed = combine(seed, int(k));
    // The markers -1 and -2 separate the three sets, so an id among deviceIDs is mixed in before
    // -2 and the same id among the excluded ones after it.
    seed = combine(seed, -1);
    for (const QString& id : f.deviceIDs)
        seed = combine(seed, id);
    seed = combine(seed, -2);
    for (const QString& id : f.excludedDeviceIDs)
        seed = combine(seed, id);
    // An absent bound is mixed in as an extreme value, which keeps it distinct from a bound of 0.
    seed = combine(seed, f.dateFrom ? *f.dateFrom : -1e300);
    seed = combine(seed, f.dateTo ? *f.dateTo : -1e300);
    seed = combine(seed, f.minSize ? *f.minSize : std::numeric_limits<qint64>::min());
    seed = combine(seed, f.maxSize ? *f.maxSize : std::numeric_limits<qint64>::min());
    seed = combine(seed, int(f.availability));
    return combine(seed, f.includeRemoved);
}

} // namespace qm
