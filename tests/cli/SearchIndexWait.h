#pragma once
// The search index file beside a catalog is renewed by a background process
// after a command that changed the catalog has ended: a test that needs the
// file waits for it (bounded), and for that process to be gone.
#include "AcceleratorIndexFile.h"
#include "CatalogStore.h"
#include "SQLiteConnection.h"
#include "SearchIndexDelta.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace qm::test {

// The catalog's search stamp (read-write, so that closing it last tidies
// the log away as every clean end does).
inline QByteArray catalogStamp(const QString& catalogFolder)
{
    const QString path = catalogFolder + "/catalog.sqlite";
    if (!QFileInfo::exists(path))
        return {};
    SQLiteConnection c(path);
    return CatalogStore::searchStampOn(c);
}

// The index file, with its changes file when that extends it, holds the
// catalog as it is.
inline bool searchIndexIsCurrent(const QString& catalogFolder)
{
    const QByteArray stamp = catalogStamp(catalogFolder);
    return !stamp.isEmpty() && servedSearchStamp(catalogFolder + "/catalog.sqlite") == stamp;
}

// The renewers of the catalog in `catalogFolder` that run now, by process id.
inline QList<pid_t> renewersOf(const QString& catalogFolder)
{
    QList<pid_t> found;
    const QByteArray wanted = QByteArray("--renew-search-index") + '\0' + QFile::encodeName(catalogFolder) + '\0';
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            found.append(pid);
    }
    return found;
}

// Nobody holds the renewer's lock (a renewer that is ending still may).
inline bool renewerLockIsFree(const QString& catalogFolder)
{
    const int fd = ::open(QFile::encodeName(catalogFolder + "/" + CatalogStore::renewerLockName).constData(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Until the file holds the catalog's stamp and every renewer has ended (a
// command's renewer runs from before the command ends).
inline bool waitForSearchIndex(const QString& catalogFolder, int ms = 30000)
{
    return waitUntil(
        [&] {
            return renewersOf(catalogFolder).isEmpty() && searchIndexIsCurrent(catalogFolder)
                   && renewerLockIsFree(catalogFolder);
        },
        ms);
}

// Holds the renewer's lock, as a renewer that is building does.
class HeldRenewerLock {
public:
    explicit HeldRenewerLock(const QString& catalogFolder)
        : fd_(::open(QFile::encodeName(catalogFolder + "/" + CatalogStore::renewerLockName).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldRenewerLock() { release(); }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace qm::test
