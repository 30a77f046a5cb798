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

namespace qm::DebugLog {

namespace {

constexpr qint64 kMostBytes = 1'000'000;

std::mutex logMutex;
QFile* logFile = nullptr; // guarded by logMutex
std::atomic<bool> echo{false};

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
    const QByteArray category = context.category && qstrcmp(context.category, "default") != 0
                                    ? QByteArray(context.category) + ": "
                                    : QByteArray();
    const QByteArray text = category + message.toLocal8Bit();
    {
        std::lock_guard lock(logMutex);
        if (logFile && logFile->isOpen()) {
            logFile->write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                           typeName(type) + ' ' + text + '\n');
            logFile->flush();
        }
    }
    if (echo || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
    }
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
            QFile::remove(filePath + QStringLiteral(".old"));
            QFile::rename(filePath, filePath + QStringLiteral(".old"));
        }
        delete logFile;
        logFile = new QFile(filePath);
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Append))
            logFile->close(); // messages are then dropped, not shown
    }
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        echo = true;
    qInstallMessageHandler(handle);
}

void setEcho(bool on)
{
    echo = on || !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
}

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/debug.log");
}

} // namespace qm::DebugLog
