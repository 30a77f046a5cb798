// A device's rules editor over the real registry: every control reading
// and writing the stored rules text (empty for the defaults), the pattern
// text trimmed into the rules and left as typed, and the registry saved
// shortly after the last edit and when the editor goes away, a failed save
// reaching the alert.
#include "RulesFixture.h"

#include "DeferredRegistrySave.h"
#include "DeviceRulesEditor.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "SentenceStepper.h"
#include "TimesEditor.h"
#include "TriStatePicker.h"
#include "WeekdaysEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace qm::test {
namespace {

// The editor is never shown in these tests: controls are found by object name and driven directly,
// and results are read from the device's rules text or from a second store on the same folder.
class RulesEditor : public RulesFixture {
protected:
    // Matches on both type and object name, anywhere below the editor. A miss is recorded under
    // the name looked for, but null still comes back, because an ASSERT cannot be used in a
    // function that returns a value.
    template <class T = QWidget>
    T* piece(DeviceRulesEditor& e, const char* name)
    {
        T* w = e.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Asks for the widget's own hidden flag, since isVisible() would be false for every child of
    // an editor that has not been shown.
    static bool rowShown(QWidget* w) { return w && !w->isHidden(); }
    Device* device(const QString& label = QStringLiteral("Photos 2019")) { return addDevice(label); }
};

TEST_F(RulesEditor, EmptyRulesShowTheDefaults)
{
    Device* d = device();
    DeviceRulesEditor editor(app(), d->id());
    EXPECT_FALSE(piece<QCheckBox>(editor, "ignored")->isChecked());
    EXPECT_TRUE(piece<QCheckBox>(editor, "allowScanning")->isChecked());
    EXPECT_EQ(piece<QComboBox>(editor, "onConnect")->currentText(), "Use global setting");
    EXPECT_EQ(piece<QComboBox>(editor, "scheduleMode")->currentText(), "Use global schedule");
    EXPECT_FALSE(rowShown(piece(editor, "customTimes")));
    EXPECT_FALSE(rowShown(piece(editor, "customWeekdays")));
    EXPECT_FALSE(piece<QCheckBox>(editor, "ownInterval")->isChecked());
    EXPECT_FALSE(rowShown(piece(editor, "rescanInterval")));
    EXPECT_EQ(piece<QComboBox>(editor, "hashMode")->currentText(), "Use global setting");
    QStringList tri;
    // findChildren walks the children in order, so the list below fixes the sequence of the
    // pickers as well as their titles and texts.
    for (TriStatePicker* p : editor.findChildren<TriStatePicker*>())
        tri << p->title() + "=" + p->currentText();
    EXPECT_EQ(tri, (QStringList{"Extract metadata=Use global setting", "Generate thumbnails=Use global setting",
                                "Index file contents=Use global setting",
                                "Label photos (object detector)=Use global setting",
                                "Search by meaning=Use global setting"}));
    EXPECT_EQ(piece<QPlainTextEdit>(editor, "extraPatterns")->toPlainText(), "");
    EXPECT_FALSE(piece<QPushButton>(editor, "resetRules")->isEnabled());
    EXPECT_EQ(d->rulesJSON(), "") << "showing writes nothing";
}

TEST_F(RulesEditor, EveryControlWritesTheRulesAndBackAtTheDefaultsStoresNothing)
{
    Device* d = device();
    DeviceRulesEditor editor(app(), d->id());
    auto* schedule = piece<QComboBox>(editor, "scheduleMode");
    // Qt sends activated only for a choice by the user, so setCurrentIndex would not do here.
    // Emitting it by hand leaves the box's own index at 0, so the editor has to take the choice
    // from the signal's argument.
    emit schedule->activated(2);
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).scheduleMode, DeviceScanRules::ScheduleMode::custom);
    EXPECT_TRUE(d->rulesJSON().contains("\"scheduleMode\":\"custom\""));
    auto* times = piece<TimesEditor>(editor, "customTimes");
    ASSERT_TRUE(rowShown(times));
    // Custom mode with nothing entered yet starts from a single field at 03:00 and all weekdays.
    // The count is asserted because the next line indexes the list.
    ASSERT_EQ(times->timeFields().size(), 1);
    EXPECT_EQ(times->timeFields()[0]->time(), QTime(3, 0));
    auto* days = piece<WeekdaysEditor>(editor, "customWeekdays");
    ASSERT_TRUE(rowShown(days));
    for (QPushButton* b : days->buttons())
        EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(piece<QPushButton>(editor, "resetRules")->isEnabled());

