#include "CatalogWriteLock.h"

#include "CatalogLocation.h"
#include "DebugLog.h"
#include "Defaults.h"
#include "InstanceHandover.h"

#include <QTextStream>

#include <csignal>

namespace qm::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

std::unique_ptr<CatalogFolderLock> takeCatalogLock(const QString& command, const QString& nothingDone, int& code)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const QString folder = CatalogLocation::directory(Defaults::shared());
    const CatalogFolderLock::Writability writability = CatalogFolderLock::writability(folder);
    if (writability != CatalogFolderLock::Writability::writable) {
        err << "quillmarsh " << command << ": " << CatalogFolderLock::unwritableText(writability, folder) << " "
            << QString(nothingDone.left(1).toUpper() + nothingDone.mid(1)) << ".\n";
        code = 1;
        return nullptr;
    }
    auto lock = std::make_unique<CatalogFolderLock>(folder);
    // An application holds the lock for as long as it runs: one that could
    // not be asked here (on another session bus, say) is never waited for.
    if (!lock->tryLock()) {
        if (const std::optional<qint64> holder = lock->holder(); holder && isApplicationProcess(*holder)) {
            err << unreachableHolderText(command, *holder, nothingDone) << "\n";
            code = 1;
            return nullptr;
        }
    }
    const CatalogFolderLock::Outcome locked = lock->lock(
        [&](qint64 holder) {
            out << "Waiting for process " << holder << QStringLiteral(", which is writing to the catalog, to finish\u2026\n");
            out.flush();
        },
        [] { return interrupted != 0; });
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (locked == CatalogFolderLock::Outcome::givenUp) {
        out << "Gave up waiting; " << nothingDone << ".\n";
        code = 3;
        return nullptr;
    }
    if (locked == CatalogFolderLock::Outcome::failed) {
        err << "quillmarsh " << command << ": could not lock the catalog folder " << lock->path() << "\n";
        code = 1;
        return nullptr;
    }
    return lock;
}

} // namespace qm::cli
