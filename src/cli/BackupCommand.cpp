// quillmarsh backup
//
// Makes one backup now, with the saved backup settings, through the same
// backup manager the application uses, and prints the new folder. The
// backup reads the catalog under the catalog folder's lock, so it waits for
// a scan or an import; Ctrl+C gives up waiting (exit 3). While the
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
#include <QTextStream>

namespace qm::cli {

namespace {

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
        (answer.code == 0 ? out : err) << answer.message << "\n";
        return answer.code == 0 ? 0 : 1;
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
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, [] { QCoreApplication::exit(0); });
    watcher.setFuture(manager.backUpNow(true));
    if (!watcher.isFinished())
        QCoreApplication::exec();

    if (alert) {
        err << *alert << "\n";
        return 1;
    }
    for (const QString& folder : desktop.revealed)
        out << folder << "\n";
    return 0;
}

} // namespace qm::cli
