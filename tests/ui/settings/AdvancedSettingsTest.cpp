// The Advanced pane offscreen: the free-space stepper at its ends and with a
// value stored outside its range, the resets and the one status line, the
// feature rows driven by a tool folder of the test's own, the sample data
// buttons and the file-access help.
#include "SettingsWindowFixture.h"

#include "AdvancedSettings.h"
#include "DiskSpace.h"
#include "ScanOptions.h"
#include "SettingsFormKit.h"
#include "SettingsLinks.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <unistd.h>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Presses the pane's controls by their labels and compares three things: the value in the
// defaults, the text the pane shows and the effect on the application. The pane is built on the
// first call to pane(), so a test stores its starting values before that call. Tests that need a
// second start drop the pane and let the next call build another over the same defaults.
class AdvancedSettingsTest : public SettingsWindowFixture {
protected:
    // Every call after the first returns the same pane, until made is reset.
    AdvancedSettings& pane()
    {
        if (!made)
            made = std::make_unique<AdvancedSettings>(app());
        return *made;
    }
    // Writes a small shell script that does nothing and exits with 0, then marks it executable for
    // its owner, so that it can pass for an installed program. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void makeTool(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    std::unique_ptr<AdvancedSettings> made;
};

TEST_F(AdvancedSettingsTest, TheFreeSpaceStepperStartsAt200AndStopsAtItsEnds)
{
    SettingsStepper* s = pane().freeSpaceStepper();
    EXPECT_EQ(s->title(), "Pause scans, backups and indexing below 200 MB free");
    // One step is 50, so 200 becomes 250 and is stored at once.
    s->stepUp();
    EXPECT_EQ(defaults.integer("minFreeSpaceMB"), 250);
    // Each entry is the stored value, whether to step up, and the value expected afterwards. 50
    // stepped down stays 50, 50000 stepped up stays 50000, and 100 stepped down still moves to 50.
    const std::tuple<int, bool, int64_t> ends[] = {{50, false, 50}, {50000, true, 50000}, {100, false, 50}};
    for (const auto& [stored, up, shown] : ends) {
        defaults.set("minFreeSpaceMB", stored);
        // A new pane is needed for the value just stored to be read as a starting value. Steppers
        // taken from the old pane are gone after this.
        made.reset();
        SettingsStepper* fresh = pane().freeSpaceStepper();
        up ? fresh->stepUp() : fresh->stepDown();
        EXPECT_EQ(fresh->value(), shown) << stored;
        EXPECT_EQ(defaults.integer("minFreeSpaceMB"), shown) << stored;
    }
}

TEST_F(AdvancedSettingsTest, AStoredZeroIsShownAsItIsWhileTheGuardKeeps200)
{
    // Zero lies below the stepper's lowest value of 50. The title still shows it, while the guard
    // does not take it as "no reserve" and holds back 200 * 1048576 = 209,715,200 bytes.
    defaults.set("minFreeSpaceMB", 0);
    SettingsStepper* s = pane().freeSpaceStepper();
    EXPECT_EQ(s->title(), "Pause scans, backups and indexing below 0 MB free");
    EXPECT_EQ(DiskSpace::reserveBytes(defaults), 200 * 1048576LL);
    EXPECT_FALSE(s->downButton()->isEnabled());
    // Stepping up from 0 lands on 50, which is inside the range, so the guard now follows the
    // stored value.
    s->stepUp();
    EXPECT_EQ(s->value(), 50);
    EXPECT_EQ(DiskSpace::reserveBytes(defaults), 50 * 1048576LL);
}

TEST_F(AdvancedSettingsTest, TheResetsAndTheOneStatusLine)
{
    // Both settings are moved off their fresh state first, so that each reset has something to
    // undo.
    app().display().setGroupBy(GroupBy::folder);
    defaults.set(ScanOptions::defaultsKey, "{}");
    EXPECT_EQ(pane().status(), "");
    pane().button("Reset Display Settings")->click();
    EXPECT_EQ(pane().status(), "Display settings were reset.");
    EXPECT_EQ(app().display().groupBy(), GroupBy::none);
    EXPECT_EQ(defaults.string("display.groupBy"), QString("none"));
    pane().button("Reset Scan Defaults")->click();
    EXPECT_EQ(pane().status(), "Scan defaults were reset.");
    EXPECT_FALSE(defaults.contains(ScanOptions::defaultsKey));
    // The second message takes the place of the first; the two are never shown together.
    EXPECT_TRUE(showsText(&pane(), "Scan defaults were reset."));
    EXPECT_FALSE(showsText(&pane(), "Display settings were reset."));

    // Forgetting ignored drives offers them again and leaves the status alone.
    const DetectedVolume v = mounted("Spare", dir.file("spare"), "11111111-2222-3333-4444-555555555555");
    mount({v});
    app().refreshOnlineState();
    app().ignoreVolume(v);
    app().refreshOnlineState();
    // The drive must be gone from the offered list first, or finding it there after the button
    // would prove nothing.
    ASSERT_TRUE(app().unknownVolumes().isEmpty());
    pane().button("Forget Ignored Drives")->click();
    EXPECT_FALSE(defaults.contains("ignoredVolumeKeys"));
    // The drive comes back without another refresh from the test, so the button itself has to
    // bring the list up to date.
    ASSERT_EQ(app().unknownVolumes().size(), 1);
    EXPECT_EQ(app().unknownVolumes()[0].name, "Spare");
    EXPECT_EQ(pane().status(), "Scan defaults were reset.");
}

