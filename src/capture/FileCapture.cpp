#include "FileCapture.h"

#include "DebugLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <dlfcn.h>

#include <atomic>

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

std::atomic<FileCapture::Maker>& provided()
{
    static std::atomic<FileCapture::Maker> make{nullptr};
    return make;
}

// Loads the readers' module, which provides the standard capture as its
// objects are set up. Their symbols stay the module's own (RTLD_LOCAL); what
// they use of the program resolves against the program's own code. Never
// unloaded: the capture it made lives as long as the process.
std::shared_ptr<const FileCapture> loadModule()
{
    const QString file = FileCapture::moduleFile();
    if (!dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL)) {
        const char* error = dlerror();
        QTextStream(DebugLog::terminal()) << "quillmarsh: the file readers could not be loaded ("
                                          << (error ? QString::fromLocal8Bit(error) : file)
                                          << "); files are catalogued without their contents\n";
        return FileCapture::none();
    }
    if (const FileCapture::Maker make = provided().load())
        return make();
    QTextStream(DebugLog::terminal()) << "quillmarsh: " << file
                                      << " is not the file readers; files are catalogued without their contents\n";
    return FileCapture::none();
}

} // namespace

std::shared_ptr<const FileCapture> FileCapture::none()
{
    static const auto capture = std::make_shared<const NoCapture>();
    return capture;
}

std::shared_ptr<const FileCapture> FileCapture::standard()
{
    static const std::shared_ptr<const FileCapture> capture = [] {
        if (const Maker make = provided().load())
            return make();
        return loadModule();
    }();
    return capture;
}

void FileCapture::provideStandard(Maker make)
{
    provided().store(make);
}

QString FileCapture::moduleFile()
{
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QFile::decodeName("/proc/self/exe")).canonicalPath();
    return QFileInfo(folder + QStringLiteral("/../lib/quillmarsh/libquillmarsh-readers.so")).absoluteFilePath();
}

} // namespace qm
