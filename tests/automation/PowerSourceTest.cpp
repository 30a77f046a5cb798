// The power readers: fixture trees of the kernel's power-supply folder, and
// stand-in UPower and power-profile services on a private bus.
#include "PowerSource.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <map>

namespace qm::test {
namespace {

using Supply = std::map<std::string, std::string>;

// Lays out one folder per supply with one file per attribute. The added newline imitates the
// kernel's attribute files, so the reader has to cope with it.
void makeTree(const TempDir& dir, const std::map<std::string, Supply>& supplies)
{
    for (const auto& [name, files] : supplies) {
        QDir().mkpath(dir.file(QString::fromStdString(name)));
        for (const auto& [file, content] : files)
            writeFile(dir.file(QString::fromStdString(name + "/" + file)), QByteArray::fromStdString(content + "\n"));
    }
}

// Each expected state is whether the machine counts as running on mains, then the battery
// percentage if there is one. With two batteries, the last one decides both: BAT0 is discharging
// at 90, but BAT1 is charging at 40, so the result is mains and 40. Without a capacity file, the
// level is computed and truncated: 2999 of 10000 gives 29. A battery without a status counts as
// mains.
TEST(SysfsPower, readsTheInternalBatteries)
{
    struct Case {
        const char* name;
        std::map<std::string, Supply> tree;
        PowerState expected;
    } cases[] = {
        {"nothing", {}, {true, std::nullopt}},
        {"mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {true, std::nullopt}},
        {"discharging at 29", {{"BAT0", {{"type", "Battery"}, {"capacity", "29"}, {"status", "Discharging"}}}},
         {false, 29}},
        {"not charging counts as mains", {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Not charging"}}}},
         {true, 80}},
        {"the last battery wins",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "40"}, {"status", "Charging"}}}},
         {true, 40}},
        {"a device's own battery is ignored",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}}}},
         {true, std::nullopt}},
        {"energy only, truncated",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "2999"}, {"energy_full", "10000"}, {"status", "Discharging"}}}},
         {false, 29}},
        {"charge only", {{"BAT0", {{"type", "Battery"}, {"charge_now", "500"}, {"charge_full", "1000"}}}}, {true, 50}},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so supplies of an earlier case are not found by the next.
        TempDir dir;
        makeTree(dir, c.tree);
        EXPECT_EQ(PowerReaders::fromSysfs(dir.path()), c.expected) << c.name;
    }
    // A missing folder is no error and gives the default state.
    EXPECT_EQ(PowerReaders::fromSysfs(QStringLiteral("/nonexistent/power_supply")), PowerState{});
}

// Answers property reads for UPower, its devices and a power-profile daemon.
class FakePowerServices : public QDBusVirtualObject {
public:
    // The tests set this and the two fields below directly, between calls of the reader, and the
    // next property read answers with the new values.
    bool onBattery = false;
    // UPower numbers its device types: 1 is line power and 2 a battery. powerSupply tells whether
    // the device powers the machine, as opposed to the battery of a mouse or keyboard.
    struct Device {
        uint type;
        bool powerSupply;
        double percentage;
    };
    QList<Device> devices;
    QString profile;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString path = message.path();
        // The index in the list becomes part of the object path, d0, d1 and so on, and is read
        // back from there when a property of the device is asked for.
        if (message.member() == QLatin1String("EnumerateDevices")) {
            QList<QDBusObjectPath> paths;
            for (int i = 0; i < devices.size(); ++i)
                paths.append(QDBusObjectPath(QStringLiteral("/org/freedesktop/UPower/devices/d%1").arg(i)));
            connection.send(message.createReply(QVariant::fromValue(paths)));
            return true;
        }
        // Other calls are left unhandled, and Qt answers them with an error.
        if (message.member() != QLatin1String("Get"))
            return false;
        // A property read carries the interface first and the property name second. The interface
        // is not checked, so one object can answer for each service.
        const QString name = message.arguments().value(1).toString();
        QVariant value;
        if (name == QLatin1String("OnBattery"))
            value = onBattery;
        else if (name == QLatin1String("ActiveProfile"))
            value = profile;
        else if (path.contains(QLatin1String("/devices/d"))) {
            // Takes the text after the last 'd' of the path: "/org/freedesktop/UPower/devices/d2"
            // gives 2.
            const Device& d = devices.at(path.section('d', -1).toInt());
            value = name == QLatin1String("Type") ? QVariant(d.type)
                    : name == QLatin1String("PowerSupply") ? QVariant(d.powerSupply)
                                                           : QVariant(d.percentage);
        }
        // The reply to a property read is declared as a variant, so the value has to be wrapped;
        // sent bare, it would have the wrong type signature.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
};

