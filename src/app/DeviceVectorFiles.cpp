/*
 * Removes one device's vector files in two passes under the catalog's vector lock: the cached
 * stores are dropped first, then the matching files are deleted. Both passes use the same file
 * name test, so they agree on which files belong to the device.
 */
#include "DeviceVectorFiles.h"

#include "CatalogStore.h"
#include "VectorFiles.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace qm {

namespace {

// "<safe device name>-<model hash>.vec"; the hash is lower-case hexadecimal.
bool isFileOf(const QString& path, const QString& prefix)
{
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".vec")))
        return false;
    // What lies between the prefix and the four characters of ".vec". For prefix "disk-", the name
    // "disk-two-1f.vec" leaves "two-1f", which is not all hexadecimal, so the files of a device
    // named "disk-two" stay.
    const QStringView hash = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 4);
    if (hash.isEmpty())
        return false;
    return std::all_of(hash.begin(), hash.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

} // namespace

int deleteDeviceVectorFiles(CatalogStore& store, const QString& deviceID)
{
    const QString prefix = VectorFiles::safeName(deviceID) + QLatin1Char('-');
    std::lock_guard<std::mutex> guard(store.vectorLock());
    CatalogStore::VectorCache& cache = store.vectorCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (isFileOf(it->first, prefix))
            it = cache.erase(it);
        else
            ++it;
    }
    int deleted = 0;
    for (const QString& path : store.vectorFiles().allFiles())
        if (isFileOf(path, prefix) && QFile::remove(path))
            ++deleted;
    return deleted;
}

} // namespace qm
