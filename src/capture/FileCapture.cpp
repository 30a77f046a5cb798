#include "FileCapture.h"

#include "ArchiveLister.h"
#include "ProgramModules.h"

#include <atomic>

namespace qm {

namespace {

class NoCapture : public FileCapture {
public:
    ExtractionResult extract(const QString&, const QString&, ItemKind, int64_t, const ScanOptions&, bool, bool,
                             CaptureSignal) const override
    {
        return {};
    }
    QList<ArchiveEntry> listArchive(const QString&, int64_t) const override { return {}; }
};

std::atomic<FileCapture::Maker>& provided()
{
    static std::atomic<FileCapture::Maker> make{nullptr};
    return make;
}

// What a scan has when the readers cannot be loaded: archives are listed
// (the program's own code), no file's contents are read, and the reason is
// kept for the scan that needs them to fail with.
class UnreadableCapture final : public NoCapture {
public:
    QList<ArchiveEntry> listArchive(const QString& path, int64_t limit) const override
    {
        return ArchiveLister::list(path, limit);
    }
};

struct Standard {
    std::shared_ptr<const FileCapture> capture;
    QString unavailable;
};

// Loads the readers' module, which provides the standard capture as its
// objects are set up. Their symbols stay the module's own (RTLD_LOCAL); what
// they use of the program resolves against the program's own code. Never
// unloaded: the capture it made lives as long as the process.
Standard loadModule()
{
    QString problem;
    if (ProgramModules::load(QStringLiteral("libquillmarsh-readers.so"), problem)) {
        if (const FileCapture::Maker make = provided().load())
            return {make(), {}};
        problem = QStringLiteral("the module provides no capture");
    }
    return {std::make_shared<const UnreadableCapture>(),
            QStringLiteral("The file readers could not be loaded (") + problem +
                QStringLiteral("), so no file's contents can be read: start Quillmarsh again, or reinstall it. A "
                               "quick scan reads no contents.")};
}

const Standard& standardCapture()
{
    static const Standard standard = [] {
        if (const FileCapture::Maker make = provided().load())
            return Standard{make(), {}};
        return loadModule();
    }();
    return standard;
}

} // namespace

std::shared_ptr<const FileCapture> FileCapture::none()
{
    static const auto capture = std::make_shared<const NoCapture>();
    return capture;
}

std::shared_ptr<const FileCapture> FileCapture::standard()
{
    return standardCapture().capture;
}

QString FileCapture::standardUnavailable()
{
    return standardCapture().unavailable;
}

bool FileCapture::needsReaders(const ScanOptions& options)
{
    return !(CaptureSignal::wanted(options) & ~CaptureSignal(CaptureSignal::archiveListing)).isEmpty();
}

void FileCapture::provideStandard(Maker make)
{
    provided().store(make);
}

} // namespace qm
