#pragma once
// The device information sheet over an application core on a catalog
// folder of the test's own (time, desktop and drives faked), with devices
// made in the registry and items written through the real writer.
#include "AppCoreFixture.h"

#include "CatalogStore.h"
#include "DeviceInfoSheet.h"
#include "ScanRecord.h"
#include "TestItems.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace qm::test {

// Spins the event loop until `done` holds or the deadline passes.
inline bool settleUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class DeviceInfoFixture : public AppCoreFixture {
protected:
    void TearDown() override
    {
        sheet.reset();
        QApplication::processEvents();
    }

    Device* makeDevice(const QString& label, DeviceKind kind = DeviceKind::externalHDD)
    {
        auto* d = new Device(label, kind);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        return d;
    }
    // A volume of the device, mounted at a folder of the test when `mounted`.
    VolumeRecord* addVolume(Device* d, const QString& name, bool mountedNow)
    {
        auto* v = new VolumeRecord(name);
        app().container().insert(v);
        v->setDevice(d);
        EXPECT_TRUE(app().container().save());
        if (mountedNow)
            app().mutateVolumeMounts([&](QMap<QUuid, QString>& m) { m.insert(v->id(), dir.file(name)); });
        return v;
    }
    ScanRecord* addScan(Device* d, const QDateTime& start, const QString& status, int64_t errors = 0)
    {
        auto* s = new ScanRecord(1, QStringLiteral("/"));
        app().container().insert(s);
        s->setDevice(d);
        s->setStartedAt(start);
        if (status != QLatin1String("running"))
            s->setEndedAt(start.addSecs(65));
        s->setStatusRaw(status);
        s->setErrorCount(errors);
        s->setReport(errors ? QStringLiteral("Could not read /media/x/a.bin") : QString());
        EXPECT_TRUE(app().container().save());
        return s;
    }
    void writeItems(Device* d, VolumeRecord* v, const QList<ItemRecord>& items)
    {
        const int64_t scanNo = app().store().newScanNo(d->idText());
        app().store().writeBatch(items, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        (void)v;
    }
    ItemRecord file(Device* d, VolumeRecord* v, const QString& path, ItemKind kind, int64_t size)
    {
        return itemRecord(d->idText(), v->idText(), path, kind, size);
    }

    // The sheet for the device, shown and with its catalog reads in.
    DeviceInfoSheet& open(Device* d)
    {
        sheet = std::make_unique<DeviceInfoSheet>(app(), *d);
        QSignalSpy loaded(sheet.get(), &DeviceInfoSheet::loaded);
        sheet->show();
        EXPECT_TRUE(settleUntil([&] { return !loaded.isEmpty(); }));
        // What the reads rebuilt is laid out before a test looks at it or
        // clicks it: a button still waiting for its height takes no click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return *sheet;
    }

    std::unique_ptr<DeviceInfoSheet> sheet;
};

} // namespace qm::test
