#pragma once
// The mount points of the disk images this process attached. UDisks2 mounts
// an image where it decides (under /media or /run/media), where it looks like
// any other connected drive; the image flow scans those volumes itself, so
// the volume list leaves them out and they are never announced as a drive or
// scanned twice. The mounter fills the set and empties it on detach.
//
// Process-wide and guarded by its own mutex: images are attached and
// detached on worker threads while the drive monitor enumerates on others.
#include <QString>

namespace qm::OwnImageMounts {

void add(const QString& mountPoint);
void remove(const QString& mountPoint);
bool contains(const QString& mountPoint);

} // namespace qm::OwnImageMounts
