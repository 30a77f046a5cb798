// The device information sheet in the real window under X: the window's
// presenter opens it for deviceInfoID, typing in "Name" renames the
// device's row in the source list at once, and the sheet on a fixture
// device is written as the device-info screenshots (the sheet as it opens,
// and its whole scrolled content).
#include "DeviceInfoFixture.h"
#include "WindowFixture.h"

#include "CatalogStore.h"
#include "AccessibleTree.h"
#include "Screenshots.h"
#include "SidebarModel.h"
#include "SidebarView.h"
#include "SymbolIcons.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// The window fixture with the sheet fixture's helpers over the same core.
class DeviceInfoScreens : public WindowFixture {
protected:
    // Without a display, GTEST_SKIP returns from here, so the icon theme stays as it was and the
    // test body does not run.
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
    }

    // Every row of the model below `parent` whose text is `text`.
    static QModelIndex findRow(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {})
    {
        // Depth first, and a row is tested before its children, so the first match from the top
        // wins. Only column 0 is looked at.
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            if (i.data(Qt::DisplayRole).toString() == text)
                return i;
            // An invalid index means "not found in this branch", and the search goes on with the
            // next row.
            if (const QModelIndex inner = findRow(model, text, i); inner.isValid())
                return inner;
        }
        return {};
    }

    // A drive with a photo, content of several kinds, backups, scans and a
    // finished verification, mounted so the check can run.
    Device* fixtureDevice()
    {
        auto* d = new Device("Photo Archive", DeviceKind::externalHDD);
        d->setVendor("WD");
        d->setModel("Elements 2TB");
        d->setSerial("WX12A3456789");
        d->setFilesystem("ext4");
        d->setCapacity(2'000'000'000'000);
        d->setUsedSpace(1'240'000'000'000);
        d->setLocation("Shelf B, box 3");
        d->setNotes("Family photos 2009-2023. Keep away from the window.");
        d->setTags({"photos", "family"});
        d->setConnectCount(14);
        // Count and total agree with the files written below: five files of 820, 310, 60, 30 and
        // 20 GB make 1,240 GB, which is also the used space.
        d->setItemCount(5);
        d->setTotalBytes(1'240'000'000'000);
        d->setLastScanned(QDateTime(QDate(2024, 2, 20), QTime(18, 30), Qt::UTC));
        d->setLastVerified(QDateTime(QDate(2024, 2, 21), QTime(9, 15), Qt::UTC));
        d->setVerifySummary("1520 checked (1520 verified)");
        QImage photo(640, 400, QImage::Format_RGB32);
        photo.fill(QColor(60, 90, 120));
        QPainter paint(&photo);
        paint.fillRect(180, 120, 280, 160, QColor(30, 30, 34));
        // Painting has to be finished before the image is encoded below.
        paint.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 80);
        d->setPhotoData(jpeg);
        app().container().insert(d);
        auto* v = new VolumeRecord("PHOTOS");
        app().container().insert(v);
        v->setDevice(d);
        const QDateTime t0(QDate(2024, 2, 20), QTime(18, 0), Qt::UTC);
        const QStringList statuses = {"completed", "completed", "failed", "cancelled"};
        // The scans lie a week apart, newest first: i = 0 starts on 20 February and i = 3 on 30
        // January. Each older one runs 31 seconds longer, from 754 s (12:34) up to 847 s (14:07).
        for (int i = 0; i < 4; ++i) {
            auto* s = new ScanRecord(i + 1, "/");
            app().container().insert(s);
            s->setDevice(d);
            s->setStartedAt(t0.addDays(-7 * i));
            s->setEndedAt(t0.addDays(-7 * i).addSecs(754 + i * 31));
            s->setStatusRaw(statuses[i]);
            s->setFilesFound(15'230 - i * 12);
            s->setBytes(1'240'000'000'000 - int64_t(i) * 1'000'000'000);
            s->setNewCount(12 - i);
            s->setChangedCount(i);
            // Only the failed scan, i = 2, counts errors, although the report text is set on all
            // four.
            s->setErrorCount(i == 2 ? 3 : 0);
            s->setReport("Permission denied: /media/photos/.Trash-1000");
        }
        EXPECT_TRUE(app().container().save());
        QList<ItemRecord> items;
        const struct {
            const char* path;
            ItemKind kind;
            int64_t size;
        } files[] = {
            {"2019/beach.jpg", ItemKind::image, 820'000'000'000}, {"2019/wedding.mp4", ItemKind::video, 310'000'000'000},
            {"Music/album.flac", ItemKind::audio, 60'000'000'000}, {"Scans/taxes.pdf", ItemKind::pdf, 30'000'000'000},
            {"backup.zip", ItemKind::archive, 20'000'000'000},
        };
        for (const auto& f : files)
            items << itemRecord(d->idText(), v->idText(), f.path, f.kind, f.size);
        app().store().writeBatch(items, {}, {}, app().store().newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
        // Three snapshots of one machine, a day apart, with i = 0 the newest.
        for (int i = 0; i < 3; ++i)
            app().store().recordSnapshot(d->idText(), v->idText(), "studio-desktop", QString::number(i),
                                         t0.addDays(-i), 15'000 + i);
        // The mount is only an entry in the core's map; no folder is created here. The device
        // cache is refreshed last, after the records, the items, the mount and the online state
        // are in place.
        app().mutateVolumeMounts([&](QMap<QUuid, QString>& m) { m.insert(v->id(), dir.file("mnt")); });
        app().setOnlineDeviceIDs({d->id()});
        app().refreshDeviceCache();
        return d;
    }

    // Opens the sheet the way the application does, by setting deviceInfoID and letting the
    // window's presenter react. Returns null when no dialog or no sheet inside it is found, so
    // callers assert on the result before using it.
    DeviceInfoSheet* openSheet(Device* d)
    {
        // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value and
        // does not compile in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
        app().setDeviceInfoID(d->id());
        // Asked for without running the event loop in between, so the presenter has to show the
        // dialog while deviceInfoID is being set.
        QDialog* dialog = window().presenter()->shownDialog();
        if (!dialog)
            return nullptr;
        auto* sheet = dialog->findChild<DeviceInfoSheet*>();
        if (!sheet)
            return nullptr;
        QSignalSpy loaded(sheet, &DeviceInfoSheet::loaded);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The sheet existed before the spy was connected, so its signal may already have been
        // missed. Kinds that are filled in count as loaded too. That second way needs a device
        // with items in the catalog, which fixtureDevice() provides.
        EXPECT_TRUE(settleUntil([&] { return !loaded.isEmpty() || !sheet->kinds().isEmpty(); }));
        return sheet;
    }
};

TEST_F(DeviceInfoScreens, TypingANameRenamesTheSourceListRowAtOnce)
{
    Device* d = fixtureDevice();
    auto* sidebar = window().findChild<SidebarView*>();
    ASSERT_NE(sidebar, nullptr);
    // Shows that the row is there under the old name, so that its absence after typing means a
    // rename.
    ASSERT_TRUE(findRow(*sidebar->tree()->model(), "Photo Archive").isValid());
    DeviceInfoSheet* sheet = openSheet(d);
    ASSERT_NE(sheet, nullptr);
    auto* name = sheet->findChild<QLineEdit*>("name");
    name->setFocus();
    // With everything selected, the first key replaces the old name instead of adding to it.
    name->selectAll();
    QTest::keyClicks(name, "Family Photos");
    // Nothing saved yet, and the source list already follows.
    EXPECT_EQ(d->label(), "Family Photos");
    EXPECT_TRUE(findRow(*sidebar->tree()->model(), "Family Photos").isValid());
    EXPECT_FALSE(findRow(*sidebar->tree()->model(), "Photo Archive").isValid());

    // Escape closes the sheet through the presenter, which commits.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(settleUntil([&] { return !app().deviceInfoID().has_value(); }));
    // No unsaved changes are left, so the typed name was saved on the way out and not just kept in
    // the record.
    EXPECT_FALSE(app().container().hasChanges());
}

TEST_F(DeviceInfoScreens, TheSheetOnAFixtureDevice)
{
    Device* d = fixtureDevice();
    DeviceInfoSheet* sheet = openSheet(d);
    ASSERT_NE(sheet, nullptr);
    // Each of the five files has a kind of its own.
    EXPECT_EQ(sheet->kinds().size(), 5);
    QDialog* dialog = window().presenter()->shownDialog();
    EXPECT_EQ(dialog->size(), QSize(640, 720));
    GuiTest::writeScreenshots(dialog, "device-info");
    const QStringList faults = GuiTest::accessibilityFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The lower sections with results: a check that found bit rot and a
    // missing file, and the retirement advice with a drive that has room.
    auto* backup = new Device("Backup 4TB", DeviceKind::externalHDD);
    // Leaves 3 TB free, more than the 1.24 TB that the fixture device holds.
    backup->setCapacity(4'000'000'000'000);
    backup->setUsedSpace(1'000'000'000'000);
    app().container().insert(backup);
    ASSERT_TRUE(app().container().save());
    // Stands in for the real check: it ignores its arguments, reads no file and returns a fixed
    // report, so the picture does not depend on what is at the mount.
    sheet->setVerifier([](CatalogStore&, const QString&, const QString&, const QString&, const VerifyOptions&) {
        VerifyReport r;
        r.filesChecked = 1520;
        r.bytesRead = 48'000'000'000;
        // The figures agree with each other: 1517 + 2 + 1 are the 1520 files checked, and the
        // findings list the two with bit rot and the missing one.
        r.counts = {{VerifyOutcome::verified, 1517}, {VerifyOutcome::bitRot, 2}, {VerifyOutcome::missing, 1}};
        r.findings << VerifyFinding{1, "2019/beach.jpg", VerifyOutcome::bitRot, {}, {}, {"B"}}
                   << VerifyFinding{2, "2019/wedding.mp4", VerifyOutcome::bitRot, {}, {}, {}}
                   << VerifyFinding{3, "Scans/taxes.pdf", VerifyOutcome::missing, {}, {}, {}};
        r.usedPartialHashes = true;
        return r;
    });
    // Both spies are connected before the runs start, so a signal sent at once is not lost.
    QSignalSpy verified(sheet, &DeviceInfoSheet::verifyEnded);
    QSignalSpy analysed(sheet, &DeviceInfoSheet::retirementEnded);
    sheet->runVerify();
    sheet->runRetirementCheck();
    // The two runs may end in either order, so the wait is for both.
    ASSERT_TRUE(settleUntil([&] { return !verified.isEmpty() && !analysed.isEmpty(); }));
    auto* content = sheet->findChild<QWidget*>("sheetContent");
    ASSERT_NE(content, nullptr);
    GuiTest::writeScreenshots(content, "device-info-full");
}

} // namespace
} // namespace qm::test
