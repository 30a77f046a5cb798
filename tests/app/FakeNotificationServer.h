/*
 * Takes the place of the desktop's notification service on the bus it is given. The capabilities
 * passed at construction decide what the application believes the server can do, `calls` keeps
 * what it then sent, and `click` refers back to those entries by index. `registered` should be
 * checked first, since without the name no call arrives.
 */
#pragma once
// A notification server on a private bus: answers GetCapabilities with the
// capabilities it is given and records every Notify call; `click` sends
// what a server sends when the user clicks a notification.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantMap>

namespace qm::test {

class FakeNotificationServer final : public QDBusVirtualObject {
public:
    struct Call {
        QString app;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expiry = 0;
    };

    FakeNotificationServer(QDBusConnection bus, QStringList capabilities)
        : bus_(std::move(bus)), capabilities_(std::move(capabilities))
    {
        // The name is requested only if the object could be registered.
        registered = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
                     && bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override
    {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities_)));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QList<QVariant> a = message.arguments();
            // A call with another number of arguments is not recorded but is still answered, so
            // the sender does not hang.
            if (a.size() == 8)
                calls.append({a[0].toString(), a[1].toUInt(), a[2].toString(), a[3].toString(), a[4].toString(),
                              a[5].toStringList(), qdbus_cast<QVariantMap>(a[6]), a[7].toInt()});
            // The id is the number of calls so far: the first notification gets 1, the second 2.
            // This holds as long as a test does not clear `calls`.
            connection.send(message.createReply(QVariant(uint(calls.size()))));
            return true;
        }
        return false;
    }

    // The notification of `calls[index]` was clicked (its ids count from 1).
    void click(int index, const QString& action = QStringLiteral("default"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // Turns the index back into the id that was handed out, so `click(0)` reports id 1.
        signal << uint(index + 1) << action;
        bus_.send(signal);
    }

    bool registered = false;
    QList<Call> calls;

private:
    QDBusConnection bus_;
    QStringList capabilities_;
};

} // namespace qm::test
