#pragma once
// One writer per catalog folder: a lock file in the folder, held by whatever
// process writes to the catalog (a scan today). Two processes scanning into
// one catalog at once would each mark the other's rows removed; with the
// lock, the second waits for the first. A lock left by a process that died
// is taken over; the lock is never given up on age alone, since a scan may
// run for hours.
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class CatalogFolderLock {
public:
    static constexpr const char* fileName = "Quillmarsh.lock";

    explicit CatalogFolderLock(const QString& catalogFolder);
    ~CatalogFolderLock();
    CatalogFolderLock(const CatalogFolderLock&) = delete;
    CatalogFolderLock& operator=(const CatalogFolderLock&) = delete;

    enum class Outcome { locked, givenUp, failed };

    // Takes the lock without waiting; false while another process holds it.
    bool tryLock();
    // Waits for the lock. `waiting` is called once, with the holder's
    // process id, when the lock is held elsewhere; `givenUp` is polled about
    // five times a second and ends the wait when it returns true. `failed`
    // when the lock file cannot be written at all.
    Outcome lock(const std::function<void(qint64 holder)>& waiting, const std::function<bool()>& givenUp);
    void unlock();
    bool isLocked() const;

    // The process that holds the lock now, if another one does.
    std::optional<qint64> holder() const;

    // Whether this process can write in the catalog folder at all. Not in a
    // folder (or on a medium) this user may only read, nor on a disk too
    // full for the lock and the database's log; such a catalog is still
    // read, without the lock. A folder that does not exist yet can be made.
    enum class Writability { writable, readOnly, full };
    static Writability writability(const QString& catalogFolder);
    // The plain sentence saying why nothing can be written to the catalog
    // in that folder; empty when it can be.
    static QString unwritableText(Writability why, const QString& catalogFolder);

    QString path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> file_;
};

} // namespace qm
