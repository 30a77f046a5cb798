/*
 * Builds the searchable device text and hashes the device and volume snapshots.
 */
#include "SearchContext.h"

#include <QHashFunctions>

namespace qm {

QString DeviceSearchInfo::makeHaystack(const QString& label, const QString& location, const QString& notes,
                                       const QString& caseNumber, const QString& vendor, const QString& model,
                                       const QStringList& tags)
{
    const QStringList parts = {label, location, notes, caseNumber, vendor, model, tags.join(QLatin1Char(' '))};
    // Text looked up in the result must be lower-cased too.
    return parts.join(QLatin1Char(' ')).toLower();
}

size_t qHash(const DeviceSearchInfo& d, size_t seed)
{
    // Covers the same fields as the defaulted equality, so equal values hash alike.
    return qHashMulti(seed, d.id, d.label, d.haystack, d.tags, d.location);
}

size_t qHash(const VolumeSearchInfo& v, size_t seed)
{
    return qHashMulti(seed, v.id, v.deviceID, v.name);
}

} // namespace qm
