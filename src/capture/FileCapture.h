#pragma once
// What the batch flush needs of content capture, behind one small interface:
// reading one file for the catalog and listing an archive's members. The
// flush calls it from one thread per core at once, so implementations are
// const and safe to share.
//
// none() captures nothing (every result empty, no members): scans then
// record names, sizes and dates only. standard() is the content capture of
// this program: its readers (StandardCapture.cpp) use large libraries, so the
// program does not link them but loads them as a module on the first call
// (tests and benchmarks link them in). Tests put counting or slow captures in
// their place.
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
    // The readers' capture. When they are neither linked in nor loadable,
    // a capture that lists archives and reads nothing else, and
    // standardUnavailable() says why (empty when the readers are there).
    static std::shared_ptr<const FileCapture> standard();
    static QString standardUnavailable();
    // Whether a scan with these options reads files' contents, which only
    // the readers can (listing archives is the program's own).
    static bool needsReaders(const ScanOptions& options);

    // What the readers call, linked in or as they load, to become standard().
    using Maker = std::shared_ptr<const FileCapture> (*)();
    static void provideStandard(Maker make);
};

} // namespace qm
