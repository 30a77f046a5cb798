#pragma once
// The schedule and rules views over an application core on a catalog
// folder of the test's own, with the real automatic-scan service on a power
// source that counts how often it is read (each pass of the service reads
// it), and helpers that write catalogued items for a device.
#include "AppCoreFixture.h"

#include "AutoScanLink.h"
#include "CatalogStore.h"
#include "ItemRecord.h"
#include "PowerSource.h"
#include "TestItems.h"

#include <QApplication>
#include <QDeadlineTimer>

namespace qm::test {

class CountingPower final : public PowerSource {
public:
    PowerState powerState() override
    {
        ++reads;
        return {};
    }
    bool lowPowerMode() override { return false; }
    int reads = 0;
};

class RulesFixture : public AppCoreFixture {
protected:
    void SetUp() override
    {
        AppState::Options o = options();
        o.neighbours.makeAutoScan = [this](AppState& a) {
            AutoScanService::Options so;
            so.power = power;
            so.zone = QTimeZone::utc();
            return std::make_unique<AutoScanLink>(a, so);
        };
        state = std::make_unique<AppState>(o);
    }
    void TearDown() override { QApplication::processEvents(); }

    AutoScanService& service() { return static_cast<AutoScanLink&>(app().autoScan()).service(); }

    // Writes the items of a device's volume, each with the signals it holds.
    void writeItems(const Device& device, const QList<std::pair<ItemRecord, int64_t>>& items)
    {
        QList<ItemRecord> records;
        for (auto [r, bits] : items) {
            r.deviceID = device.idText();
            r.volumeID = QStringLiteral("V");
            r.captured = CaptureSignal(bits);
            records.append(r);
        }
        app().store().writeBatch(records, {}, {}, 1, QDateTime::currentDateTimeUtc());
    }
    static ItemRecord image(const QString& path) { return itemRecord({}, {}, path, ItemKind::image, 1000); }

    // Runs the event loop until `done` holds or 10 s pass.
    static bool settle(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::shared_ptr<CountingPower> power = std::make_shared<CountingPower>();
};

} // namespace qm::test
