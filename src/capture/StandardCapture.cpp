// The content capture of this program: the readers, and the archive listing.
// Whatever links or loads these objects gets it as FileCapture::standard().
#include "FileCapture.h"

#include "ArchiveLister.h"
#include "MetadataExtractor.h"

namespace qm {

namespace {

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

std::shared_ptr<const FileCapture> makeStandard()
{
    return std::make_shared<const StandardCapture>();
}

[[maybe_unused]] const bool provided = (FileCapture::provideStandard(makeStandard), true);

} // namespace

} // namespace qm
