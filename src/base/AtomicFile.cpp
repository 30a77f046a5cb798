#include "AtomicFile.h"

#include "FileNames.h"
#include "PrivateFiles.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr qsizetype bufferSize = 1 << 20;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

AtomicFile::AtomicFile(const QString& destination) : destination_(destination)
{
    const QFileInfo info(destination);
    // A hidden name of our own in the same folder. O_EXCL never opens a file
    // someone else made; the mode is what the user's umask gives any new
    // file (mkstemp would force 0600 on an export the user may share), not
    // the narrower one the process keeps its own files with.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                     QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(counter.fetch_add(1));
        nativeTemporary_ = FileNames::toNative(temporary_);
        fd_ = ::open(nativeTemporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            ::fchmod(fd_, PrivateFiles::userMode(0666));
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        throw FileWriteError(QStringLiteral("Could not write \"%1\": %2").arg(destination_, systemText(error)));
    }
    buffer_.reserve(bufferSize);
}

AtomicFile::~AtomicFile()
{
    if (!committed_)
        discard();
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(nativeTemporary_.constData());
        temporary_.clear();
    }
}

void AtomicFile::fail(const char* doing, int error)
{
    discard();
    throw FileWriteError(
        QStringLiteral("Could not %1 \"%2\": %3").arg(QLatin1String(doing), destination_, systemText(error)));
}

void AtomicFile::flushBuffer()
{
    const char* p = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", errno);
        }
        p += n;
        left -= n;
    }
    buffer_.clear();
}

void AtomicFile::write(const char* data, qsizetype size)
{
    if (fd_ < 0)
        throw FileWriteError(QStringLiteral("Could not write \"%1\": the file is closed").arg(destination_));
    if (buffer_.size() + size > bufferSize)
        flushBuffer();
    if (size >= bufferSize) {
        buffer_ = QByteArray::fromRawData(data, size);
        flushBuffer();
        buffer_ = QByteArray();
        buffer_.reserve(bufferSize);
        return;
    }
    buffer_.append(data, size);
}

void AtomicFile::commit()
{
    if (fd_ < 0)
        throw FileWriteError(QStringLiteral("Could not write \"%1\": the file is closed").arg(destination_));
    flushBuffer();
    if (::fsync(fd_) != 0)
        fail("write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("write", errno);
    if (::rename(nativeTemporary_.constData(), FileNames::toNative(destination_).constData()) != 0)
        fail("replace", errno);
    committed_ = true;
    // The rename itself reaches the disk with the folder's next sync; a
    // failure here cannot undo a file that is already complete in place.
    const int dir = ::open(FileNames::toNative(QFileInfo(destination_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::writeWhole(const QString& destination, const QByteArray& bytes)
{
    AtomicFile file(destination);
    file.write(bytes);
    file.commit();
}

} // namespace qm
