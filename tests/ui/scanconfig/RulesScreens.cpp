// The Scanning and Devices tabs and a device's rules editor on a real X
// server: QTest ticks the schedule switch and the Times row appears with
// the stored schedule holding it; the three views are drawn for the
// screenshots over a small catalog written through the real writer.
#include "RulesFixture.h"

#include "DeviceRulesEditor.h"
#include "DeviceScanRules.h"
#include "DevicesSettingsPane.h"
#include "ScanningSettingsPane.h"
#include "RenderedContrast.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TimesEditor.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QTest>

namespace qm::test {
namespace {

// Draws the real views, so it needs a display; without one every test of this fixture is skipped.
class RulesScreens : public RulesFixture {
protected:
    void SetUp() override
    {
        // The check comes before the base SetUp, so a skipped test builds no application core.
        // TearDown still runs after a skip, and the inherited one only processes events and does
        // not touch the core.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        RulesFixture::SetUp();
        SymbolIcons::useInstalledTheme();
    }
    // A device with a few catalogued photos and documents, partly captured.
    Device* photos()
    {
        Device* d = addDevice("Photos 2019", DeviceKind::externalSSD);
        QList<std::pair<ItemRecord, int64_t>> items;
        // Images 0 to 35 get five signals and 36 to 39 only the first, so coverage comes out
        // partial for some signals and complete for another.
        for (int i = 0; i < 40; ++i)
            items.append({image(QStringLiteral("DCIM/IMG_%1.jpg").arg(i)), i < 36 ? (1 | 2 | 4 | 32 | 256) : 1});
        for (int i = 0; i < 12; ++i)
            items.append({itemRecord({}, {}, QStringLiteral("Docs/note%1.txt").arg(i), ItemKind::text, 200),
                          i < 12 ? (1 | 2 | 8) : 0});
        writeItems(*d, items);
        // The items went straight into the store, so the catalog revision is raised by hand to
        // tell that the content has changed.
        app().mutateCatalogRevision([](qint64& r) { ++r; });
        return d;
    }
};

TEST_F(RulesScreens, ScanningTabTickedOnShowsTheTimes)
{
    ScanningSettingsPane pane(app());
    pane.resize(880, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    auto* enabled = pane.findChild<QCheckBox*>("scheduleEnabled");
    auto* times = pane.findChild<TimesEditor*>("scheduleTimes");
    ASSERT_TRUE(enabled && times);
    EXPECT_FALSE(times->isVisible());
    // Clicks near the left edge, on the box itself: a check box stretched by its layout does not
    // react to clicks beyond its text, where the centre may lie.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(8, enabled->height() / 2));
    EXPECT_TRUE(times->isVisible());
    // Loaded again from the settings, so this proves that the tick was stored and not only shown.
    const ScanSchedule stored = ScanSchedule::load(defaults);
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.times, (QList<TimeOfDay>{TimeOfDay{120}}));
    GuiTest::writeScreenshots(&pane, "settings-scanning");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&pane);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

TEST_F(RulesScreens, RulesEditorOfADeviceWithItsCoverage)
{
    Device* d = photos();
    // Sets fields in many parts of the editor away from their defaults, so that the screenshot
    // shows custom rows which would otherwise be hidden.
    DeviceScanRules rules;
    rules.scheduleMode = DeviceScanRules::ScheduleMode::custom;
    rules.customTimes = {TimeOfDay{180}, TimeOfDay{1260}};
    rules.customWeekdays = {1, 7};
    rules.minRescanDays = 7;
    rules.excludePatterns = {"*.tmp", "Cache/"};
    rules.profile = ScanProfile::deep;
    rules.classifyImages = false;
    d->setRulesJSON(rules.json());
    QScrollArea frame;
    frame.setWidgetResizable(true);
    // Created with new because setWidget hands it to the scroll area, which deletes it.
    auto* editor = new DeviceRulesEditor(app(), d->id());
    frame.setWidget(editor);
    // Sized from the editor's own hint, so that the picture holds its full height without
    // scrolling.
    frame.resize(640, editor->sizeHint().height() + 4);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The coverage lines are not there right after showing; they are waited for, up to the 10 s
    // that settle allows.
    ASSERT_TRUE(settle([&] { return !editor->findChildren<QWidget*>("coverageLine").isEmpty(); }));
    // Gives the lines just added some turns of the event loop to be laid out and painted before
    // the picture is taken.
    QTest::qWait(50);
    GuiTest::writeScreenshots(&frame, "rules-editor");
}

TEST_F(RulesScreens, DevicesTabWithThreeDevices)
{
    Device* d = photos();
    Device* archive = addDevice("Archive Disk 10", DeviceKind::externalHDD);
    addDevice("Archive Disk 2", DeviceKind::externalHDD);
    Device* share = addDevice("Studio Share", DeviceKind::networkSMB);
    // Different rules give the list different summaries: "Scanning disabled" for the share,
    // "Custom rules" for Archive Disk 10 and "Global rules" for the devices left alone.
    DeviceScanRules blocked;
    blocked.allowScanning = false;
    share->setRulesJSON(blocked.json());
    DeviceScanRules own;
    own.onConnect = DeviceScanRules::ConnectAction::ask;
    archive->setRulesJSON(own.json());
    ASSERT_TRUE(app().container().save());
    DevicesSettingsPane pane(app());
    pane.resize(880, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // Showing the pane selects the first label, Archive Disk 2. The photos device is the one with
    // catalogued items, so it is chosen here for its coverage.
    pane.setSelection(d->id());
    ASSERT_TRUE(settle([&] { return !pane.findChildren<QWidget*>("coverageLine").isEmpty(); }));
    QTest::qWait(50);
    GuiTest::writeScreenshots(&pane, "settings-devices");
}

} // namespace
} // namespace qm::test
