/*
 * Tells a command whether the application runs, whether it responds, and what to print when it
 * stands in the way. Two sources are used: the session bus for the name's owner and the ping, and
 * /proc for a process known only by its id. The text functions only build a line and leave
 * printing to the caller.
 */
#include "InstanceHandover.h"

#include "Commands.h"
#include "InstanceRequests.h"
#include "SessionInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>

namespace qm::cli {

// No value means either that no application owns the name or that there is no bus connection to
// ask on.
std::optional<qint64> runningInstance(const QDBusConnection& bus)
{
    return bus.isConnected() ? SessionInstance::ownerProcess(bus) : std::nullopt;
}

bool instanceAnswers(const QString& command, qint64 pid, const QString& nothingDone, QTextStream& err)
{
    QString failure;
    if (InstanceRequests::ping(QDBusConnection::sessionBus(), failure))
        return true;
    err << "quillmarsh " << command << ": the running Quillmarsh (process " << pid
        << ") does not answer on the session bus (" << failure << "); " << nothingDone << ".\n";
    return false;
}

// A process that has ended or cannot be read gives false at each step, as if it were a command.
bool isApplicationProcess(qint64 pid)
{
    // Only this program's own processes: anything else that holds the lock
    // (a tool, a test) ends some time, as a command does.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    if (exe.isEmpty() || exe != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Each argument in cmdline ends with a NUL, so "quillmarsh\0index\0" splits into "quillmarsh",
    // "index" and an empty piece. Only that last piece is dropped; empty arguments before it are
    // real.
    QList<QByteArray> words = file.readAll().split('\0');
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    if (words.isEmpty())
        return false;
    QStringList arguments;
    // Starts at 1 to leave out the program's own name.
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments << QString::fromLocal8Bit(words[i]);
    return launchesApplication(arguments);
}

QString besideApplicationText(const QString& command, qint64 pid, const QString& doneByApplication,
                              const QString& nothingDone)
{
    QString text = QStringLiteral("quillmarsh %1: the running Quillmarsh (process %2) holds the catalog, and %1 cannot "
                                  "run beside it: only one process writes the catalog at a time.")
                       .arg(command)
                       .arg(pid);
    if (!doneByApplication.isEmpty())
        text += u' ' + doneByApplication;
    // Both values go into one arg call, so a "%1" inside them would not be replaced again.
    return text + QStringLiteral(" Quit it to run %1 here; %2.").arg(command, nothingDone);
}

QString unreachableHolderText(const QString& command, qint64 pid, const QString& nothingDone)
{
    return QStringLiteral("quillmarsh %1: Quillmarsh (process %2) holds the catalog, but it cannot be reached on "
                          "this session bus; %3.")
        .arg(command)
        .arg(pid)
        .arg(nothingDone);
}

} // namespace qm::cli
