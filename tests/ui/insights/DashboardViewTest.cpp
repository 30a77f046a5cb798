// The dashboard's texts while its figures load, fail and arrive, the risk
// rows and the loss simulation, the scanning spinner and the uncatalogued
// volumes, over a real core with a catalog source the test answers.
#include "DashboardFixture.h"

#include "ActiveScan.h"
#include "DashboardView.h"
#include "FileAccessLinks.h"
#include "ScanCoordinator.h"
#include "StatCard.h"
#include "ThemeTints.h"
#include "VolumeRecord.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qm::test {
namespace {

// A test moves the view along by answering the held source and then calling settle(), and reads
// the outcome through card() and text().
class DashboardViewTest : public DashboardFixture {
protected:
    // Built at the first call, which also sends the first request to the source. Devices, volumes
    // and the menu factory a test wants to see from the start must be in place before that.
    DashboardView& view()
    {
        if (!dashboard) {
            dashboard = std::make_unique<DashboardView>(app(), source);
            dashboard->resize(900, 1400);
            dashboard->show();
        }
        return *dashboard;
    }
    // The order counts: finished futures reach the view through the event loop, and only then can
    // a rebuild draw them. Rebuilding first would show the figures from before the answer.
    void settle()
    {
        QApplication::processEvents();
        view().rebuildNow();
    }
    // Joins value and detail so that one comparison covers both. A title without a card gives an
    // empty string, which fails that comparison.
    std::string card(const QString& title)
    {
        for (StatCard* c : view().findChildren<StatCard*>())
            if (c->title() == title)
                return (c->value() + " | " + c->detail()).toStdString();
        return {};
    }
    // A missing label reads as "(none)", which keeps it apart from a label that is there but
    // empty.
    std::string text(const char* name)
    {
        auto* l = view().findChild<QLabel*>(name);
        return l ? l->text().toStdString() : std::string("(none)");
    }
    // The view goes while the core it was built on is still there. The menu factory is static and
    // would otherwise carry over into the next test.
    void TearDown() override
    {
        dashboard.reset();
        FileAccessLinks::setMenuFactory({});
        QApplication::processEvents();
    }
    static DeviceRisk entry(const QString& id, const QString& label, int64_t files, int64_t bytes)
    {
        return DeviceRisk{id, label, files, bytes, 0, 0};
    }

