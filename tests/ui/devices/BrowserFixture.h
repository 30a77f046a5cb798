#pragma once
// The device browser over an application core on a catalog folder of the
// test's own (time, desktop and drives faked), with a fixture device written
// through the real writer: folders nested three deep, an archive and a
// sparse bundle with members, a plain disk image, an item of another kind
// named like a sparse bundle, a hidden folder, a removed file, and files of
// several kinds at the top.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "BrowserModel.h"
#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"
#include "TestItems.h"
#include "VolumeRecord.h"

#include <QApplication>

namespace qm::test {

class BrowserFixture : public AppCoreFixture {
protected:
    // A device with `volumes` volume records named "<label> 1", "<label> 2"...
    Device* device(const QString& label, int volumes = 1, DeviceKind kind = DeviceKind::externalHDD)
    {
        auto* d = new Device(label, kind);
        app().container().insert(d);
        for (int i = 0; i < volumes; ++i) {
            auto* v = new VolumeRecord(QStringLiteral("%1 %2").arg(label).arg(i + 1));
            v->setFsType(QStringLiteral("ext4"));
            v->setCapacity(500'000'000'000);
            app().container().insert(v);
            v->setDevice(d);
        }
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }
    static QString volumeOf(const Device* d, int i = 0) { return d->volumes().at(i)->idText(); }

    void write(const QList<ItemRecord>& records)
    {
        CatalogStore& store = app().store();
        const int64_t scan = store.newScanNo(records.front().deviceID);
        store.writeBatch(records, {}, {}, scan, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    }
    void sql(const QString& statement, const SQLiteConnection::Params& params = {})
    {
        app().store().writer().sync([&](SQLiteConnection& c) { c.run(statement, params); });
    }
    static ItemRecord item(const QString& device, const QString& volume, const QString& path, ItemKind kind,
                           int64_t size = 10)
    {
        ItemRecord r = itemRecord(device, volume, path, kind, size);
        r.modified = QDateTime(QDate(2023, 5, 2), QTime(10, 0), Qt::UTC);
        return r;
    }

    // "Archive A" with one volume and the fixture tree; its item count set
    // as a scan would.
    Device* fixtureDevice()
    {
        Device* d = device(QStringLiteral("Archive A"));
        const QString id = d->idText(), v = volumeOf(d);
        auto member = [&](const QString& path, ItemKind kind) {
            ItemRecord r = item(id, v, path, kind);
            r.inArchive = true;
            return r;
        };
        ItemRecord odd = item(id, v, QStringLiteral("odd.sparsebundle"), ItemKind::document);
        write({
            item(id, v, QStringLiteral("Photos"), ItemKind::folder, 0),
            item(id, v, QStringLiteral("Photos/2021"), ItemKind::folder, 0),
            item(id, v, QStringLiteral("Photos/2021/Trip"), ItemKind::folder, 0),
            item(id, v, QStringLiteral("Photos/2021/Trip/harbour.jpg"), ItemKind::image, 2000),
            item(id, v, QStringLiteral("Photos/2021/beach.jpg"), ItemKind::image, 3000),
            item(id, v, QStringLiteral("Photos/market.jpg"), ItemKind::image, 1500),
            item(id, v, QStringLiteral("docs"), ItemKind::folder, 0),
            item(id, v, QStringLiteral("docs/annual.pdf"), ItemKind::pdf, 480),
            item(id, v, QStringLiteral(".cache"), ItemKind::folder, 0),
            item(id, v, QStringLiteral(".cache/blob.bin"), ItemKind::other, 7),
            item(id, v, QStringLiteral("Zeta.zip"), ItemKind::archive, 900),
            member(QStringLiteral("Zeta.zip/inner.txt"), ItemKind::text),
            member(QStringLiteral("Zeta.zip/Sub"), ItemKind::folder),
            item(id, v, QStringLiteral("Disk.sparsebundle"), ItemKind::diskImage, 5000),
            item(id, v, QStringLiteral("Disk.sparsebundle/band.txt"), ItemKind::text),
            item(id, v, QStringLiteral("backup.dmg"), ItemKind::diskImage, 70000),
            item(id, v, QStringLiteral("backup.dmg/hidden member.txt"), ItemKind::text),
            odd,
            item(id, v, QStringLiteral("odd.sparsebundle/not listed.txt"), ItemKind::text),
            item(id, v, QStringLiteral("Tool"), ItemKind::application, 120),
            item(id, v, QStringLiteral("notes.txt"), ItemKind::text, 12),
            item(id, v, QStringLiteral("gone.txt"), ItemKind::text, 5),
        });
        sql(QStringLiteral("UPDATE items SET deleted=1 WHERE path='gone.txt'"));
        d->setItemCount(22);
        d->setTotalBytes(83000);
        d->setLastScanned(QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        EXPECT_TRUE(app().container().save());
        return d;
    }

    bool reload(BrowserModel& model, const Device* d)
    {
        return waitForFuture(model.reload(app(), d->idText()));
    }
    static QStringList paths(const BrowserModel& model)
    {
        QStringList out;
        for (const BrowserRow& r : model.rows())
            out << QStringLiteral("%1%2").arg(QString(r.depth * 2, u' '), r.row.path);
        return out;
    }
    static QStringList topNames(const BrowserModel& model)
    {
        QStringList out;
        for (const BrowserRow& r : model.rows())
            if (r.depth == 0)
                out << r.row.name;
        return out;
    }
};

} // namespace qm::test