    // The interval: on at 7, plural except at 1, off removes it.
    auto* own = piece<QCheckBox>(editor, "ownInterval");
    auto* stepper = piece<SentenceStepper>(editor, "rescanInterval");
    own->click();
    EXPECT_TRUE(rowShown(stepper));
    EXPECT_EQ(stepper->text(), "At least 7 days between automatic scans");
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).minRescanDays, 7);
    stepper->setValue(1);
    EXPECT_EQ(stepper->text(), "At least 1 day between automatic scans");
    // Zero is a stored value of its own, different from having no interval: 0 days stays in the
    // rules, and only the check box takes the field out.
    stepper->setValue(0);
    EXPECT_EQ(stepper->text(), "At least 0 days between automatic scans");
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).minRescanDays, 0) << "the stepper never removes it";
    // The range is 0 to 365: a step down from 0 stays at 0, and 400 is cut to 365.
    stepper->stepBy(-1);
    EXPECT_EQ(stepper->value(), 0);
    stepper->setValue(400);
    EXPECT_EQ(stepper->value(), 365);
    own->click();
    EXPECT_FALSE(rowShown(stepper));
    EXPECT_FALSE(DeviceScanRules::fromJson(d->rulesJSON()).minRescanDays);

    // Ignoring keeps the rest and disables nothing.
    piece<QCheckBox>(editor, "ignored")->click();
    EXPECT_TRUE(DeviceScanRules::fromJson(d->rulesJSON()).ignored);
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).scheduleMode, DeviceScanRules::ScheduleMode::custom);
    EXPECT_TRUE(piece<QComboBox>(editor, "onConnect")->isEnabled());
    auto* hash = piece<QComboBox>(editor, "hashMode");
    emit hash->activated(3);
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).hashMode, HashMode::full);
    // The first picker is "Extract metadata", by the order checked in the test above. Index 2
    // stores an explicit false and index 0 goes back to the global setting.
    TriStatePicker* metadata = editor.findChildren<TriStatePicker*>().front();
    emit metadata->activated(2);
    // Compared with false instead of using EXPECT_FALSE, which a value that is not set would pass
    // too.
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).extractMetadata, false);

    // Every control back by hand.
    emit metadata->activated(0);
    emit hash->activated(0);
    piece<QCheckBox>(editor, "ignored")->click();
    emit schedule->activated(0);
    EXPECT_FALSE(rowShown(times)) << "custom times are hidden, not forgotten";
    // The text is empty only if no field differs from its default, so one control left behind
    // would show here. The interval already went when its box was unticked, and the custom times
    // were never changed from what they started with.
    EXPECT_EQ(d->rulesJSON(), "") << "every field at its default again";
    EXPECT_FALSE(piece<QPushButton>(editor, "resetRules")->isEnabled());
}

