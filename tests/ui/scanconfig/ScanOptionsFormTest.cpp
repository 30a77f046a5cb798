// The scan options form and the sheet before a scan, offscreen: the pattern
// editor's reading, the two halves, and the sheet over an application core
// on a catalog folder of the test's own (its starting options, the item
// mix, the low-space warning with the free space injected, its buttons).
#include "VolumeToolsFixture.h"

#include "CaptureViews.h"
#include "FutureWait.h"
#include "ScanOptionsBinding.h"
#include "ScanOptionsForm.h"
#include "TestItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace qm {
namespace {

using test::turnUntil;

// ---- form ----

TEST(ScanOptionsFormTest, PatternLinesAreTrimmedBlankOnesDroppedDuplicatesKept)
{
    // Lines are split at the line feed only, and the trimming leaves a carriage return alone, so
    // "a\r\nb" reads as "a\r" and "b". Spaces inside a pattern stay, as in "my folder/old".
    const struct {
        const char* text;
        QStringList list;
    } cases[] = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"  *.tmp \t\n\nCache\n*.tmp", {"*.tmp", "Cache", "*.tmp"}},
        {"\tmy folder/old  ", {"my folder/old"}},
        {"a\r\nb", {"a\r", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanOptionsForm::readPatterns(c.text), c.list) << c.text;
}

TEST(ScanOptionsFormTest, HalvesShowAsAskedAndRestoreDefaultsReplacesThePatterns)
{
    ScanOptions o;
    o.excludePatterns = {"*.iso", "Downloads"};
    o.includeHidden = true;
    // The binding holds the options and the form edits them through it, so the checks below read
    // the binding to see what an edit did.
    ScanOptionsBinding binding(o);
    ScanOptionsForm form(binding, true, true);
    // Needed for the isVisible checks below, which are false for children of a form that is not
    // shown.
    form.show();
    EXPECT_EQ(form.patternText(), "*.iso\nDownloads");
    EXPECT_TRUE(form.findChild<QCheckBox*>("includeHidden")->isChecked());
    EXPECT_TRUE(form.findChild<QGroupBox*>("customizeCapture")->isVisible());
    EXPECT_TRUE(form.findChild<QGroupBox*>("contentIndexSection")->isVisible());
    ASSERT_NE(form.picker(), nullptr);

    // Setting the text counts as an edit: the binding's list is empty at once, without a button or
    // a loss of focus.
    form.findChild<QPlainTextEdit*>("excludePatterns")->setPlainText("");
    EXPECT_TRUE(binding.value().excludePatterns.isEmpty());
    form.findChild<QPushButton*>("patternsRestoreDefaults")->click();
    EXPECT_EQ(binding.value().excludePatterns, ScanOptions::defaultExcludePatterns());
    EXPECT_TRUE(binding.value().excludePatterns.contains("lost+found"));
    EXPECT_EQ(form.patternText(), ScanOptions::defaultExcludePatterns().join('\n'));
    EXPECT_TRUE(binding.value().includeHidden) << "only the patterns are restored";

    // A half that is not asked for is not built at all, so looking it up gives null and not a
    // hidden group. With both left out the form has no child widgets.
    ScanOptionsForm capture(binding, true, false);
    EXPECT_EQ(capture.findChild<QGroupBox*>("traversalSection"), nullptr);
    EXPECT_NE(capture.picker(), nullptr);
    ScanOptionsForm empty(binding, false, false);
    EXPECT_TRUE(empty.findChildren<QWidget*>().isEmpty());
}

// ---- sheet ----

class ScanOptionsSheetTest : public test::VolumeToolsFixture {
protected:
    // A device whose volume is mounted at a real folder, so a scan runs.
    std::pair<Device*, VolumeRecord*> online(const QString& label)
    {
        const QString mountPath = dir.file(label);
        QDir().mkpath(mountPath);
        test::writeFile(mountPath + "/a.txt", QByteArray("a"));
        auto pair = catalogued(label, {"uuid:" + label});
        // The mounted volume carries the same identifier as the catalogued one, "uuid:" plus the
        // label, so that the refresh on the next line can match the two and bring the device
        // online.
        mount({test::mounted(label, mountPath, label)});
        app().refreshOnlineState();
        return pair;
    }
    ScanRequest request(const Device& d, const VolumeRecord& v, const QString& subpath = {})
    {
        ScanRequest r;
        r.deviceID = d.id();
        r.volumeID = v.id();
        r.subpath = subpath;
        // Taken from the table of mounts, so online() has to run first; for a volume that is not
        // mounted the path is empty.
        r.mountPath = app().volumeMounts().value(v.id());
        // Copies of the request share this one function, so the counter shows how often the
        // clean-up ran whoever held it. It refers to the fixture, so a test that starts a scan has
        // to wait for its end.
        r.cleanup = std::make_shared<std::function<void()>>([this] { ++cleanups; });
        return r;
    }
    // The browse queue answers in order: once this count is back, the
    // sheet's own has been delivered too.
    void settleMix(const Device& d)
    {
        auto later = app().store().scanMix(d.idText());
        ASSERT_TRUE(test::waitForFuture(later));
        QCoreApplication::processEvents();
    }
    static QString text(QWidget& w, const char* name) { return w.findChild<QLabel*>(name)->text(); }