    std::unique_ptr<DashboardView> dashboard;
};

TEST_F(DashboardViewTest, PlaceholdersShowWhileLoadingAndAfterAFailedLoad)
{
    addDevice("Alpha");
    // Called for its effect: it builds the view and so starts the first load.
    view();
    EXPECT_EQ(card("Single Copies"), "... | files on only one device");
    EXPECT_EQ(text("singleCopiesText"), "Calculating...");
    // The risk list uses the single ellipsis character, the line above three dots. The two
    // placeholders are separate texts.
    EXPECT_EQ(text("riskPlaceholder"), "Calculating\u2026");
    // fail() takes the front of the queue, so the test must stop here if nothing was asked.
    ASSERT_EQ(source->single.size(), 1u);
    HeldDashboardSource::fail(source->single);
    settle();
    ASSERT_EQ(source->risk.size(), 1u) << "the report is asked after a failed first step too";
    HeldDashboardSource::fail(source->risk);
    settle();
    // A dash stands for a load that has ended without a figure, three dots for one still under
    // way.
    EXPECT_EQ(card("Single Copies"), "- | files on only one device");
    EXPECT_EQ(text("singleCopiesText"), "Not calculated yet.");
    EXPECT_EQ(text("riskPlaceholder"), "Scan drives at Standard (with fingerprints) to estimate risk.");

    // A new revision loads again: the absent figure shows as loading, then
    // the answer; a figure that is there stays through the next reload.
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    // Lets the view notice the new revision and ask again, which puts a fresh promise in the queue
    // for the answer below.
    settle();
    EXPECT_EQ(card("Single Copies"), "... | files on only one device");
    HeldDashboardSource::answer(source->single, CatalogStore::FileTotals{12345, 2'500'000'000});
    settle();
    HeldDashboardSource::answer(source->risk, RiskReport{});
    settle();
    EXPECT_EQ(card("Single Copies"), "12,345 | 2.5 GB exist on one device only");
    // This reload is left unanswered, so the figures checked next can only be the ones kept from
    // the last load.
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    settle();
    EXPECT_EQ(card("Single Copies"), "12,345 | 2.5 GB exist on one device only");
    EXPECT_EQ(text("singleCopiesText"),
              "12,345 files (2.5 GB) exist on exactly one device - a single point of failure.");
    EXPECT_TRUE(view().findChild<QPushButton*>("reviewDuplicates"));
}

TEST_F(DashboardViewTest, TenRiskEntriesGiveEightRowsLargestFirst)
{
    Device* alpha = addDevice("Alpha");
    view();
    EXPECT_EQ(source->labels.size(), 0) << "asked only after the single copies";
    HeldDashboardSource::answer(source->single, CatalogStore::FileTotals{1, 1});
    // Events alone are enough here: the second request goes out when the first answer is
    // delivered, without a rebuild.
    QApplication::processEvents();
    EXPECT_EQ(source->labels.value(alpha->idText()), "Alpha");
    RiskReport report;
    // D0 gets 10 files and 10 MB, and each one after it a file and a megabyte less, down to D9. D7
    // is the exception with 0 files, though it keeps its 3 MB.
    for (int i = 0; i < 10; ++i)
        report.perDevice << entry(QUuid::createUuid().toString(QUuid::WithoutBraces), QString("D%1").arg(i),
                                  i == 7 ? 0 : 10 - i, int64_t(10 - i) * 1'000'000);
    HeldDashboardSource::answer(source->risk, report);
    settle();
    const QList<QLabel*> figures = view().findChildren<QLabel*>("riskFigure");
    ASSERT_EQ(figures.size(), 8);
    EXPECT_EQ(figures[0]->text(), "10 unique \u00b7 10 MB");
    // The eighth row is D7, and D8 and D9 with 2 MB and 1 MB are cut. Ranked by file count, D7
    // would have come last and been cut itself, so the order goes by bytes.
    EXPECT_EQ(figures[7]->text(), "0 unique \u00b7 3 MB");
    const QPalette& p = view().palette();
    EXPECT_EQ(figures[0]->palette().color(QPalette::WindowText), ThemeTints::color(Tint::Orange, p));
    // The colour follows the number of unique files, not the bytes: with none to lose the figure
    // is muted, even though the row still shows 3 MB.
    EXPECT_EQ(figures[7]->palette().color(QPalette::WindowText), ThemeTints::color(Tint::Secondary, p));
}

TEST_F(DashboardViewTest, SimulateNamesOnlyTheDevicePickedLastWithItsOwnAnswer)
{
    Device* alpha = addDevice("Alpha");
    Device* bravo = addDevice("Bravo");
    view();
    HeldDashboardSource::answer(source->single, CatalogStore::FileTotals{1, 1});
    QApplication::processEvents();
    RiskReport report;
    // The third entry has an id that no device in the registry carries. By size the rows come out
    // as Alpha, Bravo, Gone, which the button indexes below rely on.
    report.perDevice << entry(alpha->idText(), "Alpha", 3, 3000) << entry(bravo->idText(), "Bravo", 2, 2000)
                     << entry(QUuid::createUuid().toString(QUuid::WithoutBraces), "Gone", 1, 1000);
    HeldDashboardSource::answer(source->risk, report);
    settle();
    QList<QPushButton*> simulate = view().findChildren<QPushButton*>("simulate");
    ASSERT_EQ(simulate.size(), 3);

    simulate[0]->click();
    HeldDashboardSource::answer(source->loss, CatalogStore::FileTotals{3, 3000});
    settle();
    EXPECT_EQ(text("simulationLine"), "If Alpha failed: 3 files (3 KB) have no other copy.");

    // Picking Bravo drops Alpha's figures at once, and Alpha's late answer
    // to a second press is not shown beside Bravo's name.
    simulate = view().findChildren<QPushButton*>("simulate");
    // Both presses come before any answer, so two requests wait in the queue, Alpha's in front of
    // Bravo's.
    simulate[0]->click();
    simulate[1]->click();
    settle();
    EXPECT_EQ(text("simulationLine"), "(none)");
    // This completes the older request, Alpha's. Bravo is the current pick, so the figures have to
    // be dropped.
    HeldDashboardSource::answer(source->loss, CatalogStore::FileTotals{3, 3000});
    settle();
    EXPECT_EQ(text("simulationLine"), "(none)");
    HeldDashboardSource::answer(source->loss, CatalogStore::FileTotals{2, 2000});
    settle();
    EXPECT_EQ(text("simulationLine"), "If Bravo failed: 2 files (2 KB) have no other copy.");

    // A device no longer in the registry is picked but never named.
    view().findChildren<QPushButton*>("simulate")[2]->click();
    HeldDashboardSource::answer(source->loss, CatalogStore::FileTotals{1, 1000});
    settle();
    // The pick is recorded, yet no line appears: the name comes from the registry, not from the
    // label "Gone" in the report.
    EXPECT_TRUE(view().loader().lossPick());
    EXPECT_EQ(text("simulationLine"), "(none)");
}

TEST_F(DashboardViewTest, APausedScanShowsTheSpinnerInsteadOfRescan)
{
    Device* alpha = addDevice("Alpha");
    // Queuing a scan takes a volume record as well as a device, so one is stored and linked to
    // Alpha first.
    auto* record = new VolumeRecord("Alpha");
    app().container().insert(record);
    record->setDevice(alpha);
    app().container().save();
    // Rescan is offered for a device that is online, so Alpha has to be online for the button to
    // be there at all.
    app().setOnlineDeviceIDs({alpha->id()});
    view();
    EXPECT_TRUE(view().findChild<QPushButton*>("rescan"));
    EXPECT_FALSE(view().findChild<QWidget*>("scanSpinner"));
    ActiveScan* scan = app().scans().enqueue(*alpha, *record, dir.file("nowhere"), {}, {}, false);
    scan->setState(ActiveScan::State::paused());
    // Rebuilds directly instead of through settle(), so the test runs no event processing between
    // setting the paused state and drawing it.
    view().rebuildNow();
    EXPECT_TRUE(view().findChild<QWidget*>("scanSpinner"));
    EXPECT_FALSE(view().findChild<QPushButton*>("rescan"));
}

TEST_F(DashboardViewTest, UncataloguedVolumesOfferAddingUnlessAccessWasRefused)
{
    // Installed before the first view() call, because the rows are built then. A bare button with
    // a known name is enough to tell whether a row asked for the menu.
    FileAccessLinks::setMenuFactory([](QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setObjectName("permissionButtons");
        return b;
    });
    DetectedVolume plain = mounted("Plain", "/media/plain");
    DetectedVolume denied = mounted("Locked", "/media/locked");
    denied.accessIssue = VolumeAccessIssue::denied;
    DetectedVolume slow = mounted("Share", "/media/share");
    slow.accessIssue = VolumeAccessIssue::timedOut;
    // The rows follow this order, which the table below relies on: the row at index i is checked
    // against the case at index i.
    app().setUnknownVolumes({plain, denied, slow});
    view();
    const QList<QWidget*> rows = view().findChildren<QWidget*>("unknownVolumeRow");
    ASSERT_EQ(rows.size(), 3);
    struct Case {
        const char* what;
        bool enabled;
        bool menu;
        QString issue;
    } cases[] = {
        {"no issue", true, false, "(none)"},
        {"denied", false, true, "Permission needed. Quillmarsh cannot read this volume; see File Access Help."},
        {"timed out", true, true, "Waiting for access. The volume did not answer in time; a network share may be slow."},
    };
    // Only a refusal disables adding. A volume that timed out may still answer later, so it keeps
    // its button and shows the message and the menu as well.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->findChild<QPushButton*>("addToCatalog")->isEnabled(), cases[i].enabled) << cases[i].what;
        EXPECT_EQ(rows[i]->findChild<QToolButton*>("permissionButtons") != nullptr, cases[i].menu) << cases[i].what;
        auto* issue = rows[i]->findChild<QLabel*>("accessIssue");
        EXPECT_EQ(issue ? issue->text() : QString("(none)"), cases[i].issue) << cases[i].what;
    }
    rows[2]->findChild<QPushButton*>("addToCatalog")->click();
    ASSERT_TRUE(app().newVolumePrompt());
    // The prompt has to carry the volume of the row that was clicked, here the third, and not
    // simply the first unknown one.
    EXPECT_EQ(app().newVolumePrompt()->mountPath, "/media/share");
}

TEST_F(DashboardViewTest, AnEmptyRegistryShowsZerosAndTheEmptyState)
{
    view();
    EXPECT_EQ(card("Devices"), "0 | 0 online now");
    EXPECT_EQ(card("Cataloged Items"), "0 | files and folders");
    EXPECT_EQ(card("Total Size"), "Zero KB | across all devices");
    // isVisibleTo() asks whether the box would show inside the view, so the answer does not depend
    // on the window itself being visible.
    EXPECT_FALSE(view().findChild<QWidget*>("onlineBox")->isVisibleTo(&view()));
    EXPECT_FALSE(view().findChild<QWidget*>("unknownVolumesBox")->isVisibleTo(&view()));
    EXPECT_TRUE(view().findChild<QWidget*>("noDevices")->isVisibleTo(&view()));
    QStringList empty;
    // Rows 0 to 3 are the four attention lists. Their texts are searched among all labels of the
    // view, so this does not depend on where they sit or what they are named.
    for (int r = 0; r < 4; ++r)
        empty << Dashboard::attentionEmptyText(r);
    for (const QString& e : empty) {
        bool found = false;
        for (QLabel* l : view().findChildren<QLabel*>())
            found = found || l->text() == e;
        EXPECT_TRUE(found) << e.toStdString();
    }
    // The arguments are the row, the limit in months and the limit in days. Row 0 uses the 90
    // days, rows 1 and 2 the 6 months.
    EXPECT_EQ(Dashboard::attentionTitle(0, 6, 90), "Not scanned in 90+ days, or never");
    EXPECT_EQ(Dashboard::attentionTitle(1, 6, 90), "Not verified for bit rot in 6+ months, or never");
    EXPECT_EQ(Dashboard::attentionTitle(2, 6, 90), "Not seen for more than 6 months");
}

} // namespace
} // namespace qm::test
