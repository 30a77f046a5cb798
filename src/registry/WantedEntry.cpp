/*
 * Builds an entry from copied catalog values, or an empty one around a stored id.
 */
#include "WantedEntry.h"

namespace qm {

WantedEntry::WantedEntry(int64_t itemID, const QUuid& deviceID, const QString& volumeID,
                         const QString& relativePath, const QString& name, int64_t size, bool isDirectory)
    : RegistryRecord(QUuid::createUuid()),
      itemID_(itemID),
      deviceID_(deviceID),
      volumeID_(volumeID),
      relativePath_(relativePath),
      name_(name),
      size_(size),
      isDirectory_(isDirectory),
      addedAt_(now())
{
}

// Leaves addedAt_ unset; RegistryTables::load() fills the fields afterwards.
WantedEntry::WantedEntry(const QUuid& id) : RegistryRecord(id) {}

} // namespace qm
