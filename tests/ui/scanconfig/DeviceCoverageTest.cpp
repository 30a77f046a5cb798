// A device's profile row and capture coverage over the real catalog and
// registry: the coverage lines and missing count as the catalog holds them,
// the upgrade offer by online and busy state, and the profile written into
// the stored rules text (empty for the defaults).
#include "RulesFixture.h"

#include "ActiveScan.h"
#include "CaptureProfileTexts.h"
#include "DeviceCaptureCoverage.h"
#include "DeviceProfileRow.h"
#include "DeviceScanRules.h"
#include "ScanCoordinator.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace qm::test {
namespace {

TEST(CoverageLines, PercentagesRoundAndTurnGreenFrom99AndAHalf)
{
    // Percent is rounded, and complete starts at 99.5 %: 995 of 1000 shows as 100 and complete,
    // while 994 is 99.4 % and shows as 99. The fraction stays unrounded but is held at 1.0 when
    // more is captured than eligible. With nothing eligible the line counts as full, so there is
    // no division by zero to show.
    struct Case {
        int64_t eligible, captured;
        int percent;
        bool complete;
        double fraction;
    } cases[] = {
        {1000, 995, 100, true, 0.995},
        {1000, 994, 99, false, 0.994},
        {1000, 1000, 100, true, 1.0},
        {200, 1, 1, false, 0.005}, // 0.5 % rounds away from zero
        {3, 1, 33, false, 1.0 / 3},
        {10, 12, 100, true, 1.0}, // never past full
        {0, 0, 100, true, 1.0},
    };
    for (const Case& c : cases) {
        const CoverageLines::Line l = CoverageLines::line(c.eligible, c.captured);
        EXPECT_EQ(l.percent, c.percent) << c.eligible << "/" << c.captured;
        EXPECT_EQ(l.complete, c.complete) << c.eligible << "/" << c.captured;
        EXPECT_NEAR(l.fraction, c.fraction, 1e-9) << c.eligible << "/" << c.captured;
    }
    // A fixed locale keeps the thousands separators the same on every machine.
    const QLocale us(QStringLiteral("en_US"));
    // The line holds eligible before captured, while the text names captured first.
    // CaptureSignal(4) is picked by number, so reordering the signals changes which tooltip is
    // expected.
    EXPECT_EQ(CoverageLines::tooltip({CaptureSignal(4), 12345, 1234}, us),
              "Previews of unplugged drives. 1,234 of 12,345 items.");
    EXPECT_EQ(CoverageLines::missingText(1500, "Deep", us),
              "1,500 items lack something the Deep profile asks for. An upgrade fills in only what is missing; "
              "nothing is rewritten.");
    // Three parts joined by dashes, so an empty middle part leaves two in a row. The last part
    // tells whether the device has a live scan.
    EXPECT_EQ(CoverageLines::loadKey(7, "", false), "7--false");
}

class DeviceRules : public RulesFixture {
protected:
    Device* device(const QString& label = QStringLiteral("Photos 2019"))
    {
        return addDevice(label);
    }
    // Four images; three hold a fingerprint, metadata and a thumbnail.
    void someImages(const Device& d)
    {
        writeItems(d, {{image("a.jpg"), 1 | 2 | 4}, {image("b.jpg"), 1 | 2 | 4}, {image("c.jpg"), 1 | 2 | 4},
                       {image("d.jpg"), 0}});
        // Raises the revision after the items are written, so a view that loads again because of
        // it finds all four images.
        app().mutateCatalogRevision([](qint64& r) { ++r; });
    }
    static QStringList lineTexts(QWidget& w)
    {
        QStringList out;
        // isHidden reads the line's own flag, so lines left out one by one are skipped while their
        // parent stays shown.
        for (QWidget* line : w.findChildren<QWidget*>("coverageLine"))
            if (!line->isHidden())
                out << line->findChild<QLabel*>("coverageTitle")->text() + " " +
                           line->findChild<QLabel*>("coveragePercent")->text();
        return out;
    }
    // A missing child counts as not shown. isVisibleTo does not ask whether root itself is on
    // screen, just whether the child would appear with it.
    static bool shown(QWidget& root, const char* name)
    {
        QWidget* w = root.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&root);
    }
};

TEST_F(DeviceRules, CoverageOfANeverScannedDeviceThenOfItsImages)
{
    Device* d = device();
    DeviceCaptureCoverage coverage(app(), *d);
    coverage.show();
    EXPECT_TRUE(shown(coverage, "nothingCaptured")) << "while the first load runs";
    ASSERT_TRUE(settle([&] { return coverage.loadsLanded() == 1; }));
    // The rows are there for a device without items too, but none is shown as a line; the empty
    // state takes their place.
    EXPECT_EQ(coverage.rows().size(), 11);
    EXPECT_TRUE(shown(coverage, "nothingCaptured"));
    EXPECT_TRUE(lineTexts(coverage).isEmpty());
    EXPECT_EQ(coverage.missing(), 0);
    EXPECT_FALSE(shown(coverage, "missingText"));
    EXPECT_FALSE(shown(coverage, "upgradeCapture"));
    EXPECT_FALSE(shown(coverage, "connectHint"));

    someImages(*d);
    ASSERT_TRUE(settle([&] { return coverage.loadsLanded() == 2; }));
    const QStringList lines = lineTexts(coverage);
    EXPECT_TRUE(lines.contains("Duplicate fingerprint 75%")) << lines.join(", ").toStdString();
    EXPECT_TRUE(lines.contains("Thumbnails 75%")) << lines.join(", ").toStdString();
    EXPECT_FALSE(shown(coverage, "nothingCaptured"));
    // The standard defaults also want image labels, text in screenshots
    // and places, which no image holds.
    EXPECT_EQ(coverage.missing(), 4);
    EXPECT_TRUE(coverage.findChild<QLabel*>("missingText")
                    ->text()
                    .startsWith("4 items lack something the Standard profile asks for."));
    EXPECT_TRUE(shown(coverage, "connectHint")) << "the device is offline";
    EXPECT_FALSE(shown(coverage, "upgradeCapture"));
}

