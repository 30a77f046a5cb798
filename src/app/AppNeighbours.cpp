/*
 * Reads the display preferences and words byte counts to match them.
 */
#include "AppNeighbours.h"

#include "ByteCountFormat.h"
#include "Defaults.h"

namespace qm {

// With nothing saved, the inspector starts visible and binary units are off.
DisplayPrefs::DisplayPrefs(Defaults& defaults)
    : inspectorVisibleByDefault_(defaults.boolean(QString::fromLatin1(inspectorDefaultKey), true)),
      binaryUnits_(defaults.boolean(QString::fromLatin1(binaryUnitsKey), false))
{
}

QString DisplayPrefs::byteCount(int64_t bytes) const
{
    return binaryUnits_ ? ByteCountFormat::binary(bytes) : ByteCountFormat::file(bytes);
}

} // namespace qm
