/*
 * Claims one name on the session bus, or passes items to the process that already owns it. The
 * owner calls claim and stays registered until destruction; another process calls a static forward
 * function, which blocks on a D-Bus call. That call arrives in the owner as the Open or OpenBefore
 * slot, and both end in the received signal. Forwarding reports failure through the return value
 * and a text, never by throwing.
 */
#include "SessionInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

namespace qm {

SessionInstance::SessionInstance(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

// Gives the name up before the object, the reverse of claim, so the name never points at a missing
// object. An instance whose claim failed has nothing to undo.
SessionInstance::~SessionInstance()
{
    if (registered_) {
        bus_.unregisterService(QString::fromLatin1(serviceName));
        bus_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

bool SessionInstance::claim()
{
    if (!bus_.isConnected())
        return false;
    // The object first, so a caller that sees the name can always reach it.
    if (!bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    // A failed claim takes the object back, so it leaves nothing published.
    if (!bus_.registerService(QString::fromLatin1(serviceName))) {
        bus_.unregisterObject(QString::fromLatin1(objectPath));
        return false;
    }
    registered_ = true;
    return true;
}

std::optional<qint64> SessionInstance::ownerProcess(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const QString name = QString::fromLatin1(serviceName);
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    if (!owned.isValid() || !owned.value())
        return std::nullopt;
    // A second round trip: an owner that quits in between makes this reply invalid, which also
    // counts as no owner.
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    if (!pid.isValid())
        return std::nullopt;
    return qint64(pid.value());
}

bool SessionInstance::forward(const QDBusConnection& bus, const QStringList& items, QString& failure)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(serviceName), QStringLiteral("Open"));
    // The whole list travels as one string-array argument, as Open expects, so an empty list is
    // still a valid call.
    call << items;
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        failure = reply.errorMessage();
        return false;
    }
    return true;
}

bool SessionInstance::forwardWithin(const QDBusConnection& bus, const QStringList& items, int waitMs,
                                    QString& failure)
{
    // The owner's deadline ends before the wait does, so an answer given in
    // time has time to come back.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + waitMs * 4 / 5;
    // With waitMs 5000 the deadline is 4000 ms from now, leaving 1000 ms for the reply. It is
    // wall-clock time because two processes compare it.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(serviceName), QStringLiteral("OpenBefore"));
    call << items << deadline;
    const QDBusMessage reply = bus.call(call, QDBus::Block, waitMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        // Division drops the fraction: a wait of 2500 ms reads as 2 seconds.
        failure = name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                          || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
                      ? QStringLiteral("no answer within %1 seconds").arg(waitMs / 1000)
                      : reply.errorMessage();
        return false;
    }
    return true;
}

bool SessionInstance::isURL(const QString& item)
{
    static const QRegularExpression scheme(QStringLiteral("\\A[A-Za-z][A-Za-z0-9+.-]*:"));
    return !item.startsWith(u'/') && scheme.match(item).hasMatch();
}

QStringList SessionInstance::absoluteItems(const QStringList& items)
{
    QStringList out;
    // In /home/u, "a/../b.txt" becomes /home/u/b.txt, which no longer depends on this process's
    // current folder.
    for (const QString& item : items)
        out << (isURL(item) ? item : QDir::cleanPath(QDir::current().absoluteFilePath(item)));
    return out;
}

void SessionInstance::Open(const QStringList& items)
{
    emit received(items);
}

void SessionInstance::OpenBefore(const QStringList& items, qint64 deadlineMs)
{
    // Its sender has told the user that nothing was done.
    if (QDateTime::currentMSecsSinceEpoch() > deadlineMs)
        return;
    emit received(items);
}

} // namespace qm
