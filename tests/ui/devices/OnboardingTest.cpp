// The first-run window: which volumes start ticked, what "Add and Scan
// Selected" adds and queues, and that both buttons end the first run. Also
// that the window registers the device sheets and the dashboard.
#include "DeviceSheetFixture.h"

#include "ActiveScan.h"
#include "ContentRouter.h"
#include "Device.h"
#include "OnboardingModel.h"
#include "OnboardingView.h"
#include "ScanCoordinator.h"
#include "ScreenRegistry.h"
#include "SheetPresenter.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace qm::test {
namespace {

// present() changes the mounted volumes of the same core the window is built on, so a test can
// call it before open() or while the window is showing.
class OnboardingTest : public DeviceSheetFixture {
protected:
    // The tester stays attached to the model and ends the run at the first inconsistent signal or
    // index. It is in place before the window is shown, so it also watches the row changes caused
    // by later present() calls.
    OnboardingView& open()
    {
        auto* v = new OnboardingView(app(), dialog());
        tester = std::make_unique<QAbstractItemModelTester>(&v->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        dialog().show();
        return *v;
    }
    void present(const QList<DetectedVolume>& volumes)
    {
        mount(volumes);
        app().refreshOnlineState();
    }
    // Keeps the order of the scan list, so a test can compare the queue order as well as its
    // content.
    QStringList scannedLabels()
    {
        QStringList out;
        for (const ActiveScan* s : app().scans().scans())
            out << s->deviceLabel();
        return out;
    }
    // Reads the stored setting instead of asking the window. A setting that was never written
    // counts as not done.
    bool done() { return defaults.boolean(QStringLiteral("onboardingDone")).value_or(false); }
    // The tester watches a model that belongs to the view, so it is dropped before the base class
    // takes down the rest.
    void TearDown() override
    {
        tester.reset();
        DeviceSheetFixture::TearDown();
    }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Carries both facts that mark a startup disk, the internal kind and the internal flag. Each call
// returns an equal copy with the same mount path, so repeated calls stand for one and the same
// volume.
DetectedVolume startupDisk()
{
    DetectedVolume v = mounted("Computer", "/", "root-uuid", 250'000'000'000, 90'000'000'000);
    v.kind = DeviceKind::internalDrive;
    v.isInternal = true;
    return v;
}

// Volumes (and their facts) that arrive while the window is open, as at the
// first start, follow the same rule until the user ticks or unticks a box.
TEST_F(OnboardingTest, TheStartupDiskStartsUntickedALaterVolumeTickedUntilTheUserChooses)
{
    const DetectedVolume external = mounted("Backup", dir.file("Backup"), "u-backup", 500'000'000'000);
    present({startupDisk(), external});
    OnboardingView& view = open();
    // Ticks are kept as a set of mount paths, not row numbers, so they stay with their volumes
    // when the list changes.
    EXPECT_EQ(view.model().selected(), QSet<QString>{external.mountPath});
    EXPECT_EQ(OnboardingModel::rowText(external), "Backup (500 GB, External HDD)");
    EXPECT_EQ(view.model().data(view.model().index(0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(view.model().data(view.model().index(1), Qt::CheckStateRole).toInt(), Qt::Checked);

    const DetectedVolume later = mounted("Cards", dir.file("Cards"), "u-cards");
    // present() gives the complete list of mounted volumes, so the earlier ones are repeated here.
    // Leaving them out would unmount them.
    present({startupDisk(), external, later});
    ASSERT_EQ(view.model().rowCount(), 3);
    EXPECT_EQ(view.model().data(view.model().index(2), Qt::CheckStateRole).toInt(), Qt::Checked);
    QList<QCheckBox*> boxes = view.findChildren<QCheckBox*>("volumeCheck");
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
    EXPECT_TRUE(boxes[2]->isChecked());

    // Once the user has chosen, a volume that arrives starts unticked and
    // the choice stays.
    boxes[1]->click();
    const DetectedVolume stick = mounted("Stick", dir.file("Stick"), "u-stick");
    present({startupDisk(), external, later, stick});
    ASSERT_EQ(view.model().rowCount(), 4);
    // Backup was unticked by the click, Cards keeps the tick it got on arrival, and Stick came
    // after the click and gets none. That leaves Cards alone.
    EXPECT_EQ(view.model().selected(), QSet<QString>{later.mountPath});
    // Looked up again because the rows of the longer list need not be the widgets fetched before.
    boxes = view.findChildren<QCheckBox*>("volumeCheck");
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_FALSE(boxes[3]->isChecked());

    // An internal volume of another kind, and an internal-drive kind that is
    // not flagged internal, start ticked.
    DetectedVolume internalOther = startupDisk();
    internalOther.kind = DeviceKind::other;
    DetectedVolume looseInternalKind = startupDisk();
    looseInternalKind.isInternal = false;
    // Each copy drops one of the two facts startupDisk() sets, so it takes both together to leave
    // a box empty.
    EXPECT_TRUE(OnboardingModel::startsTicked(internalOther));
    EXPECT_TRUE(OnboardingModel::startsTicked(looseInternalKind));
}

TEST_F(OnboardingTest, TickedVolumesAreAddedAndQueuedInListOrder)
{
    const DetectedVolume a = mounted("Alpha", dir.file("Alpha"), "u-a");
    const DetectedVolume b = mounted("Bravo", dir.file("Bravo"), "u-b");
    const DetectedVolume c = mounted("Charlie", dir.file("Charlie"), "u-c");
    // Charlie comes first on purpose: the order is neither alphabetical nor the order of creation.
    // Since the ticks are an unordered set, the queue can only come out right if the volumes are
    // walked in list order.
    present({c, a, b});
    OnboardingView& view = open();
    view.addAndScanSelected();
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(scannedLabels(), (QStringList{"Charlie", "Alpha", "Bravo"}));
    EXPECT_EQ(app().devices().size(), 3);
    EXPECT_TRUE(app().unknownVolumes().isEmpty());
    EXPECT_TRUE(done());
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
}

TEST_F(OnboardingTest, AVolumeGoneSinceItWasTickedAddsNothingButTheRunEnds)
{
    const DetectedVolume a = mounted("Alpha", dir.file("Alpha"), "u-a");
    present({a});
    OnboardingView& view = open();
    // The same button is used before and after the volume goes, so it has to survive the
    // rebuilding of the list.
    auto* add = view.findChild<QPushButton*>("addAndScan");
    EXPECT_TRUE(add->isEnabled());
    present({});
    EXPECT_TRUE(view.findChild<QLabel*>("noVolumes"));
    EXPECT_TRUE(add->isEnabled()) << "the tick outlives the volume";
    // The ticked path no longer matches a mounted volume, so it is passed over. The first run is
    // still marked as done.
    add->click();
    EXPECT_TRUE(app().devices().isEmpty());
    EXPECT_TRUE(scannedLabels().isEmpty());
    EXPECT_TRUE(done());
}

TEST_F(OnboardingTest, SkipEndsTheRunAndAddsNothing)
{
    present({mounted("Alpha", dir.file("Alpha"), "u-a")});
    OnboardingView& view = open();
    view.findChild<QPushButton*>("skip")->click();
    EXPECT_TRUE(done());
    EXPECT_TRUE(app().devices().isEmpty());
    // Skipping does not ignore the volume; it stays among the unknown ones and can be added later.
    EXPECT_EQ(app().unknownVolumes().size(), 1);

    // With nothing mounted the main button is disabled.
    sheet.reset();
    present({});
    // A new window starts with an empty tick set, so its button is disabled. In the test above a
    // tick was left over from a vanished volume, and there the button stayed enabled.
    OnboardingView& empty = open();
    EXPECT_FALSE(empty.findChild<QPushButton*>("addAndScan")->isEnabled());
    EXPECT_EQ(empty.findChild<QLabel*>("fileAccessText")->text(),
              "Quillmarsh only reads your drives; it never writes to them. Folders it may not read are listed in the "
              "scan report and skipped; File Access Help explains how to grant read access.");
}

TEST(DeviceSheetRegistration, TheWindowKnowsTheDashboardAndTheThreeSheets)
{
    // The lookups below are static and need no core, hence a plain test without the fixture. They
    // can only find what this call has registered.
    registerScreens();
    EXPECT_TRUE(ContentRouter::hasRoute(ContentRoute::Screen::dashboard));
    EXPECT_TRUE(SheetPresenter::hasSheet(SheetPresenter::Trigger::ejectReport));
    EXPECT_TRUE(SheetPresenter::hasSheet(SheetPresenter::Trigger::newVolumePrompt));
    EXPECT_TRUE(SheetPresenter::hasSheet(SheetPresenter::Trigger::onboarding));
}

} // namespace
} // namespace qm::test
