/*
 * Lets client code talk to UDisks2 over D-Bus without real drives. A test passes a Config to the
 * fake, the client's requests arrive in handleMessage on the service thread, and the test reads
 * them back through calls(). Object listings are built from the Config for each request; the other
 * methods are logged and then answered with an empty reply or the configured error. A lock guards
 * the Config and the log, since both threads use them.
 */
#pragma once
// A private message bus started for one test, and a stand-in UDisks2 service
// on it that serves a fixed set of drives and block devices, records every
// request and answers them as told.
#include "PrivateBus.h"
#include "UDisks2Client.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace qm::test {

class FakeUDisks2 : public QDBusVirtualObject {
public:
    static constexpr const char* root = "/org/freedesktop/UDisks2";

    struct Error {
        QString name;
        QString message;
    };

    // What the service reports and how it answers.
    struct Config {
        QList<UDisksBlock> blocks;
        QList<UDisksDrive> drives;
        // The key is the full object path, unlike the log, which shows just the last part of it.
        QHash<QString, Error> unmountErrors; // block object path -> error
        std::optional<Error> driveError;     // for Eject and PowerOff
    };

    void setConfig(Config config)
    {
        std::lock_guard guard(lock_);
        config_ = std::move(config);
        // A new configuration also starts a new log, so calls() covers just the requests made
        // since.
        calls_.clear();
    }
    QStringList calls()
    {
        std::lock_guard guard(lock_);
        return calls_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        // For /org/freedesktop/UDisks2/block_devices/sdb1 this gives sdb1, which keeps the log
        // entries short.
        const QString object = message.path().section('/', -1);
        Config config;
        {
            std::lock_guard guard(lock_);
            // Works on a copy, so the lock is free again while the answer is built and sent.
            config = config_;
        }
        // Answered before the logging below, so listings do not appear in calls() and tests need
        // not allow for them.
        if (member == QLatin1String("GetManagedObjects")) {
            connection.send(message.createReply(QVariant::fromValue(objects(config))));
            return true;
        }
        // A request without arguments yields an empty map here, and the log entry then has no
        // force part.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
        {
            std::lock_guard guard(lock_);
            QString call = member + ' ' + object;
            if (options.contains("force"))
                call += QStringLiteral(" force=%1").arg(options.value("force").toBool());
            // Logged before the outcome is decided, so refused requests are recorded too.
            calls_.append(call);
        }
        std::optional<Error> error;
        if (member == QLatin1String("Unmount") && config.unmountErrors.contains(message.path()))
            error = config.unmountErrors.value(message.path());
        if ((member == QLatin1String("Eject") || member == QLatin1String("PowerOff")) && config.driveError)
            error = config.driveError;
        connection.send(error ? message.createErrorReply(error->name, error->message) : message.createReply());
        // True tells Qt that the message has been dealt with; after false it would send an error
        // reply of its own.
        return true;
    }

    using InterfaceMap = QMap<QString, QVariantMap>;
    using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

private:
    // UDisks2 passes paths as byte arrays that end in a zero byte, not as D-Bus strings.
    static QByteArray nulTerminated(const QString& path) { return path.toUtf8() + '\0'; }

    static ObjectMap objects(const Config& config)
    {
        ObjectMap all;
        for (const UDisksBlock& b : config.blocks) {
            InterfaceMap interfaces;
            interfaces.insert("org.freedesktop.UDisks2.Block",
                              {{"Device", nulTerminated(b.device)}, {"Drive", QVariant::fromValue(QDBusObjectPath(b.drive))}});
            // The interface is left out altogether for a block device without a file system. A
            // file system that is not mounted still has it, with an empty list of mount points.
            if (b.hasFilesystem) {
                QByteArrayList points;
                for (const QString& p : b.mountPoints)
                    points.append(nulTerminated(p));
                interfaces.insert("org.freedesktop.UDisks2.Filesystem", {{"MountPoints", QVariant::fromValue(points)}});
            }
            if (b.isLoop)
                interfaces.insert("org.freedesktop.UDisks2.Loop", {{"Autoclear", true}});
            all.insert(QDBusObjectPath(b.objectPath), interfaces);
        }
        for (const UDisksDrive& d : config.drives) {
            all.insert(QDBusObjectPath(d.objectPath),
                       {{"org.freedesktop.UDisks2.Drive", {{"Ejectable", d.ejectable}, {"CanPowerOff", d.canPowerOff}}}});
        }
        return all;
    }

    std::mutex lock_;
    Config config_;     // guarded by lock_
    QStringList calls_; // guarded by lock_
};

// Serves a FakeUDisks2 on a private bus from a thread of its own, so that a
// test can make blocking requests from the main thread.
class FakeUDisks2Service {
public:
    explicit FakeUDisks2Service(PrivateBus& bus)
    {
        // QtDBus can send these nested types inside a QVariant only after they are registered, so
        // this comes before the service can receive a request.
        qDBusRegisterMetaType<QByteArrayList>();
        qDBusRegisterMetaType<FakeUDisks2::InterfaceMap>();
        qDBusRegisterMetaType<FakeUDisks2::ObjectMap>();
        // The thread must be running before the blocking call below, which waits for the event
        // loop of that thread and would otherwise hang. For the same reason this object must not
        // be created on the service thread.
        thread_.start();
        fake.moveToThread(&thread_);
        connection_ = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("qm-fake-udisks")));
        // Registered from the service's own thread, where the object lives.
        QMetaObject::invokeMethod(
            &fake,
            [this] {
                // Stops at the first step that fails. The flag is written on the service thread,
                // but the constructor waits for it, so registered() can be read right afterwards.
                registered_ = connection_->isConnected() && connection_->registerService("org.freedesktop.UDisks2")
                              && connection_->registerVirtualObject(FakeUDisks2::root, &fake, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeUDisks2Service()
    {
        // Unregistering needs the event loop, so it comes before quit(). Once wait() returns, no
        // request can still be using the fake while the members are destroyed.
        QMetaObject::invokeMethod(
            &fake, [this] { connection_->unregisterObject(FakeUDisks2::root, QDBusConnection::UnregisterTree); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool registered() const { return registered_; }

    FakeUDisks2 fake;

private:
    QThread thread_;
    std::unique_ptr<QDBusConnection> connection_;
    bool registered_ = false;
};

} // namespace qm::test
