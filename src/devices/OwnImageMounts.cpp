/*
 * Keeps a process-wide set of mount points, compared as exact strings, and takes the lock for
 * every access.
 */
#include "OwnImageMounts.h"

#include <QSet>

#include <mutex>

namespace qm::OwnImageMounts {

namespace {

std::mutex mutex;
QSet<QString>& mounts() // guarded by mutex
{
    // Built on first use, so callers need no set-up step.
    static QSet<QString> set;
    return set;
}

} // namespace

void add(const QString& mountPoint)
{
    const std::lock_guard lock(mutex);
    mounts().insert(mountPoint);
}

void remove(const QString& mountPoint)
{
    const std::lock_guard lock(mutex);
    mounts().remove(mountPoint);
}

bool contains(const QString& mountPoint)
{
    const std::lock_guard lock(mutex);
    return mounts().contains(mountPoint);
}

} // namespace qm::OwnImageMounts
