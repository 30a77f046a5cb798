/*
 * Builds watches, either new with a fresh id and creation time or bare.
 */
#include "ConnectionWatch.h"

namespace qm {

ConnectionWatch::ConnectionWatch(const QUuid& deviceID, const QString& volumeID, const QString& relativePath,
                                 const QString& itemName)
    : RegistryRecord(QUuid::createUuid()),
      deviceID_(deviceID),
      volumeID_(volumeID),
      relativePath_(relativePath),
      itemName_(itemName),
      createdAt_(now())
{
}

// Sets the id alone; createdAt_ and the target fields stay empty.
ConnectionWatch::ConnectionWatch(const QUuid& id) : RegistryRecord(id) {}

} // namespace qm