// Runs a message bus of its own, so the tests neither need nor touch the bus of the desktop
// session.
class PrivateDaemon {
public:
    PrivateDaemon()
    {
        // Without forking, the daemon stays a direct child that kill() can reach. Its address is
        // printed to standard output, which is where it is read from below.
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            return;
        // Waits at most 50 times 100 ms, about 5 seconds, for the address line. If none arrives,
        // the address stays empty and isUp() is false.
        for (int i = 0; i < 50 && !daemon_.canReadLine(); ++i)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateDaemon()
    {
        // The named connections are closed before the daemon they talk to is killed.
        for (const QString& n : names_)
            QDBusConnection::disconnectFromBus(n);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name)
    {
        // Qt keeps connections under their names, so each needs its own name, and the destructor
        // needs the list to close them.
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    bool isUp() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The services answer from a thread of their own while the reader blocks.
class PowerBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        thread.start();
        // The reader blocks the test's thread while it waits for a reply. If the fake lived there
        // too, its answer could not be produced until that wait was over.
        fake.moveToThread(&thread);
        service = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("qm-fake-power")));
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("qm-power-client")));
    }
    void TearDown() override
    {
        // The object is unregistered in its own thread, and the blocking call needs that thread's
        // event loop, so this has to happen before quit(). After wait() the thread has ended and
        // may be destroyed.
        QMetaObject::invokeMethod(
            &fake, [this] { service->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void serve(const QStringList& names)
    {
        bool ok = true;
        // Registers from the fake's thread and waits until that is done. The wait also keeps the
        // captured references to names and ok valid, and makes sure the services exist when the
        // reader asks.
        QMetaObject::invokeMethod(
            &fake,
            [&] {
                // The registration stands before && so that each name is still tried after one has
                // failed.
                for (const QString& n : names)
                    ok = service->registerService(n) && ok;
                // With SubPath a single object at the root also answers for all paths below it,
                // such as those of the devices.
                ok = service->registerVirtualObject(QStringLiteral("/"), &fake, QDBusConnection::SubPath) && ok;
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(ok);
    }

    // Declared first and so destroyed last: the connections and the thread are gone before the
    // daemon is stopped.
    PrivateDaemon bus;
    QThread thread;
    FakePowerServices fake;
    std::unique_ptr<QDBusConnection> service;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(PowerBus, upowerGivesMainsAndTheLastInternalBattery)
{
    fake.onBattery = true;
    // Only the first and last entries are batteries that power the machine; the others are a
    // peripheral's battery and a line-power device. The last one wins, and 41.6 is truncated to
    // 41, not rounded to 42.
    fake.devices = {{2, true, 77.9}, {2, false, 10.0}, {1, true, 3.0}, {2, true, 41.6}};
    serve({QStringLiteral("org.freedesktop.UPower")});
    EXPECT_EQ(PowerReaders::fromUPower(*client), (PowerState{false, 41}));
    fake.onBattery = false;
    fake.devices = {};
    EXPECT_EQ(PowerReaders::fromUPower(*client), (PowerState{true, std::nullopt}));
}

TEST_F(PowerBus, absentServicesFallBack)
{
    // No service was registered in this test. The empty result means that UPower gave no answer,
    // which differs from a state without a battery.
    EXPECT_EQ(PowerReaders::fromUPower(*client), std::nullopt);
    EXPECT_FALSE(PowerReaders::powerSaver(*client));
    TempDir dir;
    makeTree(dir, {{"BAT0", {{"type", "Battery"}, {"capacity", "12"}, {"status", "Discharging"}}}});
    // With no UPower on the bus, the source has to turn to the folder it was given, where the
    // battery is discharging at 12.
    SystemPowerSource source(*client, dir.path());
    EXPECT_EQ(source.powerState(), (PowerState{false, 12}));
    EXPECT_FALSE(source.lowPowerMode());
}

TEST_F(PowerBus, powerSaverProfileUnderEitherName)
{
    for (const char* name : {"net.hadess.PowerProfiles", "org.freedesktop.UPower.PowerProfiles"}) {
        SCOPED_TRACE(name);
        fake.profile = QStringLiteral("power-saver");
        serve({QString::fromLatin1(name)});
        EXPECT_TRUE(PowerReaders::powerSaver(*client));
        fake.profile = QStringLiteral("balanced");
        EXPECT_FALSE(PowerReaders::powerSaver(*client));
        // Takes the name and the object off the bus before the next round. Otherwise the first
        // name would still be answering, and the second round would not show that the second name
        // is looked up at all.
        QMetaObject::invokeMethod(
            &fake,
            [&] {
                service->unregisterService(QString::fromLatin1(name));
                service->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            },
            Qt::BlockingQueuedConnection);
    }
}

} // namespace
} // namespace qm::test
