/*
 * Hands the volume's identifying fields to DeviceIdentity::volumeKeys, which picks and orders the
 * keys; mount path, free space and vendor play no part in them.
 */
#include "DetectedVolume.h"

#include "DeviceIdentity.h"

namespace qm {

QStringList DetectedVolume::identityKeys() const
{
    DeviceIdentity::VolumeFacts facts;
    facts.serverShare = serverShare;
    facts.volumeUUID = volumeUUID;
    facts.discID = discID;
    facts.mediaUUID = mediaUUID;
    facts.isOptical = isOptical;
    facts.serial = serial;
    facts.name = name;
    facts.capacity = capacity;
    facts.fsType = fsType;
    return DeviceIdentity::volumeKeys(facts);
}

} // namespace qm
