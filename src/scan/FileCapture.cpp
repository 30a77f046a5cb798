/*
 * Supplies two capture implementations: one answers with empty results, the other forwards to
 * MetadataExtractor and ArchiveLister. Neither has fields, so one const instance of each can be
 * shared by all callers.
 */
#include "FileCapture.h"

#include "ArchiveLister.h"
#include "MetadataExtractor.h"

namespace qm {

namespace {

class NoCapture final : public FileCapture {
public:
    ExtractionResult extract(const QString&, const QString&, ItemKind, int64_t, const ScanOptions&, bool, bool,
                             CaptureSignal) const override
    {
        return {};
    }
    QList<ArchiveEntry> listArchive(const QString&, int64_t) const override { return {}; }
};

class StandardCapture final : public FileCapture {
public:
    // The image-metadata library wants its one-time set-up before any
    // capture thread runs; the capture is made before the first flush.
    StandardCapture() { MetadataExtractor::initialize(); }

    ExtractionResult extract(const QString& path, const QString& ext, ItemKind kind, int64_t size,
                             const ScanOptions& options, bool isSymlink, bool isPackage,
                             CaptureSignal only) const override
    {
        return MetadataExtractor::extract(path, ext, kind, size, options, isSymlink, isPackage, only, std::nullopt);
    }
    QList<ArchiveEntry> listArchive(const QString& path, int64_t limit) const override
    {
        return ArchiveLister::list(path, limit);
    }
};

} // namespace

std::shared_ptr<const FileCapture> FileCapture::none()
{
    static const auto capture = std::make_shared<const NoCapture>();
    return capture;
}

std::shared_ptr<const FileCapture> FileCapture::standard()
{
    // Built on the first call, so MetadataExtractor::initialize() runs once from here, and not at
    // all while only none() is used. The language guards a local static's initialisation, so
    // threads making the first call together wait for the same finished object.
    static const auto capture = std::make_shared<const StandardCapture>();
    return capture;
}

} // namespace qm
