// The Scanning tab over the real automatic-scan service: each schedule
// change is one write that sets the service, stores "scanSchedule" and runs
// one pass; the traversal switches keep the capture fields another pane
// stored; the exclusion text is trimmed into the stored list; the stepper
// sentences at their ends.
#include "RulesFixture.h"

#include "ScanningSettingsPane.h"
#include "SentenceStepper.h"
#include "TimesEditor.h"
#include "WeekdaysEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qm::test {
namespace {

// A quantity of 1 takes the singular ("1 scan", "1 day"), and a rescan interval of 0 has a
// sentence of its own rather than "0 days".
TEST(ScanningTexts, StepperSentencesAtTheirEnds)
{
    EXPECT_EQ(ScanningTexts::batteryThreshold(30), "30%");
    EXPECT_EQ(ScanningTexts::concurrency(1), "Run up to 1 scan at once");
    EXPECT_EQ(ScanningTexts::concurrency(4), "Run up to 4 scans at once");
    EXPECT_EQ(ScanningTexts::rescanInterval(0), "No minimum between automatic scans of a drive");
    EXPECT_EQ(ScanningTexts::rescanInterval(1), "At least 1 day between automatic scans of a drive");
    EXPECT_EQ(ScanningTexts::rescanInterval(2), "At least 2 days between automatic scans of a drive");
}

class ScanningPane : public RulesFixture {
protected:
    // Searches the whole child tree by object name. A miss is recorded as a failure but does not
    // stop the test, so the caller still gets the null pointer back. Without a template argument
    // it finds a plain QWidget, which is enough for checking a row's visibility.
    template <class T = QWidget>
    T* piece(ScanningSettingsPane& p, const char* name)
    {
        T* w = p.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Loads the schedule afresh from the defaults, so a check on it covers what was saved. A check
    // on service().schedule() covers what the service holds in memory.
    ScanSchedule stored() { return ScanSchedule::load(defaults); }
    // Passes the service made: each reads the power source once.
    int passesFrom(int readsBefore, int readsPerPass) const { return (power->reads - readsBefore) / readsPerPass; }
};

TEST_F(ScanningPane, OneScheduleChangeIsOneWriteSaveAndPass)
{
    ScanningSettingsPane pane(app());
    int reads = power->reads;
    // One pass run by hand measures how many power reads a pass costs, so the checks below don't
    // depend on a fixed number.
    service().tick();
    const int perPass = power->reads - reads;
    // With a cost of 0, the later comparisons would hold even if no pass ran, so the test ends
    // here in that case.
    ASSERT_GT(perPass, 0);

    // The baseline is taken again because the pass above has already raised the counter.
    reads = power->reads;
    piece<QCheckBox>(pane, "scheduleEnabled")->click();
    EXPECT_TRUE(service().schedule().enabled);
    EXPECT_TRUE(stored().enabled);
    EXPECT_EQ(power->reads - reads, perPass) << "exactly one pass";
    EXPECT_FALSE(piece<QLabel>(pane, "scheduleStatus")->text().isEmpty());
    EXPECT_TRUE(piece<QLabel>(pane, "scheduleStatus")->text().startsWith("Next scheduled scan: "));

    auto* times = piece<TimesEditor>(pane, "scheduleTimes");
    // The pane is never shown, so isVisible() would be false for its children whatever their
    // state. isHidden() tells whether the row itself was hidden.
    ASSERT_FALSE(times->isHidden());
    reads = power->reads;
    times->addButton()->click();
    EXPECT_EQ(power->reads - reads, perPass);
    // Times are minutes after midnight. The schedule already held 120 (02:00), and the button adds
    // the next hour, 120 + 60 = 180 (03:00).
    EXPECT_EQ(stored().times, (QList<TimeOfDay>{TimeOfDay{120}, TimeOfDay{180}}));

    // Off hides the rows and keeps the times; on brings them back unchanged.
    piece<QCheckBox>(pane, "scheduleEnabled")->click();
    EXPECT_TRUE(times->isHidden());
    EXPECT_EQ(stored().times.size(), 2);
    piece<QCheckBox>(pane, "scheduleEnabled")->click();
    EXPECT_FALSE(times->isHidden());
    // The hidden editor must come back with a field for both times, not just the stored list.
    EXPECT_EQ(times->timeFields().size(), 2);

    // A change made to the service elsewhere shows at once.
    ScanSchedule s = service().schedule();
    // This is a local copy, so nothing changes in the service or the pane until setSchedule()
    // passes it on.
    s.quietHoursEnabled = true;
    service().setSchedule(s);
    EXPECT_TRUE(piece<QCheckBox>(pane, "quietHours")->isChecked());
    EXPECT_FALSE(piece(pane, "quietRow")->isHidden());
}

TEST_F(ScanningPane, SteppersStopAtTheirEnds)
{
    ScanningSettingsPane pane(app());
    auto* battery = piece<SentenceStepper>(pane, "batteryThreshold");
    EXPECT_TRUE(battery->isHidden()) << "only while pausing on a low battery";
    // The threshold has a meaning only with this switch on, so the click is what reveals the
    // stepper.
    piece<QCheckBox>(pane, "lowBattery")->click();
    EXPECT_FALSE(battery->isHidden());
    EXPECT_EQ(battery->text(), "30%");
    // One step is 5 points: 30 becomes 35. It is stored at once, without a separate save.
    battery->stepBy(1);
    EXPECT_EQ(stored().batteryThresholdPercent, 35);
    // 95 is the upper end. A further step must neither reach 100 nor wrap round to the lowest
    // value.
    battery->setValue(95);
    battery->stepBy(1);
    EXPECT_EQ(battery->text(), "95%");
    // 5 is the lower end, so a step down leaves 5 in the stored schedule and not 0.
    battery->setValue(5);
    battery->stepBy(-1);
    EXPECT_EQ(stored().batteryThresholdPercent, 5);

    auto* concurrency = piece<SentenceStepper>(pane, "maxConcurrentScans");
    EXPECT_EQ(concurrency->text(), "Run up to 1 scan at once");
    // The stepper starts at its minimum of 1, since a limit of 0 would let no scan run.
    concurrency->stepBy(-1);
    EXPECT_EQ(concurrency->value(), 1);
    // 4 is the maximum. The last check reads the service, so the value must have got past the
    // widget to the place that holds the schedule.
    concurrency->setValue(4);
    concurrency->stepBy(1);
    EXPECT_EQ(concurrency->text(), "Run up to 4 scans at once");
    EXPECT_EQ(service().schedule().maxConcurrentScans, 4);

    auto* rescan = piece<SentenceStepper>(pane, "minRescanDays");
    EXPECT_EQ(rescan->text(), "At least 1 day between automatic scans of a drive");
    // From 1 the step goes to 0, which is a valid value here and means no minimum. The second step
    // down has to stay there and not turn negative.
    rescan->stepBy(-1);
    EXPECT_EQ(rescan->text(), "No minimum between automatic scans of a drive");
    rescan->stepBy(-1);
    EXPECT_EQ(stored().minRescanDays, 0);
    // 90 days is the upper end, so the step up leaves the stored value at 90.
    rescan->setValue(90);
    rescan->stepBy(1);
    EXPECT_EQ(stored().minRescanDays, 90);
}

TEST_F(ScanningPane, TraversalSwitchesKeepTheCaptureFieldsAnotherWriterStored)
{
    // The order matters: the pane is built while the old options are stored, so anything it
    // remembers from this moment is out of date by the time of the click.
    ScanningSettingsPane pane(app());
    // Another pane picks Deep after this one was made.
    ScanOptions other = ScanOptions::loadDefaults(defaults);
    // Applying the profile also turns on content indexing, as checked below. Audio transcription
    // is set separately, so both a field from the profile and one set by hand have to survive.
    other.apply(ScanProfile::deep);
    other.transcribeAudio = true;
    ScanOptions::saveDefaults(other, defaults);

    // The click has to change one field in the options as stored now. Writing back a full set read
    // when the pane was made would undo the other writer's choice.
    piece<QCheckBox>(pane, "includeHidden")->click();
    const ScanOptions saved = ScanOptions::loadDefaults(defaults);
    EXPECT_TRUE(saved.includeHidden);
    EXPECT_EQ(saved.profile, ScanProfile::deep);
    EXPECT_TRUE(saved.indexContent);
    EXPECT_TRUE(saved.transcribeAudio);
    // The exclusion list was touched by neither writer, so saving a switch must leave it at the
    // defaults.
    EXPECT_EQ(saved.excludePatterns, ScanOptions::defaultExcludePatterns());
}

TEST_F(ScanningPane, ExclusionTextIsTrimmedAndRestoreBringsBackTheDefaults)
{
    ScanningSettingsPane pane(app());
    auto* editor = piece<QPlainTextEdit>(pane, "excludePatterns");
    EXPECT_EQ(editor->toPlainText(), ScanOptions::defaultExcludePatterns().join('\n'));
    editor->setPlainText("  *.iso\t\n\n   \nnode_cache\n*.iso");
    // Five typed lines give three patterns: spaces and tabs round a pattern go, the empty line and
    // the line of spaces are dropped, and order is kept. The repeated "*.iso" stays, as duplicates
    // are not merged.
    EXPECT_EQ(ScanOptions::loadDefaults(defaults).excludePatterns, (QStringList{"*.iso", "node_cache", "*.iso"}));
    EXPECT_EQ(editor->toPlainText(), "  *.iso\t\n\n   \nnode_cache\n*.iso") << "the text stays as typed";
    // An emptied editor stores an empty list. Loading must return that empty list and not fall
    // back to the default patterns.
    editor->setPlainText("");
    EXPECT_TRUE(ScanOptions::loadDefaults(defaults).excludePatterns.isEmpty());

    // The click turns this switch off, which gives the restore button a changed value that it
    // could wrongly reset.
    piece<QCheckBox>(pane, "listArchives")->click();
    piece<QPushButton>(pane, "restoreDefaults")->click();
    const ScanOptions saved = ScanOptions::loadDefaults(defaults);
    EXPECT_EQ(saved.excludePatterns, ScanOptions::defaultExcludePatterns());
    EXPECT_FALSE(saved.listArchives) << "restoring the list leaves the switches alone";
    // Restoring refills the editor as well as the store; otherwise the empty text would still be
    // on show.
    EXPECT_EQ(editor->toPlainText(), ScanOptions::defaultExcludePatterns().join('\n'));
}

} // namespace
} // namespace qm::test
