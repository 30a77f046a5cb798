#pragma once
// An AppState on a catalog folder of the test's own, with time, the desktop
// and the drive monitor faked, plus the few helpers the search views' tests
// share: registry devices and catalog items written through the real writer.
#include "AppFakes.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "RegistryStore.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {

class SearchViewFixture : public ::testing::Test {
protected:
    AppState& app()
    {
        if (!state) {
            AppState::Options o;
            o.directory = folder;
            o.testHost = false;
            o.defaults = &defaults;
            o.scheduler = scheduler;
            o.desktop = std::make_shared<FakeDesktop>();
            o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
            o.makeMonitor = [] { return fixedMonitor(); };
            state = std::make_unique<AppState>(o);
        }
        return *state;
    }
    Device* addDevice(const QString& label)
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }
    void writeItems(const QString& device, const QStringList& paths, ItemKind kind = ItemKind::document)
    {
        QList<ItemRecord> batch;
        for (const QString& p : paths)
            batch << itemRecord(device, QStringLiteral("VOLUME-1"), p, kind, 1000);
        app().store().writeBatch(batch, {}, {}, app().store().newScanNo(device),
                                 QDateTime::fromSecsSinceEpoch(1'705'000'000, QTimeZone::utc()));
    }
    // Runs queued calls (the sheet clears its sync flag with one) and the
    // deletion of replaced editors.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TempDir dir;
    QString folder = dir.file(QStringLiteral("Catalog"));
    Defaults defaults{dir.file(QStringLiteral("settings.conf"))};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<AppState> state;
};

} // namespace qm::test
