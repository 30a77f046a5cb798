#pragma once
// The results pane over an application core on a catalog folder of the
// test's own (time, desktop and drives faked, as in the core's suites), and a
// small fixture catalog written through the real writer: an offline archive
// drive with photos, documents, an archive member and a disk image, and a
// connected drive whose files exist under a temporary mount folder.
#include "AppCoreFixture.h"

#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"
#include "ResultsView.h"
#include "TestItems.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

namespace qm::test {

class ResultsFixture : public AppCoreFixture {
protected:
    FakeDesktop& fakeDesktop() { return static_cast<FakeDesktop&>(*desktop); }

    Device* addDevice(const QString& label, DeviceKind kind, const QString& location = {})
    {
        auto* d = new Device(label, kind);
        d->setLocation(location);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }

    void write(const QList<ItemRecord>& records)
    {
        CatalogStore& store = app().store();
        const int64_t scan = store.newScanNo(records.front().deviceID);
        store.writeBatch(records, {}, {}, scan, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    }

    static ItemRecord item(const QString& device, const QString& volume, const QString& path, ItemKind kind,
                           int64_t size, QDate modified)
    {
        ItemRecord r = itemRecord(device, volume, path, kind, size);
        if (modified.isValid())
            r.modified = QDateTime(modified, QTime(10, 0), Qt::UTC);
        return r;
    }

    // Two devices: "Archive A" on the shelf and "Travel SSD" mounted.
    void fixtureCatalog()
    {
        archive = addDevice(QStringLiteral("Archive A"), DeviceKind::externalHDD, QStringLiteral("Shelf B"));
        travel = addDevice(QStringLiteral("Travel SSD"), DeviceKind::externalSSD);
        const QString a = archive->idText(), t = travel->idText();
        archiveVolume = QUuid::createUuid();
        travelVolume = QUuid::createUuid();
        const QString av = RegistryRecord::uuidText(archiveVolume), tv = RegistryRecord::uuidText(travelVolume);
        QList<ItemRecord> shelf{
            item(a, av, QStringLiteral("Photos"), ItemKind::folder, 0, QDate(2023, 5, 2)),
            item(a, av, QStringLiteral("Photos/beach report.jpg"), ItemKind::image, 2400000, QDate(2023, 5, 2)),
            item(a, av, QStringLiteral("Photos/harbour.jpg"), ItemKind::image, 1800000, QDate(2023, 5, 3)),
            item(a, av, QStringLiteral("Photos/market.jpg"), ItemKind::image, 3100000, QDate(2022, 8, 14)),
            item(a, av, QStringLiteral("Docs"), ItemKind::folder, 0, QDate(2024, 1, 9)),
            item(a, av, QStringLiteral("Docs/annual report.pdf"), ItemKind::pdf, 480000, QDate(2024, 1, 9)),
            item(a, av, QStringLiteral("report notes.txt"), ItemKind::text, 1200, QDate()),
            item(a, av, QStringLiteral("backup.dmg"), ItemKind::diskImage, 700000000, QDate(2021, 11, 30)),
        };
        shelf[5].hash = QStringLiteral("sha256:abc123");
        write(shelf);
        mountFolder = dir.file(QStringLiteral("mnt/travel"));
        QDir().mkpath(mountFolder + QStringLiteral("/Trips"));
        for (const QString& f : {QStringLiteral("Trips/report draft.txt"), QStringLiteral("Trips/route.txt")}) {
            QFile file(mountFolder + QLatin1Char('/') + f);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        write({item(t, tv, QStringLiteral("Trips"), ItemKind::folder, 0, QDate(2024, 2, 1)),
               item(t, tv, QStringLiteral("Trips/report draft.txt"), ItemKind::text, 1, QDate(2024, 2, 1)),
               item(t, tv, QStringLiteral("Trips/route.txt"), ItemKind::text, 1, QDate(2024, 2, 2))});
        app().setOnlineDeviceIDs({travel->id()});
        app().setVolumeMounts({{travelVolume, mountFolder}});
        app().mutateCatalogRevision([](qint64& r) { ++r; });
    }

    // Waits until the run the pane started (its pause included) has
    // answered; call right after what starts the run.
    bool settle(ResultsView& view, int ms = 5000)
    {
        bool sawLoading = view.model().isLoading(), done = false;
        const auto c = QObject::connect(&view.model(), &ResultsModel::changed, [&] {
            if (view.model().isLoading())
                sawLoading = true;
            else if (sawLoading)
                done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < ms) {
            QSignalSpy spy(&view.model(), &ResultsModel::changed);
            spy.wait(50);
        }
        QObject::disconnect(c);
        QApplication::processEvents();
        return done;
    }

    std::unique_ptr<ResultsView> pane(ResultsPaneSpec spec = {})
    {
        auto v = std::make_unique<ResultsView>(app(), std::move(spec));
        v->resize(1100, 640);
        return v;
    }

    Device* archive = nullptr;
    Device* travel = nullptr;
    QUuid archiveVolume, travelVolume;
    QString mountFolder;
};

} // namespace qm::test
