/*
 * Hashes both value types over the same fields their defaulted equality compares, so equal values
 * hash alike.
 */
#include "AppStateTypes.h"

#include <QHashFunctions>

namespace qm {

size_t qHash(const SidebarItem& item, size_t seed)
{
    return qHashMulti(seed, int(item.kind), item.id, item.tag);
}

size_t qHash(const DeviceBrief& brief, size_t seed)
{
    return qHashMulti(seed, brief.id, brief.label, brief.location, int(brief.kind));
}

} // namespace qm