TEST_F(RulesEditor, PatternsAreTrimmedAndResetEmptiesEverything)
{
    Device* d = device();
    // A second device with a pattern of its own, to show that the reset below stays with the
    // device being edited.
    Device* other = device("Archive");
    DeviceScanRules own;
    own.excludePatterns = {"*.tmp"};
    other->setRulesJSON(own.json());

    DeviceRulesEditor editor(app(), d->id());
    auto* patterns = piece<QPlainTextEdit>(editor, "extraPatterns");
    const QString typed = QString::fromUtf8("  cache  \n\n\t\u00a0build/*\u00a0\ncache");
    patterns->setPlainText(typed);
    EXPECT_EQ(DeviceScanRules::fromJson(d->rulesJSON()).excludePatterns, (QStringList{"cache", "build/*", "cache"}));
    // (The plain-text editor hands no-break spaces back as plain ones.)
    EXPECT_EQ(patterns->toPlainText(), QString(typed).replace(QChar(0xa0), ' ')) << "the text stays as typed";
    // Changes a field besides the patterns, so the reset has more than one thing to clear.
    emit piece<QComboBox>(editor, "onConnect")->activated(2);

    piece<QPushButton>(editor, "resetRules")->click();
    EXPECT_EQ(d->rulesJSON(), "");
    EXPECT_EQ(patterns->toPlainText(), "");
    EXPECT_EQ(piece<QComboBox>(editor, "onConnect")->currentText(), "Use global setting");
    EXPECT_FALSE(piece<QPushButton>(editor, "resetRules")->isEnabled());

    DeviceRulesEditor second(app(), other->id());
    EXPECT_EQ(piece<QPlainTextEdit>(second, "extraPatterns")->toPlainText(), "*.tmp");
    EXPECT_TRUE(piece<QPushButton>(second, "resetRules")->isEnabled());
}

TEST_F(RulesEditor, EditsReachTheStoreHalfASecondLaterOrWhenTheEditorGoes)
{
    Device* d = device();
    // Opens the folder afresh on each call, so it sees what was saved and not what the application
    // holds in memory. "<gone>" keeps a device that was never saved apart from one saved with
    // empty rules.
    auto stored = [&]() {
        RegistryStore copy(folder, RegistryStore::OpenMode::readOnly);
        Device* again = copy.find<Device>(d->id());
        return again ? again->rulesJSON() : QStringLiteral("<gone>");
    };
    {
        DeviceRulesEditor editor(app(), d->id());
        piece<QCheckBox>(editor, "allowScanning")->click();
        // Each edit starts the wait of 500 ms again. The first click is at 0 and the second at
        // 400, so at 800 nothing is saved although the first edit is older than the delay; at 900
        // both are saved together.
        scheduler->advance(DeferredRegistrySave::delayMs - 100);
        piece<QCheckBox>(editor, "ignored")->click();
        scheduler->advance(DeferredRegistrySave::delayMs - 100);
        EXPECT_EQ(stored(), "") << "a change 0.4 s ago holds the save back";
        scheduler->advance(100);
        const DeviceScanRules saved = DeviceScanRules::fromJson(stored());
        EXPECT_TRUE(saved.ignored);
        EXPECT_FALSE(saved.allowScanning);

        // The clock is not advanced after this edit, so only the end of the scope, which destroys
        // the editor, can bring it to the store.
        emit piece<QComboBox>(editor, "onConnect")->activated(3);
    }
    EXPECT_EQ(DeviceScanRules::fromJson(stored()).onConnect, DeviceScanRules::ConnectAction::never)
        << "closing the editor saves at once";
}

TEST_F(RulesEditor, AFailedSaveReachesTheAlert)
{
    Device* d = device();
    DeviceRulesEditor editor(app(), d->id());
    // From here the container refuses writes, so the edit still changes the rules in memory but
    // the save that follows fails.
    app().container().setQueryOnlyForTesting(true);
    piece<QCheckBox>(editor, "ignored")->click();
    // The edit itself raises nothing; the alert comes from the deferred save, once the delay has
    // passed.
    EXPECT_FALSE(app().alert());
    scheduler->advance(DeferredRegistrySave::delayMs);
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, AppState::saveFailedTitle);
    // Writing is allowed again before the editor is destroyed at the end of the test, as closing
    // it can save too.
    app().container().setQueryOnlyForTesting(false);
}

} // namespace
} // namespace qm::test
