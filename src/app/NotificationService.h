#pragma once
// The application's notifications, sent to the desktop's notification
// server (org.freedesktop.Notifications on the session bus). Each post is a
// new notification (replaces_id 0), shown until the user dismisses it
// (expiry -1), with the application's desktop entry and the message sound
// as hints. Nothing waits for the server and nothing checks its answer:
// without a server, owned or activatable, nothing is sent and nothing
// fails. Bodies are escaped when the server reads markup in them, since
// device and file names come from the media and can hold "<" or "&".
//
// Every notification carries the program's icon (the name its desktop
// entry uses) and a default action: clicking it runs what the poster asked
// for (open the device, the wanted list, the results), else nothing but
// what the server does by itself.
//
// Permission and presentation in the foreground are the server's business
// here, so requestAuthorization does nothing.
//
// Main thread only.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace qm {

class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* desktopEntry = "quillmarsh";
    static constexpr const char* soundName = "message-new-instant";
    static constexpr const char* iconName = "quillmarsh";
    static constexpr const char* defaultAction = "default";

    explicit NotificationService(QObject* parent = nullptr);
    NotificationService(const QDBusConnection& bus, QObject* parent = nullptr);

    // `open` runs when the user clicks the notification. When no server
    // takes it (none runs, or it fails the call), `undelivered` runs
    // instead, on the main thread.
    void post(const QString& title, const QString& body, std::function<void()> open = {},
              std::function<void()> undelivered = {});
    void requestAuthorization() {}

    // &, < and > as markup entities.
    static QString escapeMarkup(const QString& text);

public slots:
    // The server's signals (D-Bus delivers only to public slots).
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Post {
        QString title;
        QString body;
        std::function<void()> open;        // may be empty
        std::function<void()> undelivered; // may be empty
    };
    void askCapabilities();
    void send(Post post);

    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;    // main thread only; once the server answered
    bool asking_ = false;                        // main thread only
    QList<Post> waiting_;                        // posts made before the answer
    QHash<uint, std::function<void()>> opens_;   // shown notifications' default actions, by server id
};

} // namespace qm
