#include "Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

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

} // namespace qm
