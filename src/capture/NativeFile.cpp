#include "NativeFile.h"

#include "FileNames.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm::NativeFile {

int openReadOnly(const QString& path, int extraFlags)
{
    const QByteArray native = FileNames::toNative(path);
    const int flags = O_RDONLY | O_CLOEXEC | extraFlags;
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) { // O_NOATIME needs ownership of the file
        do {
            fd = ::open(native.constData(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

std::unique_ptr<QFile> open(const QString& path)
{
    const int fd = openReadOnly(path, O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    // Reads of a regular file ignore O_NONBLOCK; only the open needed it.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

ImageReader::ImageReader(const QString& path) : file_(open(path))
{
    if (file_) {
        reader_.setDevice(file_.get());
        reader_.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
    }
}

} // namespace qm::NativeFile