TEST_F(DeviceRules, AQuickDeviceMissesNothingYetStillShowsWhatWasCaptured)
{
    Device* d = device();
    DeviceScanRules quick;
    quick.profile = ScanProfile::quick;
    d->setRulesJSON(quick.json());
    someImages(*d);
    DeviceCaptureCoverage coverage(app(), *d);
    coverage.show();
    ASSERT_TRUE(settle([&] { return coverage.loadsLanded() == 1; }));
    // The missing count is held against the device's profile, the lines against the catalog. Quick
    // asks for nothing these images lack, so even d.jpg, which holds nothing, does not count.
    EXPECT_EQ(coverage.missing(), 0);
    EXPECT_FALSE(shown(coverage, "missingText"));
    EXPECT_TRUE(lineTexts(coverage).contains("Thumbnails 75%"));
}

TEST_F(DeviceRules, UpgradeIsOfferedOnlineAndDisabledWhileTheDeviceScans)
{
    const QString mountPath = dir.file("mnt");
    QDir().mkpath(mountPath);
    writeFile(mountPath + "/a.txt", QByteArray("a"));
    auto [d, volume] = catalogued("Travel", {"uuid:TRAVEL"});
    // The mounted volume's TRAVEL matches the uuid:TRAVEL the device was catalogued with; that
    // match lets refreshOnlineState put the device online.
    mount({mounted("Travel", mountPath, "TRAVEL")});
    app().refreshOnlineState();
    ASSERT_TRUE(app().onlineDeviceIDs().contains(d->id()));
    someImages(*d);
    DeviceCaptureCoverage coverage(app(), *d);
    coverage.show();
    ASSERT_TRUE(settle([&] { return coverage.missing() > 0; }));
    EXPECT_TRUE(shown(coverage, "upgradeCapture"));
    EXPECT_FALSE(shown(coverage, "connectHint"));
    EXPECT_TRUE(coverage.upgradeButton()->isEnabled());
    const QString idleKey = coverage.loadKey();
    EXPECT_TRUE(idleKey.endsWith("-false"));

    coverage.upgradeButton()->click();
    // The scan is registered within the click, without waiting. The key and the button have
    // changed by then too, so a second click on the disabled button starts nothing.
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_TRUE(coverage.loadKey().endsWith("-true")) << "a live scan is part of the key";
    EXPECT_FALSE(coverage.upgradeButton()->isEnabled());
    ActiveScan* scan = app().scans().scans().front();
    ASSERT_TRUE(settle([&] { return scan->state().isEnded(); }));
    EXPECT_TRUE(coverage.loadKey().endsWith("-false"));
    EXPECT_TRUE(coverage.upgradeButton()->isEnabled());
}

TEST_F(DeviceRules, TheProfileRowWritesTheRulesProfileOnly)
{
    Device* d = device();
    DeviceProfileRow row(app(), *d);
    // Lets the first count land before any images exist, so the mix checked below is empty and the
    // later wait for a second load is not met by this one.
    ASSERT_TRUE(settle([&] { return row.mixLoadsLanded() == 1; })) << "the first count";
    QComboBox* picker = row.picker();
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries << picker->itemText(i);
    // Entry 0 follows the global profile and names it in brackets; custom has no entry, which is
    // why it selects nothing further down.
    EXPECT_EQ(entries, (QStringList{"Use global (Standard)", "Quick", "Standard", "Deep"}));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_FALSE(row.mix()) << "nothing catalogued";
    EXPECT_TRUE(row.findChild<QLabel*>("deviceCostText")->text().endsWith(" of catalog per 100,000 items."))
        << "no catalogued items: the typical drive";

    emit picker->activated(3);
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).profile, ScanProfile::deep);
    EXPECT_EQ(row.findChild<QLabel*>("deviceProfileDescription")->text(),
              CaptureProfileTexts::description(ScanProfile::deep));
    emit picker->activated(0);
    EXPECT_EQ(d->rulesJSON(), "") << "following the global default again is the defaults";

    DeviceScanRules custom;
    custom.profile = ScanProfile::custom;
    d->setRulesJSON(custom.json());
    EXPECT_EQ(picker->currentIndex(), -1) << "custom, set elsewhere, selects nothing";

    someImages(*d);
    ASSERT_TRUE(settle([&] { return row.mixLoadsLanded() == 2; }));
    ASSERT_TRUE(row.mix());
    // Four files and no folders, so the cost text counts 4 items and leaves the wording for a
    // typical drive.
    EXPECT_EQ(row.mix()->files, 4);
    EXPECT_TRUE(row.findChild<QLabel*>("deviceCostText")->text().contains(" for 4 items, catalog grows by about "));
}

} // namespace
} // namespace qm::test
