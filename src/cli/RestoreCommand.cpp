// quillmarsh restore PATH [--yes]
//
// Stages a backup folder, or a single catalog file (plain or .lzfse), for a
// restore, through the same backup manager the application uses. Nothing is
// swapped here, and the current catalog is not opened: the staged files go
// in the next time a process opens the catalog (the application's start, or
// a command that writes), before the stores open. Staging writes into the
// catalog folder, so it takes the catalog folder's lock and waits for a scan
// or import; a running Quillmarsh is asked to stage the restore and relaunch
// instead.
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

#include <QDBusConnection>
#include <QFileInfo>
#include <QTextStream>

namespace qm::cli {

namespace {

const char* const kUsage = "usage: quillmarsh restore PATH [--yes]";

const char* const kHelp =
    "Stages the backup at PATH (a Quillmarsh-Backup-... folder, or a catalog.sqlite or\n"
    "catalog.sqlite.lzfse file) to replace the catalog. It is applied the next time Quillmarsh opens\n"
    "the catalog; the replaced files are kept in Backups/Quillmarsh-PreRestore-....\n"
    "\n"
    "  --yes   do not ask first\n"
    "\n"
    "Exit codes: 0 staged, 1 failed, 2 usage error, 3 not staged (the question was not answered yes).\n";

// Staging copies the backup's files into the catalog folder: minutes at most,
// never a wait without end for an application that stopped answering.
constexpr int kStageTimeoutMs = 10 * 60 * 1000;

// The running application holds the catalog: it stages the restore and
// relaunches to apply it, as its own menu command does.
int restoreInRunningInstance(const QString& path, bool yes, qint64 pid)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("restore");
    if (!instanceAnswers(command, pid, QStringLiteral("nothing was staged"), err))
        return 1;
    if (!yes) {
        out << "Restore the catalog from this backup?\n"
            << "The running Quillmarsh (process " << pid
            << ") quits and relaunches to apply it; the current catalog is then kept in the Backups folder as "
               "\"Quillmarsh-PreRestore-...\".\n"
            << "Restore? [y/N] ";
        out.flush();
        const QString answer = QTextStream(stdin).readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            out << "Nothing was staged.\n";
            return 3;
        }
    }
    InstanceAnswer answer;
    QString failure;
    if (!InstanceRequests::call(QDBusConnection::sessionBus(), QStringLiteral("StageRestore"), {path}, kStageTimeoutMs, answer,
                                failure)) {
        err << "quillmarsh restore: the running Quillmarsh did not answer: " << failure << "\n";
        return 1;
    }
    (answer.code == 0 ? out : err) << answer.message << "\n";
    return answer.code == 0 ? 0 : 1;
}

} // namespace

int runRestore(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("restore");
    const QString usage = QString::fromLatin1(kUsage);
    QString path;
    bool yes = false;
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        if (optionsEnded || !a.startsWith(QLatin1String("--"))) {
            if (!path.isEmpty())
                return usageError(command, QStringLiteral("one backup at a time, not also \"%1\"").arg(a), usage);
            path = a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isHelpOption(a)) {
            return printHelp(usage, QString::fromLatin1(kHelp));
        } else if (a == QLatin1String("--yes")) {
            yes = true;
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
    }
    if (path.isEmpty())
        return usageError(command, QStringLiteral("no backup given"), usage);
    path = QFileInfo(path).absoluteFilePath();
    if (const std::optional<qint64> pid = runningInstance())
        return restoreInRunningInstance(path, yes, *pid);

    int code = 0;
    std::unique_ptr<CatalogFolderLock> lock = takeCatalogLock(command, QStringLiteral("nothing was staged"), code);
    if (!lock)
        return code;
    // Staging reads the backup and writes beside the catalog; the catalog it
    // replaces is never opened, so a damaged one that no longer opens is
    // replaced all the same.
    OpenStores opened;
    opened.lock = std::move(lock);

    std::optional<QString> alert;
    bool staged = false;
    TimerScheduler scheduler;
    TerminalDesktop desktop(yes);
    BackupManager::Options options;
    options.relaunch = [&staged] { staged = true; };
    BackupManager manager(std::make_unique<TerminalBackupHost>(opened, defaultCatalogFolder(), alert), scheduler,
                          desktop, Defaults::shared(), options);
    manager.restore(path);
    if (alert) {
        err << *alert << "\n";
        return 1;
    }
    if (!staged) {
        out << "Nothing was staged.\n";
        return 3;
    }
    out << "Staged " << path << ". It is applied the next time Quillmarsh opens the catalog.\n";
    return 0;
}

} // namespace qm::cli
