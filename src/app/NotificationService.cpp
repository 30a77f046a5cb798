#include "NotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace qm {

namespace {

QDBusMessage callOf(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(NotificationService::serviceName),
                                          QString::fromLatin1(NotificationService::objectPath),
                                          QString::fromLatin1(NotificationService::serviceName),
                                          QString::fromLatin1(method));
}

} // namespace

NotificationService::NotificationService(QObject* parent) : NotificationService(QDBusConnection::sessionBus(), parent)
{
}

NotificationService::NotificationService(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

QString NotificationService::escapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

void NotificationService::post(const QString& title, const QString& body)
{
    post(title, body, {});
}

void NotificationService::post(const QString& title, const QString& body, std::function<void()> undelivered)
{
    Post p{title, body, std::move(undelivered)};
    if (!bus_.isConnected()) {
        if (p.undelivered)
            p.undelivered();
        return;
    }
    if (capabilities_) {
        send(p);
        return;
    }
    // Whether the body may be sent as it stands depends on the server, so
    // the first posts wait for its capabilities.
    waiting_.append(std::move(p));
    askCapabilities();
}

void NotificationService::askCapabilities()
{
    if (asking_)
        return;
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(callOf("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        const QList<Post> posts = std::exchange(waiting_, {});
        // No server: these posts are dropped; a later post asks again, in
        // case one has started meanwhile.
        if (reply.isError()) {
            for (const Post& p : posts)
                if (p.undelivered)
                    p.undelivered();
            return;
        }
        capabilities_ = reply.value();
        for (const Post& p : posts)
            send(p);
    });
}

void NotificationService::send(const Post& post)
{
    const bool markup = capabilities_->contains(QStringLiteral("body-markup"));
    QDBusMessage call = callOf("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry));
    hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(soundName));
    call << QStringLiteral("Quillmarsh") << uint(0) << QString() << post.title
         << (markup ? escapeMarkup(post.body) : post.body) << QStringList() << hints << int(-1);
    // Unchecked, but a server that went away makes the next post ask again.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, undelivered = post.undelivered] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        if (watcher->error().type() == QDBusError::ServiceUnknown)
            capabilities_.reset();
        if (undelivered)
            undelivered();
    });
}

} // namespace qm
