/*
 * Receives Qt's messages, appends them to a log file and, when echo is on or the message is fatal,
 * also prints them to the terminal. While echo is off, stderr itself points at the log, so text
 * that libraries print directly lands there too. One mutex guards the file and the saved terminal
 * stream; install sets up both, and setEcho switches the routing afterwards.
 */
#include "DebugLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace qm::DebugLog {

namespace {

constexpr qint64 kMostBytes = 1'000'000;

std::mutex logMutex;
QFile* logFile = nullptr; // guarded by logMutex
std::atomic<bool> echo{false};
// The stderr the process started with, once stderr points at the log.
int savedStderr = -1;              // guarded by logMutex
std::FILE* terminalFile = nullptr; // guarded by logMutex

bool echoWanted(bool asked)
{
    // A non-empty QT_LOGGING_RULES keeps echo on even when the caller asks for it to be off.
    return asked || !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
}

// Points stderr at the log (or back at the terminal); called with logMutex held.
void routeStderr(bool toLog, const QString& filePath)
{
    // Pushes out buffered text first, so it goes to the target it was written for.
    std::fflush(stderr);
    if (toLog) {
        const int fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                              0644);
        if (fd < 0)
            return;
        // The terminal is saved only once. On a later call descriptor 2 may already be the log,
        // and saving it again would lose the way back.
        if (savedStderr < 0) {
            // The copy gets a number of 3 or more, clear of the standard streams, and is closed on
            // exec.
            savedStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
            if (savedStderr >= 0) {
                terminalFile = ::fdopen(savedStderr, "w");
                if (terminalFile)
                    std::setvbuf(terminalFile, nullptr, _IONBF, 0);
            }
        }
        // Redirects only if the terminal could be saved. Descriptor 2 then keeps the log open
        // after fd is closed.
        if (savedStderr >= 0)
            ::dup2(fd, 2);
        ::close(fd);
    } else if (savedStderr >= 0) {
        ::dup2(savedStderr, 2);
    }
}

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt's unnamed category is called "default"; leaving it out keeps ordinary lines short.
    const QByteArray category = context.category && qstrcmp(context.category, "default") != 0
                                    ? QByteArray(context.category) + ": "
                                    : QByteArray();
    const QByteArray text = category + message.toLocal8Bit();
    {
        // The lock ends with this block because terminal() below takes the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard lock(logMutex);
        if (logFile && logFile->isOpen()) {
            logFile->write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                           typeName(type) + ' ' + text + '\n');
            // Flushed per message, so the last lines are in the file even if the process aborts.
            logFile->flush();
        }
    }
    if (echo || type == QtFatalMsg) {
        std::FILE* out = terminal();
        std::fprintf(out, "%s\n", text.constData());
        std::fflush(out);
    }
    // Comes last, so the fatal text has been written and flushed before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void install(const QString& filePath)
{
    {
        std::lock_guard lock(logMutex);
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        if (QFileInfo(filePath).size() > kMostBytes) {
            // QFile::rename does not overwrite, so the previous ".old" must go first. One older
            // log is kept at most.
            QFile::remove(filePath + QStringLiteral(".old"));
            QFile::rename(filePath, filePath + QStringLiteral(".old"));
        }
        delete logFile;
        logFile = new QFile(filePath);
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Append))
            logFile->close(); // messages are then dropped, not shown
        // Resets echo to what the environment asks for, so a setEcho(true) made before install has
        // no lasting effect.
        echo = echoWanted(false);
        routeStderr(!echo, filePath);
    }
    qInstallMessageHandler(handle);
}

void setEcho(bool on)
{
    std::lock_guard lock(logMutex);
    echo = echoWanted(on);
    // Before install there is no log to point at, so only the flag changes.
    if (logFile)
        routeStderr(!echo, logFile->fileName());
}

std::FILE* terminal()
{
    std::lock_guard lock(logMutex);
    return terminalFile ? terminalFile : stderr;
}

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/debug.log");
}

} // namespace qm::DebugLog
