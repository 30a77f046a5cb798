/*
 * Fills an item record from a path by splitting it at the last slash and the last dot.
 */
#include "TestItems.h"

namespace qm::test {

ItemRecord itemRecord(const QString& device, const QString& volume, const QString& path, ItemKind kind, int64_t size)
{
    ItemRecord r;
    r.deviceID = device;
    r.volumeID = volume;
    r.path = path;
    const qsizetype slash = path.lastIndexOf('/');
    r.parent = slash < 0 ? QString() : path.left(slash);
    r.name = slash < 0 ? path : path.mid(slash + 1);
    r.isDir = kind == ItemKind::folder;
    const qsizetype dot = r.name.lastIndexOf('.');
    // "a/Photo.JPG" gives "jpg"; ".profile" has its dot at 0 and gives none, as does a folder
    // "v1.2".
    r.ext = r.isDir || dot <= 0 ? QString() : r.name.mid(dot + 1).toLower();
    r.size = size;
    r.kind = kind;
    return r;
}

} // namespace qm::test