TEST_F(AdvancedSettingsTest, AToolFolderOfOurOwnDrivesTheSevenZipRow)
{
    const QString empty = dir.file("tools/empty"), some = dir.file("tools/some"), more = dir.file("tools/more");
    QDir().mkpath(empty);
    // Replaces the folders that are searched, so a 7-Zip installed on the machine running the test
    // cannot change the result.
    pane().setToolFolders({empty});
    ASSERT_EQ(pane().shownFeatures().size(), 3);
    EXPECT_EQ(pane().shownFeatures()[2], (AdvancedFeature{"7z archive listing (7-Zip)", false}));
    EXPECT_EQ(pane().sevenZipText(), "not installed");

    makeTool(some, "7za");
    makeTool(more, "7z");
    pane().setToolFolders({some, more});
    // The first folder holds 7za and the second 7z, and the second one wins: the order of names
    // counts before the order of folders.
    EXPECT_TRUE(pane().shownFeatures()[2].available);
    // Each name in every folder before the next name.
    EXPECT_EQ(pane().sevenZipText(), more + "/7z");
    makeTool(some, "7zz");
    // 7zz comes before 7z even though its folder is now listed last. Setting the folders again is
    // also what makes the pane look for the file just added.
    pane().setToolFolders({more, some});
    EXPECT_EQ(pane().sevenZipText(), some + "/7zz");
    EXPECT_TRUE(showsText(&pane(), some + "/7zz"));
}

TEST_F(AdvancedSettingsTest, TheFeatureRowsSayWhatWorksHere)
{
    // With no way to attach images and no 7-Zip path, only the middle row is available, so that
    // row depends on neither argument.
    EXPECT_EQ(AdvancedFeatures::rows(false, std::nullopt),
              (QList<AdvancedFeature>{{"Mount disk images (loop devices)", false},
                                      {"Time Machine machine detection", true},
                                      {"7z archive listing (7-Zip)", false}}));
    EXPECT_TRUE(AdvancedFeatures::rows(true, QString("/usr/bin/7z"))[0].available);
    // This run is root or has UDisks2, or neither; the pane says which.
    EXPECT_EQ(pane().shownFeatures()[0].available, AdvancedFeatures::canAttachImages());
    // Checked in one direction only: root can attach images, but a user who is not root may be
    // able to as well.
    if (::geteuid() == 0)
        EXPECT_TRUE(AdvancedFeatures::canAttachImages());
}

TEST_F(AdvancedSettingsTest, SampleDataButtonsReportWhenTheyAreDone)
{
    // The spy exists before the click because the signal may come during it. The count is looked
    // at first, since wait() sees only signals sent after it starts.
    QSignalSpy done(&pane(), &AdvancedSettings::sampleDataDone);
    pane().button("Load Sample Data")->click();
    ASSERT_TRUE(done.count() > 0 || done.wait(5000));
    EXPECT_EQ(importer->generated, 1);
    EXPECT_EQ(pane().status(), "Sample devices created.");
    pane().button("Remove Sample Data")->click();
    // Read straight after the click, so removal has to set its status before the click returns.
    EXPECT_EQ(pane().status(), "Sample devices removed.");
}

TEST_F(AdvancedSettingsTest, TheFileAccessButtonsOpenTheirHelpSections)
{
    QList<SettingsLinks::FileAccess> asked;
    // Records each request in order in place of opening a help window.
    SettingsLinks::setFileAccessOpener([&](SettingsLinks::FileAccess s, QWidget*) { asked << s; });
    pane().button("Drives and Volumes...")->click();
    pane().button("Folders and Permissions...")->click();
    EXPECT_EQ(asked, (QList<SettingsLinks::FileAccess>{SettingsLinks::FileAccess::drivesAndVolumes,
                                                       SettingsLinks::FileAccess::foldersAndPermissions}));
}

} // namespace
} // namespace qm::test
