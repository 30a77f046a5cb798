#include "NativeFile.h"

#include "FileNames.h"

#include <QBuffer>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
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

namespace {

std::unique_ptr<QFile> wrap(int fd)
{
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

// The whole file when it is a regular file of at most `limit` bytes; nothing
// when it is larger, not regular or cannot be read (the caller then reads it
// as a file, as any larger one).
std::optional<QByteArray> smallFileBytes(int fd, qint64 limit)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    // Room for one byte more than fstat told shows a file that grew since.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    if (done > st.st_size)
        return std::nullopt;
    bytes.truncate(done);
    return bytes;
}

} // namespace

std::unique_ptr<QFile> open(const QString& path)
{
    const int fd = openReadOnly(path, O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    return wrap(fd);
}

ImageReader::ImageReader(const QString& path)
{
    const int fd = openReadOnly(path, O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    if (std::optional<QByteArray> bytes = smallFileBytes(fd, inMemoryBytes)) {
        ::close(fd);
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(*bytes);
        buffer->open(QIODevice::ReadOnly);
        device_ = std::move(buffer);
    } else {
        device_ = wrap(fd);
    }
    if (device_) {
        reader_.setDevice(device_.get());
        reader_.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
    }
}

} // namespace qm::NativeFile
