/*
 * Posts desktop notifications over the session bus and runs a callback when one is clicked. Until
 * the server's capabilities are known, posts wait in waiting_ behind a single GetCapabilities
 * call, whose reply sends or drops them. The reply to Notify brings the id under which a click
 * callback is kept in opens_, and the server's two signals use that id to run or forget it. A post
 * that cannot be delivered ends in its `undelivered` callback, if it has one.
 */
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

NotificationService::NotificationService(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus)
{
    const QString service = QString::fromLatin1(serviceName), path = QString::fromLatin1(objectPath);
    // These signals can also concern other programs' notifications, so both slots must cope with
    // ids that are not in opens_.
    bus_.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

void NotificationService::actionInvoked(uint id, const QString& action)
{
    if (action != QLatin1String(defaultAction))
        return;
    // Taking removes the entry, so a callback runs at most once; an unknown id gives an empty
    // function.
    const auto open = opens_.take(id);
    if (open)
        open();
}

void NotificationService::notificationClosed(uint id, uint)
{
    opens_.remove(id);
}

// One pass over the input, so the ampersand that begins a replacement is not escaped again.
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

void NotificationService::post(const QString& title, const QString& body, std::function<void()> open,
                               std::function<void()> undelivered)
{
    Post p{title, body, std::move(open), std::move(undelivered)};
    // Without a bus `undelivered` runs before post returns, whereas later failures report from the
    // event loop.
    if (!bus_.isConnected()) {
        if (p.undelivered)
            p.undelivered();
        return;
    }
    if (capabilities_) {
        send(std::move(p));
        return;
    }
    // Whether the body may be sent as it stands depends on the server, so
    // the first posts wait for its capabilities.
    waiting_.append(std::move(p));
    askCapabilities();
}

void NotificationService::askCapabilities()
{
    // One question at a time: posts arriving meanwhile only join waiting_ and share its reply.
    if (asking_)
        return;
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(callOf("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        // The list is emptied and asking_ cleared before any callback runs, so a post made from
        // within `undelivered` queues afresh and asks again.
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

// Needs capabilities_ to be set, as it is dereferenced unchecked.
void NotificationService::send(Post post)
{
    // Escaping is only for servers that parse markup; others would show the replacements
    // literally.
    const bool markup = capabilities_->contains(QStringLiteral("body-markup"));
    QDBusMessage call = callOf("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry));
    hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(soundName));
    // The default action is what a click on the notification does; servers
    // that list actions show its label.
    const QStringList actions = post.open ? QStringList{QString::fromLatin1(defaultAction), QStringLiteral("Open")}
                                          : QStringList();
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
    // server. The title goes unescaped because the summary is plain text.
    call << QStringLiteral("Quillmarsh") << uint(0) << QString::fromLatin1(iconName) << post.title
         << (markup ? escapeMarkup(post.body) : post.body) << actions << hints << int(-1);
    // Unchecked, but a server that went away makes the next post ask again.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, open = std::move(post.open), undelivered = std::move(post.undelivered)] {
        watcher->deleteLater();
        if (watcher->isError()) {
            if (watcher->error().type() == QDBusError::ServiceUnknown)
                capabilities_.reset();
            if (undelivered)
                undelivered();
            return;
        }
        const QDBusPendingReply<uint> reply = *watcher;
        // The server assigns the id, so the callback can only be filed now; a post without one
        // leaves no entry.
        if (open && reply.isValid())
            opens_.insert(reply.value(), open);
    });
}

} // namespace qm
