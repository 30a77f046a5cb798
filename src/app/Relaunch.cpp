/*
 * Hands this process's id to a successor through an environment variable, and lets that successor
 * poll until the id no longer belongs to a running process.
 */
#include "Relaunch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace qm::Relaunch {

bool startAfterThisProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(waitVariable), QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(env);
    return process.startDetached();
}

bool hasEnded(qint64 pid)
{
    // For kill, zero and negative ids mean process groups, not one process.
    if (pid <= 0)
        return true;
    // Signal 0 only tests for existence. A refusal with EPERM means the process is there, so only
    // ESRCH counts.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    // A process that ended but was not reaped yet is a zombie: it holds no
    // file or bus name any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself contain ")": in "12 (a) b) Z 1" the last one leads to Z.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

void waitForPreviousInstance(int timeoutMs)
{
    const QByteArray value = qgetenv(waitVariable);
    if (value.isEmpty())
        return;
    qunsetenv(waitVariable);
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    if (!ok)
        return;
    const QDeadlineTimer deadline(timeoutMs);
    // After the deadline the start simply goes on.
    while (!hasEnded(pid) && !deadline.hasExpired())
        QThread::msleep(50);
}

} // namespace qm::Relaunch
