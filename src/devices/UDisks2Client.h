#pragma once
// The part of the UDisks2 service the ejector uses: which block devices and
// drives exist and where their file systems are mounted, and the unmount,
// eject, power-off and loop-delete requests. Behind an interface so the
// decision rules can be tested against a fake service.
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

struct UDisksBlock {
    QString objectPath;      // "/org/freedesktop/UDisks2/block_devices/sdb1"
    QString device;          // "/dev/sdb1"
    QString drive;           // object path of its drive; "/" when it has none (loop, dm)
    bool hasFilesystem = false;
    QStringList mountPoints;
    bool isLoop = false;
    bool operator==(const UDisksBlock&) const = default;
};

struct UDisksDrive {
    QString objectPath;
    bool ejectable = false;
    bool canPowerOff = false;
    bool operator==(const UDisksDrive&) const = default;
};

struct UDisksState {
    QList<UDisksBlock> blocks;
    QList<UDisksDrive> drives;
};

// The answer to one request: success, or the D-Bus error's name and message.
struct UDisksReply {
    bool ok = true;
    QString errorName;
    QString message;
};

class UDisks2Client {
public:
    virtual ~UDisks2Client() = default;
    // Nothing when the service cannot be reached (no system bus, no UDisks2).
    virtual std::optional<UDisksState> state() = 0;
    virtual UDisksReply unmount(const QString& blockPath, bool force) = 0;
    virtual UDisksReply eject(const QString& drivePath) = 0;
    virtual UDisksReply powerOff(const QString& drivePath) = 0;
    virtual UDisksReply deleteLoop(const QString& blockPath) = 0;
};

// Speaks to org.freedesktop.UDisks2 on a bus (the system bus by default).
// Requests wait as long as the service takes: an unmount may wait for the
// user to authorise it. Usable from any thread.
class DBusUDisks2Client : public UDisks2Client {
public:
    explicit DBusUDisks2Client(QDBusConnection connection = QDBusConnection::systemBus());

    std::optional<UDisksState> state() override;
    UDisksReply unmount(const QString& blockPath, bool force) override;
    UDisksReply eject(const QString& drivePath) override;
    UDisksReply powerOff(const QString& drivePath) override;
    UDisksReply deleteLoop(const QString& blockPath) override;

private:
    UDisksReply request(const QString& path, const QString& interface, const QString& method, const QVariantMap& options);

    QDBusConnection connection_;
};

} // namespace qm
