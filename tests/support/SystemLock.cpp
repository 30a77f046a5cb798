/*
 * Holds an exclusive flock on a file in the temporary folder, named after the lock, until the
 * descriptor is closed.
 */
#include "SystemLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm::test {

SystemLock::SystemLock(const QString& name)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/quillmarsh-test-" + name + ".lock");
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A signal can interrupt the wait, which then starts again.
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

SystemLock::~SystemLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace qm::test
