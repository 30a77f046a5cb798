/*
 * Guards a catalog folder with a QLockFile and tells whether the folder can be written at all.
 * lock() tries once without waiting, then alternates short waits on the lock file with event
 * processing and the caller's give-up check until it gets the lock, is told to stop or meets an
 * error that waiting cannot cure. writability() and unwritableText() are static and take no lock,
 * so they also serve a catalog that is only read.
 */
#include "CatalogFolderLock.h"

#include "DiskSpace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qm {

namespace {

constexpr int kPollMs = 200;
// Below this the lock file and the log's shared memory (32 KiB) may not fit.
constexpr int64_t kFullBelowBytes = 1 << 20;

} // namespace

CatalogFolderLock::CatalogFolderLock(const QString& catalogFolder)
    : path_(QDir(catalogFolder).filePath(QString::fromLatin1(fileName))),
      file_(std::make_unique<QLockFile>(path_))
{
    // QLockFile creates its file but not the folder around it, so the folder has to exist before
    // the first attempt.
    QDir().mkpath(catalogFolder);
    // Only a dead holder makes the lock stale.
    file_->setStaleLockTime(0);
}

CatalogFolderLock::~CatalogFolderLock() = default;

bool CatalogFolderLock::tryLock()
{
    // QLockFile refuses a second attempt on a lock it already holds, so asking isLocked() first
    // lets a repeated call succeed.
    return file_->isLocked() || file_->tryLock(0);
}

CatalogFolderLock::Outcome CatalogFolderLock::lock(const std::function<void(qint64)>& waiting,
                                                   const std::function<bool()>& givenUp)
{
    if (tryLock())
        return Outcome::locked;
    // These two errors mean the file could not be made or read; any other refusal means someone
    // holds it, which is worth waiting for.
    if (file_->error() == QLockFile::PermissionError || file_->error() == QLockFile::UnknownError)
        return Outcome::failed;
    bool told = false;
    for (;;) {
        if (!told) {
            told = true;
            if (waiting)
                waiting(holder().value_or(0));
        }
        // Each attempt blocks for up to 200 ms, which sets the pace of the loop; givenUp is asked
        // only after it, so a stop can take that long to be noticed.
        if (file_->tryLock(kPollMs))
            return Outcome::locked;
        if (file_->error() == QLockFile::PermissionError || file_->error() == QLockFile::UnknownError)
            return Outcome::failed;
        // Keeps this thread's events moving between attempts; their handlers run inside this call.
        QCoreApplication::processEvents();
        if (givenUp && givenUp())
            return Outcome::givenUp;
    }
}

void CatalogFolderLock::unlock()
{
    file_->unlock();
}

bool CatalogFolderLock::isLocked() const
{
    return file_->isLocked();
}

std::optional<qint64> CatalogFolderLock::holder() const
{
    if (file_->isLocked())
        return std::nullopt;
    qint64 pid = 0;
    QString host;
    QString app;
    if (!file_->getLockInfo(&pid, &host, &app))
        return std::nullopt;
    return pid;
}

CatalogFolderLock::Writability CatalogFolderLock::writability(const QString& catalogFolder)
{
    if (!QFileInfo(catalogFolder).isDir())
        return Writability::writable;
    if (::access(QFile::encodeName(catalogFolder).constData(), W_OK | X_OK) != 0)
        return Writability::readOnly;
    // Unknown free space counts as writable. The limit is 1,048,576 bytes: 1,000,000 free is full,
    // exactly 1,048,576 is not.
    const std::optional<int64_t> free = DiskSpace::freeBytes(catalogFolder);
    if (free && *free < kFullBelowBytes)
        return Writability::full;
    return Writability::writable;
}

QString CatalogFolderLock::unwritableText(Writability why, const QString& catalogFolder)
{
    switch (why) {
    case Writability::readOnly:
        return QStringLiteral("The catalog folder %1 is read-only: the catalog can be read, but nothing can be "
                              "written to it.")
            .arg(catalogFolder);
    case Writability::full:
        return QStringLiteral("The disk that holds the catalog folder %1 is full: the catalog can be read, but "
                              "nothing can be written to it until some space is freed.")
            .arg(catalogFolder);
    case Writability::writable:
        break;
    }
    return {};
}

} // namespace qm