    int cleanups = 0;
    // A fixed free space of 1 TB, so that the low-space warning does not depend on the disk the
    // test runs on.
    ScanOptionsSheet::FreeSpace plenty = [](const QString&) { return std::optional<int64_t>(1'000'000'000'000); };
};

TEST_F(ScanOptionsSheetTest, StartsFromTheDevicesEffectiveOptionsAndNamesTheFolder)
{
    auto [d, v] = online("Photos");
    DeviceScanRules rules;
    rules.profile = ScanProfile::deep;
    rules.excludePatterns = {"*.iso"};
    d->setRulesJSON(rules.json());
    ASSERT_TRUE(app().container().save());

    ScanOptionsSheet whole(app(), request(*d, *v), plenty);
    // The sheet starts from the global defaults with the device's own rules laid over them, not
    // from the defaults alone.
    EXPECT_EQ(whole.options(), app().effectiveOptions(*d));
    EXPECT_EQ(whole.options().profile, ScanProfile::deep);
    EXPECT_EQ(whole.size(), QSize(540, 720));
    EXPECT_EQ(text(whole, "scanSheetTitle"), "Scan \"Photos\"");
    EXPECT_EQ(text(whole, "scanSheetSubtitle"),
              "Whole volume - incremental: unchanged files are skipped, removed files are kept as history.");
    EXPECT_FALSE(whole.lowSpace());
    whole.show();
    EXPECT_FALSE(whole.findChild<QWidget*>("scanSheetWarning")->isVisible());
    // The device's patterns are added after the global ones and do not replace them, so "*.iso" is
    // the last line of a longer list.
    EXPECT_TRUE(whole.form()->patternText().endsWith("\n*.iso"));

    ScanOptionsSheet folder(app(), request(*d, *v, "Trips/2019"), plenty);
    EXPECT_EQ(text(folder, "scanSheetSubtitle"), "Folder: /Trips/2019");
}

TEST_F(ScanOptionsSheetTest, TheMixOfANeverScannedDeviceStaysAbsentAScannedOneReachesTheCostLine)
{
    auto [d, v] = online("Photos");
    {
        ScanOptionsSheet sheet(app(), request(*d, *v), plenty);
        // Waits until the count has been delivered. Without this the mix would be absent simply
        // because it had not arrived yet, and the check would prove nothing.
        settleMix(*d);
        EXPECT_FALSE(sheet.mix());
        // Without a mix the cost is given as a rate, per 100,000 items, instead of a total for
        // this device.
        EXPECT_TRUE(sheet.form()->picker()->costLine()->text().endsWith("per 100,000 items."));
    }
    QList<ItemRecord> batch;
    for (const QString& p : {"a.jpg", "b.jpg", "c.pdf"})
        batch << test::itemRecord(d->idText(), v->idText(), p, ItemKind::image, 1000);
    // Written under a scan number of the device's own, which makes it a scanned device with three
    // items for the next sheet to count.
    app().store().writeBatch(batch, {}, {}, app().store().newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
    ScanOptionsSheet sheet(app(), request(*d, *v), plenty);
    QSignalSpy loaded(&sheet, &ScanOptionsSheet::mixLoaded);
    // A count that is already done when the sheet asks lands while it is built.
    ASSERT_TRUE(sheet.mix() || loaded.wait(10000));
    ASSERT_TRUE(sheet.mix());
    EXPECT_EQ(sheet.mix()->files, 3);
    EXPECT_TRUE(sheet.form()->picker()->costLine()->text().contains(" for 3 items, catalog grows by about "));
}

TEST_F(ScanOptionsSheetTest, LowSpaceWarnsAndStartScanStillStarts)
{
    auto [d, v] = online("Photos");
    // Set before the sheet is built. The limit of 1024 MB is 1024 x 1024 x 1024 = 1,073,741,824
    // bytes, shown in decimal units as 1.07 GB; the 800,000,000 bytes injected below are less, so
    // the sheet warns.
    defaults.set("minFreeSpaceMB", 1024);
    ScanOptionsSheet sheet(app(), request(*d, *v),
                           [](const QString&) { return std::optional<int64_t>(800'000'000); });
    sheet.show();
    ASSERT_TRUE(sheet.lowSpace());
    EXPECT_TRUE(sheet.findChild<QWidget*>("scanSheetWarning")->isVisible());
    EXPECT_EQ(text(sheet, "scanSheetWarningText"),
              "Low disk space: 800 MB free on the catalog volume, 1.07 GB needed. Free some space to continue. "
              "The scan will pause until there is room.");
    QSignalSpy finished(&sheet, &QDialog::finished);
    // The warning does not block the button: the sheet closes and one scan starts with the options
    // shown.
    sheet.findChild<QPushButton*>("startScan")->click();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->options(), sheet.options());
    EXPECT_EQ(cleanups, 0) << "the clean-up goes with the scan";
    // The clean-up runs when the scan ends, so the count is checked only after that. Waiting also
    // keeps the scan from outliving the fixture it calls back into.
    EXPECT_TRUE(turnUntil([&] { return scansEnded(); }));
    EXPECT_EQ(cleanups, 1);

    // An unreadable volume warns of nothing.
    ScanOptionsSheet unreadable(app(), request(*d, *v), [](const QString&) { return std::optional<int64_t>(); });
    EXPECT_FALSE(unreadable.lowSpace());
}

TEST_F(ScanOptionsSheetTest, SaveAsDefaultThenCancelKeepsTheDefaultsAndCleansUpOnce)
{
    auto [d, v] = online("Photos");
    DeviceScanRules rules;
    // A pattern only this device has, so that the saved defaults can be told from the global ones.
    rules.excludePatterns = {"*.iso"};
    d->setRulesJSON(rules.json());
    ASSERT_TRUE(app().container().save());
    ScanOptionsSheet sheet(app(), request(*d, *v), plenty);
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.form()->picker()->segment(ScanProfile::quick)->click();
    sheet.findChild<QPushButton*>("saveAsDefault")->click();
    EXPECT_EQ(finished.count(), 0) << "the sheet stays open";
    const ScanOptions saved = ScanOptions::loadDefaults(defaults);
    // Saving writes all the options the sheet shows, the profile just clicked as well as the
    // patterns.
    EXPECT_EQ(saved, sheet.options());
    EXPECT_EQ(saved.profile, ScanProfile::quick);
    EXPECT_TRUE(saved.excludePatterns.contains("*.iso")) << "stored as shown, the device's rules included";

    sheet.findChild<QPushButton*>("cancel")->click();
    sheet.reject(); // Escape after the button: still one clean-up
    EXPECT_EQ(cleanups, 1);
    // Cancelling drops the scan but does not take back the defaults saved before it.
    EXPECT_EQ(ScanOptions::loadDefaults(defaults), saved);
    EXPECT_TRUE(app().scans().scans().isEmpty());
}

TEST_F(ScanOptionsSheetTest, AMissingDeviceTitlesDeviceAndStartOnlyCloses)
{
    ScanOptions stored;
    // Differs from the built-in options, so the comparison below shows that the stored defaults
    // were loaded.
    stored.includeHidden = true;
    ScanOptions::saveDefaults(stored, defaults);
    ScanRequest r;
    // Fresh ids match no device or volume. The request also has no clean-up set, so the sheet must
    // cope without one.
    r.deviceID = QUuid::createUuid();
    r.volumeID = QUuid::createUuid();
    ScanOptionsSheet sheet(app(), r, plenty);
    EXPECT_EQ(text(sheet, "scanSheetTitle"), "Scan \"device\"");
    EXPECT_EQ(sheet.options(), ScanOptions::loadDefaults(defaults));
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.startScan();
    EXPECT_EQ(finished.count(), 1);
    // The sheet closes as accepted although there is nothing to scan; no scan is listed and no
    // alert is raised.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(app().scans().scans().isEmpty());
    EXPECT_FALSE(app().alert());
    EXPECT_FALSE(sheet.mix());
}

} // namespace
} // namespace qm
