// quillmarsh backup
//
// Makes one backup now, with the saved backup settings, through the same
// backup manager the application uses, and prints the new folder. The
// backup reads the catalog under the catalog folder's lock, so it waits for
// a scan or an import; Ctrl+C (or a termination request) gives up waiting,
// and while the backup is written it stops the backup, which leaves the
// backups there were as they were (exit 3 either way). While the
// application runs, its own backup manager makes the backup.
#include "CommandLine.h"
#include "Commands.h"

#include "BackupManager.h"
#include "CatalogWriteLock.h"
#include "DebugLog.h"
#include "InstanceHandover.h"
#include "InstanceRequests.h"
#include "Defaults.h"
#include "OpenStores.h"
#include "TerminalBackupHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::cli {

namespace {

int interruptPipe[2] = {-1, -1};

// The first Ctrl+C asks the backup to stop; a second one ends the command
// at once, as it would without the handler.
void onInterrupt(int)
{
    const int saved = errno;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

// From here Ctrl+C stops the backup being written.
bool stopOnInterrupt(BackupManager& manager, QObject& owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, interruptPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &manager, [&manager] {
        char byte;
        [[maybe_unused]] const auto n = ::read(interruptPipe[0], &byte, 1);
        manager.stop();
    });
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return true;
}

const char* const kUsage = "usage: quillmarsh backup";

const char* const kHelp =
    "Writes a backup of the catalog and the device registry now, into the backup folder of the\n"
    "settings (by default \"Backups\" in the catalog folder), and prints the new folder. Older\n"
    "backups beyond the number to keep are removed.\n";

} // namespace

int runBackup(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("backup");
    const QString usage = QString::fromLatin1(kUsage);
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && isHelpOption(a)) {
            return printHelp(usage, QString::fromLatin1(kHelp), true);
        } else if (!optionsEnded && a.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        } else {
            return usageError(command, QStringLiteral("takes no arguments, not \"%1\"").arg(a), usage);
        }
    }

    // The running application holds the catalog: its backup manager makes
    // the backup, as its own menu command would.
    if (const std::optional<qint64> pid = runningInstance()) {
        if (!instanceAnswers(command, *pid, QStringLiteral("no backup was made"), err))
            return 1;
        err << "Backing up in the running Quillmarsh (process " << *pid << QStringLiteral(")\u2026\n");
        err.flush();
        InstanceAnswer answer;
        QString failure;
        if (!InstanceRequests::call(QDBusConnection::sessionBus(), QStringLiteral("BackUp"), {}, -1, answer,
                                    failure)) {
            err << "quillmarsh backup: the running Quillmarsh did not answer: " << failure << "\n";
            return 1;
        }
        // 3: the application stopped it (it was quitting).
        (answer.code == 0 || answer.code == 3 ? out : err) << answer.message << "\n";
        return answer.code == 0 || answer.code == 3 ? answer.code : 1;
    }

    int code = 0;
    std::unique_ptr<CatalogFolderLock> lock = takeCatalogLock(command, QStringLiteral("no backup was made"), code);
    if (!lock)
        return code;
    std::optional<OpenStores> opened = openStoresSaying(StoreAccess::write, err);
    if (!opened)
        return 1;
    opened->lock = std::move(lock);

    std::optional<QString> alert;
    TimerScheduler scheduler;
    TerminalDesktop desktop(true);
    BackupManager manager(std::make_unique<TerminalBackupHost>(*opened, defaultCatalogFolder(), alert), scheduler,
                          desktop, Defaults::shared());
    QFutureWatcher<BackupReport> watcher;
    if (!stopOnInterrupt(manager, watcher)) {
        err << "quillmarsh backup: could not set up the interrupt handler; no backup was made\n";
        return 1;
    }
    QObject::connect(&watcher, &QFutureWatcher<BackupReport>::finished, [] { QCoreApplication::exit(0); });
    watcher.setFuture(manager.backUpForCommand());
    if (!watcher.isFinished())
        QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : interruptPipe)
        ::close(std::exchange(fd, -1));

    const BackupReport report = watcher.result();
    if (report.stopped) {
        out << "Stopped; no backup was made.\n";
        return 3;
    }
    if (alert) {
        err << *alert << "\n";
        return 1;
    }
    out << report.folder << "\n";
    return 0;
}

} // namespace qm::cli
