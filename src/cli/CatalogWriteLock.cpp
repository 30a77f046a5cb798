/*
 * Gets the catalog folder's lock for a command that writes, waiting while another process has it,
 * and tells the user why when it can't. It tries the lock once, hands over or refuses if the
 * application is the holder, and only then waits. A null result comes with `code` set: 1 for a
 * failure, 3 for a wait given up, or what handOver returned. On success `code` is left alone.
 */
#include "CatalogWriteLock.h"

#include "CatalogLocation.h"
#include "DebugLog.h"
#include "Defaults.h"
#include "InstanceHandover.h"

#include <QTextStream>

#include <csignal>

namespace qm::cli {

namespace {

// Written by the signal handler and polled by the wait below; this type is one a handler may
// portably set.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Makes a sentence of its own from the phrase: "nothing was changed" ends the line as "Nothing was
// changed."
QString unwritableLine(const QString& command, CatalogFolderLock::Writability why, const QString& folder,
                       const QString& nothingDone)
{
    return QStringLiteral("quillmarsh ") + command + QStringLiteral(": ")
           + CatalogFolderLock::unwritableText(why, folder) + u' ' + nothingDone.left(1).toUpper()
           + nothingDone.mid(1) + QStringLiteral(".");
}

} // namespace

std::unique_ptr<CatalogFolderLock> takeCatalogLock(const QString& command, const QString& nothingDone, int& code,
                                                   const CatalogLockWay& way)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    // A caller that brings its own `interrupted` test keeps its own signal handling; no handler is
    // installed then.
    const bool ownInterrupt = !way.interrupted;
    if (ownInterrupt) {
        interrupted = 0;
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    const QString folder = CatalogLocation::directory(Defaults::shared());
    // With handOver set this test is left out, since the application may still do the work for a
    // command that cannot write here.
    if (!way.handOver) {
        const CatalogFolderLock::Writability writability = CatalogFolderLock::writability(folder);
        if (writability != CatalogFolderLock::Writability::writable) {
            err << unwritableLine(command, writability, folder, nothingDone) << "\n";
            code = 1;
            return nullptr;
        }
    }
    auto lock = std::make_unique<CatalogFolderLock>(folder);
    if (!lock->tryLock()) {
        // A running application holds the lock for as long as it runs.
        if (way.handOver) {
            if (const std::optional<qint64> application = runningInstance()) {
                code = way.handOver(*application);
                return nullptr;
            }
        }
        // One that could not be asked here (on another session bus, say)
        // is never waited for.
        if (const std::optional<qint64> holder = lock->holder(); holder && isApplicationProcess(*holder)) {
            // The first text is for a holder that is the instance found on the bus, the second for
            // an application this command cannot reach.
            err << (runningInstance() == holder ? besideApplicationText(command, *holder, way.doneByApplication, nothingDone)
                                                : unreachableHolderText(command, *holder, nothingDone))
                << "\n";
            code = 1;
            return nullptr;
        }
    }
    // The second function is the test for giving up; the first names the holder being waited for.
    const CatalogFolderLock::Outcome locked = lock->lock(
        [&](qint64 holder) {
            out << (way.waitingText ? way.waitingText(holder)
                                    : QStringLiteral("Waiting for process %1, which is writing to the catalog, to "
                                                     "finish\u2026")
                                          .arg(holder))
                << "\n";
            out.flush();
        },
        [&] { return ownInterrupt ? interrupted != 0 : way.interrupted(); });
    if (ownInterrupt) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    if (locked == CatalogFolderLock::Outcome::givenUp) {
        out << "Gave up waiting; " << nothingDone << ".\n";
        code = 3;
        return nullptr;
    }
    // Looks at the folder again, so that an unwritable one is named as the cause before the
    // general message is used.
    if (locked == CatalogFolderLock::Outcome::failed) {
        if (const CatalogFolderLock::Writability why = CatalogFolderLock::writability(folder);
            why != CatalogFolderLock::Writability::writable)
            err << unwritableLine(command, why, folder, nothingDone) << "\n";
        else
            err << "quillmarsh " << command << ": could not lock the catalog folder " << lock->path() << "\n";
        code = 1;
        return nullptr;
    }
    return lock;
}

} // namespace qm::cli
