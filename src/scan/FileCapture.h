#pragma once
// What the batch flush needs of content capture, behind one small interface:
// reading one file for the catalog and listing an archive's members. The
// flush calls it from one thread per core at once, so implementations are
// const and safe to share.
//
// none() captures nothing (every result empty, no members): scans then
// record names, sizes and dates only. standard() is the content capture of
// this program. Tests put counting or slow captures in their place.
#include "ArchiveEntry.h"
#include "CaptureSignal.h"
#include "ExtractionResult.h"
#include "ItemKind.h"
#include "ScanOptions.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace qm {

class FileCapture {
public:
    virtual ~FileCapture() = default;

    // Reads one file: `path` on the mounted volume, `ext`, `kind` and `size`
    // as catalogued, `only` the signals wanted for it. Never throws.
    virtual ExtractionResult extract(const QString& path, const QString& ext, ItemKind kind, int64_t size,
                                     const ScanOptions& options, bool isSymlink, bool isPackage,
                                     CaptureSignal only) const = 0;
    // At most `limit` members of an archive; empty on any failure.
    virtual QList<ArchiveEntry> listArchive(const QString& path, int64_t limit) const = 0;

    static std::shared_ptr<const FileCapture> none();
    static std::shared_ptr<const FileCapture> standard();
};

} // namespace qm
