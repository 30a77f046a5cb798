#include "VolumeRoot.h"

#include "FileNames.h"

#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm {

namespace {

// glibc 2.36 has no wrapper for openat2.
int openBeneath(int dirFd, const QByteArray& path, uint64_t flags)
{
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dirFd, path.constData(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) // EAGAIN: a rename raced the lookup; try again
            return int(fd);
    }
}

} // namespace

VolumeRoot::VolumeRoot(const QString& rootPath)
{
    const QByteArray native = FileNames::toNative(rootPath);
    rootFd_ = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0)
        rootError_ = errno;
}

VolumeRoot::~VolumeRoot()
{
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

bool VolumeRoot::isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

VolumeRoot::Lookup VolumeRoot::lookup(const QString& path) const
{
    if (!isPlainRelativePath(path))
        return {Status::refused, -1, 0};
    if (rootFd_ < 0)
        return {rootError_ == ENOENT || rootError_ == ENOTDIR ? Status::missing : Status::failed, -1, rootError_};
    // O_PATH with O_NOFOLLOW hands back a final symbolic link itself, which
    // the caller then sees as what it is; a link anywhere before the last
    // component stops the lookup (ELOOP), and so does a way out (EXDEV).
    const int fd = openBeneath(rootFd_, FileNames::toNative(path), O_PATH | O_NOFOLLOW);
    if (fd >= 0)
        return {Status::found, fd, 0};
    const int error = errno;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {Status::missing, -1, error};
    case ELOOP:
    case EXDEV:
        return {Status::refused, -1, error};
    default:
        return {Status::failed, -1, error};
    }
}

int VolumeRoot::openForReading(int pathFd)
{
    // Never block on a FIFO or a device, never become its controlling
    // terminal, and leave access times alone where we are allowed to.
    const QByteArray self = FileNames::toNative(descriptorPath(pathFd));
    const int base = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(self.constData(), base | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(self.constData(), base);
    return fd;
}

QString VolumeRoot::descriptorPath(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace qm
