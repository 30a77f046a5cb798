#include "Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace qm {

SystemDesktop::SystemDesktop(bool headless) : headless_(headless) {}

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
    // A short wait: the answer decides whether the folder is opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    open(QUrl::fromLocalFile(QFileInfo(paths.front()).absolutePath()));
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
