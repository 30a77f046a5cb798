/*
 * Reads the machine's power state, from UPower over D-Bus or from the kernel's power-supply
 * folder, and the power-saving profile. Both state readers begin with on mains and charge unknown
 * and overwrite what they can read. SystemPowerSource keeps only the bus, the folder and the
 * timeout, so each question is a fresh blocking query, and it turns to the folder only if UPower
 * does not say whether the machine runs on battery.
 */
#include "PowerSource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <cmath>

namespace qm {

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString upowerDevice = QStringLiteral("org.freedesktop.UPower.Device");
constexpr uint upowerTypeBattery = 2;

std::optional<QString> readLine(const QDir& dir, const char* name)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<int64_t> readNumber(const QDir& dir, const char* name)
{
    const auto text = readLine(dir, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text must be a number: 85 gives 85, while an empty or partly numeric file gives
    // none.
    const qlonglong n = text->toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

std::optional<int64_t> ratioPercent(const QDir& dir, const char* now, const char* full)
{
    const auto a = readNumber(dir, now);
    const auto b = readNumber(dir, full);
    if (!a || !b || *b <= 0)
        return std::nullopt;
    // Multiplying first keeps the fraction from being lost: 37 of 50 is 3700 / 50 = 74, where 37 /
    // 50 would already be 0.
    return *a * 100 / *b;
}

// Asks for one property through the standard Properties interface; an error, a timeout and an
// empty reply all give no value. The timeout holds for each call, so a caller that reads several
// properties can wait several times as long.
std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& name, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

} // namespace

namespace PowerReaders {

PowerState fromSysfs(const QString& root)
{
    PowerState state;
    const QDir folder(root);
    // By name, so that "the last battery" is the same one on every read.
    for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QDir supply(folder.filePath(entry));
        if (readLine(supply, "type") != QStringLiteral("Battery"))
            continue;
        // A missing scope does not equal Device, so such a battery counts as the machine's own.
        if (readLine(supply, "scope") == QStringLiteral("Device"))
            continue;
        std::optional<int64_t> percent = readNumber(supply, "capacity");
        if (!percent)
            percent = ratioPercent(supply, "energy_now", "energy_full");
        if (!percent)
            percent = ratioPercent(supply, "charge_now", "charge_full");
        // A battery without a readable charge leaves the charge of an
        // earlier one.
        if (percent)
            state.batteryPercent = percent;
        // Anything but Discharging counts as mains, an unreadable status included. This is set
        // even when the charge was unreadable, so the two values can come from different
        // batteries.
        state.onACPower = readLine(supply, "status") != QStringLiteral("Discharging");
    }
    return state;
}

std::optional<PowerState> fromUPower(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    const auto onBattery = property(bus, upowerService, upowerPath, upowerInterface, QStringLiteral("OnBattery"),
                                    timeoutMs);
    // This property alone decides whether UPower has answered; without it the caller gets nothing
    // and can read the folder instead.
    if (!onBattery || onBattery->typeId() != QMetaType::Bool)
        return std::nullopt;
    PowerState state;
    state.onACPower = !onBattery->toBool();

    QDBusMessage call =
        QDBusMessage::createMethodCall(upowerService, upowerPath, upowerInterface, QStringLiteral("EnumerateDevices"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The mains state is already known, so a failed listing keeps it and leaves only the charge
    // unknown.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return state;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    for (const QDBusObjectPath& p : paths) {
        const auto type = property(bus, upowerService, p.path(), upowerDevice, QStringLiteral("Type"), timeoutMs);
        if (!type || type->toUInt() != upowerTypeBattery)
            continue;
        const auto supply = property(bus, upowerService, p.path(), upowerDevice, QStringLiteral("PowerSupply"),
                                     timeoutMs);
        // Leaves out batteries that do not power the machine, such as a mouse's.
        if (!supply || !supply->toBool())
            continue;
        const auto percentage = property(bus, upowerService, p.path(), upowerDevice, QStringLiteral("Percentage"),
                                         timeoutMs);
        bool ok = false;
        const double value = percentage ? percentage->toDouble(&ok) : 0.0;
        // The fraction is dropped, not rounded: 19.9 becomes 19. A failed read keeps the charge of
        // an earlier battery.
        if (ok && std::isfinite(value))
            state.batteryPercent = int64_t(std::trunc(value));
    }
    return state;
}

bool powerSaver(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    static const struct {
        const char* service;
        const char* path;
    } daemons[] = {
        {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
        {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    };
    for (const auto& d : daemons) {
        const QString name = QString::fromLatin1(d.service);
        const auto profile =
            property(bus, name, QString::fromLatin1(d.path), name, QStringLiteral("ActiveProfile"), timeoutMs);
        // The first daemon to answer decides, even when its profile is another one; the second
        // name is tried only if the first gives nothing.
        if (profile)
            return profile->toString() == QStringLiteral("power-saver");
    }
    return false;
}

} // namespace PowerReaders

SystemPowerSource::SystemPowerSource()
    : SystemPowerSource(QDBusConnection::systemBus(), QStringLiteral("/sys/class/power_supply"))
{
}

SystemPowerSource::SystemPowerSource(QDBusConnection bus, QString sysfsRoot, int timeoutMs)
    : bus_(std::move(bus)), sysfsRoot_(std::move(sysfsRoot)), timeoutMs_(timeoutMs)
{
}

PowerState SystemPowerSource::powerState()
{
    if (const auto state = PowerReaders::fromUPower(bus_, timeoutMs_))
        return *state;
    return PowerReaders::fromSysfs(sysfsRoot_);
}

bool SystemPowerSource::lowPowerMode()
{
    return PowerReaders::powerSaver(bus_, timeoutMs_);
}

} // namespace qm
