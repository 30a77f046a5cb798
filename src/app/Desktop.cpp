#include "Desktop.h"

#include "ProcessRunner.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace qm {

SystemDesktop::SystemDesktop(bool headless, std::optional<QDBusConnection> bus)
    : headless_(headless), bus_(bus ? *bus : QDBusConnection::sessionBus())
{
}

bool SystemDesktop::open(const QUrl& url)
{
    if (headless_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

void SystemDesktop::reveal(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& p : paths)
        uris << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Never on the main thread's time: the answer only decides whether the
    // folder is opened instead.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.front()).absolutePath());
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 3000), &calls_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            open(folder);
    });
}

void SystemDesktop::copyText(const QString& text)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}

std::optional<QStringList> SystemDesktop::choose(const FileChooser&)
{
    return std::nullopt;
}

bool SystemDesktop::isApplicationActive() const
{
    if (headless_)
        return false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && app->applicationState() == Qt::ApplicationActive;
}

std::optional<QByteArray> SystemDesktop::runTool(const QString& name, const QStringList& arguments,
                                                double timeoutSeconds)
{
    const std::optional<QString> path = ProcessRunner::which({name});
    if (!path)
        return std::nullopt;
    const std::optional<ProcessRunner::Output> out = ProcessRunner::runProcess(*path, arguments, std::nullopt,
                                                                               timeoutSeconds);
    if (!out || out->status != 0)
        return std::nullopt;
    return out->stdout;
}

QStringList SystemDesktop::applicationFolders() const
{
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool SystemDesktop::launch(const QString& program, const QStringList& arguments)
{
    if (headless_)
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace qm
