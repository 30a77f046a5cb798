/*
 * Reads UDisks2's block devices and drives over D-Bus and sends it the actions that detach them.
 * state() fetches the whole object tree in one call and flattens it into two lists; the object
 * paths in those lists are what the action methods take. The actions share request(), which turns
 * the D-Bus answer into a UDisksReply. Calls block the calling thread, so a slow device holds up
 * whoever asked.
 */
#include "UDisks2Client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <limits>

namespace qm {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kLoop = QStringLiteral("org.freedesktop.UDisks2.Loop");

// libdbus reads the largest time-out as "wait for ever".
constexpr int kNoTimeout = std::numeric_limits<int>::max();

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

void registerTypes()
{
    // qdbus_cast can only unpack the nested maps of the reply into ObjectMap once these types are
    // registered. The static initialiser runs once per process, however many clients are built.
    static const bool registered = [] {
        qDBusRegisterMetaType<QByteArrayList>();
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ObjectMap>();
        return true;
    }();
    (void)registered;
}

// UDisks passes paths as byte arrays with a closing NUL.
QString bytesToPath(const QByteArray& bytes)
{
    QByteArray b = bytes;
    // QString would keep a trailing NUL as a character, and the path would then equal no ordinary
    // path text. An empty array gives an empty string.
    while (b.endsWith('\0'))
        b.chop(1);
    return QString::fromLocal8Bit(b);
}

} // namespace

DBusUDisks2Client::DBusUDisks2Client(QDBusConnection connection) : connection_(std::move(connection))
{
    registerTypes();
}

std::optional<UDisksState> DBusUDisks2Client::state()
{
    if (!connection_.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kRoot, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = connection_.call(call, QDBus::Block, 30000);
    // An error, a time-out after 30 seconds and a reply without arguments all give nullopt, so
    // callers can tell "could not ask" from a state with empty lists.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const ObjectMap objects = qdbus_cast<ObjectMap>(reply.arguments().first());

    UDisksState state;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const InterfaceMap& interfaces = it.value();
        if (interfaces.contains(kBlock)) {
            const QVariantMap block = interfaces.value(kBlock);
            UDisksBlock b;
            b.objectPath = it.key().path();
            b.device = bytesToPath(qdbus_cast<QByteArray>(block.value(QStringLiteral("Device"))));
            b.drive = qdbus_cast<QDBusObjectPath>(block.value(QStringLiteral("Drive"))).path();
            // A missing Drive property casts to an empty path. It becomes "/", which UDisks itself
            // reports for a block device without a drive, so there is one value to test for.
            if (b.drive.isEmpty())
                b.drive = QStringLiteral("/");
            b.isLoop = interfaces.contains(kLoop);
            if (interfaces.contains(kFilesystem)) {
                // Set apart from the mount points: a file system that is not mounted has this flag
                // and an empty list.
                b.hasFilesystem = true;
                const QVariant points = interfaces.value(kFilesystem).value(QStringLiteral("MountPoints"));
                for (const QByteArray& p : qdbus_cast<QByteArrayList>(points))
                    b.mountPoints.append(bytesToPath(p));
            }
            state.blocks.append(b);
        }
        if (interfaces.contains(kDrive)) {
            const QVariantMap drive = interfaces.value(kDrive);
            UDisksDrive d;
            d.objectPath = it.key().path();
            d.ejectable = drive.value(QStringLiteral("Ejectable")).toBool();
            d.canPowerOff = drive.value(QStringLiteral("CanPowerOff")).toBool();
            state.drives.append(d);
        }
    }
    return state;
}

UDisksReply DBusUDisks2Client::request(const QString& path, const QString& interface, const QString& method,
                                       const QVariantMap& options)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call << options;
    // Unmounting can take as long as cached writes need to reach a slow disk, so there is no time
    // limit here. Giving up early would report a failure while UDisks carries on.
    const QDBusMessage reply = connection_.call(call, QDBus::Block, kNoTimeout);
    UDisksReply result;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        result.ok = false;
        result.errorName = reply.errorName();
        result.message = reply.errorMessage();
    }
    return result;
}

UDisksReply DBusUDisks2Client::unmount(const QString& blockPath, bool force)
{
    // A block object without the Filesystem interface makes UDisks answer with an error, which
    // comes back as ok == false with its name and message.
    return request(blockPath, kFilesystem, QStringLiteral("Unmount"), {{QStringLiteral("force"), force}});
}

UDisksReply DBusUDisks2Client::eject(const QString& drivePath)
{
    return request(drivePath, kDrive, QStringLiteral("Eject"), {});
}

UDisksReply DBusUDisks2Client::powerOff(const QString& drivePath)
{
    return request(drivePath, kDrive, QStringLiteral("PowerOff"), {});
}

UDisksReply DBusUDisks2Client::deleteLoop(const QString& blockPath)
{
    // Only blocks that state() marked isLoop carry this interface.
    return request(blockPath, kLoop, QStringLiteral("Delete"), {});
}

} // namespace qm
