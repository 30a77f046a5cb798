#pragma once
// What automatic scans need to know of the machine's power: whether it runs
// on mains, the charge of its internal battery, and whether the user asked
// the system to save power. UPower on the system bus answers first; when it
// does not answer within a short time, the kernel's power-supply folder is
// read instead. Whatever cannot be read counts as on mains with the charge
// unknown, so a machine without a battery is never held back. The power
// profile daemon (under either of its bus names) tells whether power saving
// is on; without one it is off.
//
// The readers take the bus and the folder as parameters so that tests can
// give them a private bus and a fixture tree.
#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct PowerState {
    bool onACPower = true;
    std::optional<int64_t> batteryPercent;

    bool operator==(const PowerState&) const = default;
};

class PowerSource {
public:
    virtual ~PowerSource() = default;
    virtual PowerState powerState() = 0;
    // The power-saver profile is active.
    virtual bool lowPowerMode() = 0;
};

namespace PowerReaders {

constexpr int defaultTimeoutMs = 500;

// Batteries of type "Battery" whose scope is not "Device" (a mouse or a
// headset reports its own); the last one read decides.
PowerState fromSysfs(const QString& root = QStringLiteral("/sys/class/power_supply"));
// Absent when UPower does not answer in time.
std::optional<PowerState> fromUPower(const QDBusConnection& bus, int timeoutMs = defaultTimeoutMs);
bool powerSaver(const QDBusConnection& bus, int timeoutMs = defaultTimeoutMs);

} // namespace PowerReaders

// The machine's own power: UPower, else the kernel's folder.
class SystemPowerSource final : public PowerSource {
public:
    SystemPowerSource();
    SystemPowerSource(QDBusConnection bus, QString sysfsRoot, int timeoutMs = PowerReaders::defaultTimeoutMs);
    PowerState powerState() override;
    bool lowPowerMode() override;

private:
    QDBusConnection bus_;
    QString sysfsRoot_;
    int timeoutMs_;
};

} // namespace qm
