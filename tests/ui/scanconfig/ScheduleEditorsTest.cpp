// The schedule value editors against plain bound values: adding and
// re-ordering times, the remove buttons, the weekday buttons in the
// locale's week order with the last day kept on, and the three-state picker.
#include "ScheduleValueRules.h"
#include "TimeField.h"
#include "TimesEditor.h"
#include "TriStatePicker.h"
#include "WeekdaysEditor.h"

#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Flattens times to minutes after midnight so that expected values can be written as plain
// numbers, such as 120 for 02:00.
QList<int> minutes(const QList<TimeOfDay>& times)
{
    QList<int> out;
    for (const TimeOfDay& t : times)
        out.append(t.minutes);
    return out;
}

// The reverse of minutes(). It keeps the given order and any repeats, so a test can start from an
// unsorted list.
QList<TimeOfDay> times(std::initializer_list<int> m)
{
    QList<TimeOfDay> out;
    for (int v : m)
        out.append(TimeOfDay{v});
    return out;
}

// The new time is on the full hour after the latest time's hour, capped at 23. For {600, 180} the
// latest is 600, hour 10, so hour 11 gives 660. For 1410 the hour is 23 and stays 23, which gives
// 1380, earlier than the time already there.
TEST(ScheduleValueRules, AddingATimeGoesOneHourPastTheLatestAndStopsAt23)
{
    struct Case {
        QList<int> before;
        QList<int> after;
    } cases[] = {
        {{}, {120}},                   // an empty list starts at 02:00
        {{180}, {180, 240}},           // after 03:00 comes 04:00
        {{600, 180}, {600, 180, 660}}, // the latest hour counts, not the last one
        {{1410}, {1410, 1380}},        // after 23:30, 23:00 is appended unsorted
        {{1380}, {1380, 1380}},        // a repeat of 23:00 is allowed
        {{30}, {30, 60}},              // 00:30 is hour 0: the floor of 1 is for an empty list only
    };
    for (const Case& c : cases) {
        QList<TimeOfDay> before;
        for (int m : c.before)
            before.append(TimeOfDay{m});
        EXPECT_EQ(minutes(ScheduleValueRules::withAddedTime(before)), c.after);
    }
}

// Stored weekdays run from 1 for Sunday to 7 for Saturday, while Qt counts Monday as 1 and Sunday
// as 7. Passing one numbering where the other is expected shifts the days by one, so conversions
// go through qtDay().
TEST(ScheduleValueRules, WeekOrderFollowsTheFirstDayAndStoresSundayAsOne)
{
    EXPECT_EQ(ScheduleValueRules::weekdayOrder(Qt::Sunday), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ScheduleValueRules::weekdayOrder(Qt::Monday), (QList<int>{2, 3, 4, 5, 6, 7, 1}));
    // The order wraps after 7: a week starting on Saturday begins with 7 and goes on with 1.
    EXPECT_EQ(ScheduleValueRules::weekdayOrder(Qt::Saturday), (QList<int>{7, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ScheduleValueRules::qtDay(1), Qt::Sunday);
    EXPECT_EQ(ScheduleValueRules::qtDay(7), Qt::Saturday);
    // Removing the only day returns the set unchanged, so a schedule never ends up with no day
    // through this function. With two days, as in the next case, the removal goes through.
    EXPECT_EQ(ScheduleValueRules::withWeekday({4}, 4, false), (std::set<int>{4})) << "the last day stays";
    EXPECT_EQ(ScheduleValueRules::withWeekday({4, 5}, 4, false), (std::set<int>{5}));
    EXPECT_EQ(ScheduleValueRules::withWeekday({4}, 1, true), (std::set<int>{1, 4}));
}

class Editors : public ::testing::Test {
protected:
    // Builds a binding that reads and writes the caller's variable directly. It holds a reference,
    // so the variable has to outlive the editor, which is why the tests declare it first. The
    // optional counter goes up on every write, even one that leaves the value the same.
    template <class T>
    ValueBinding<T> bind(T& value, int* writes = nullptr)
    {
        return {[&value] { return value; }, [&value, writes](const T& v) {
                    value = v;
                    if (writes)
                        ++*writes;
                }};
    }
};

TEST_F(Editors, TimesAddAndChangeAndRemove)
{
    QList<TimeOfDay> value;
    TimesEditor editor(bind(value));
    // The list is empty, so the first time added is 02:00, stored as 120.
    editor.addButton()->click();
    EXPECT_EQ(minutes(value), (QList<int>{120}));
    ASSERT_EQ(editor.timeFields().size(), 1);
    EXPECT_FALSE(editor.removeButtons()[0]->isEnabled()) << "one time cannot be removed";

    // The variable is changed behind the editor's back. It gets no notice of this, so refresh() is
    // needed to rebuild the rows.
    value = times({180, 240});
    editor.refresh();
    ASSERT_EQ(editor.timeFields().size(), 2);
    EXPECT_TRUE(editor.removeButtons()[0]->isEnabled());
    EXPECT_TRUE(editor.removeButtons()[1]->isEnabled());

    // 04:00 changed to 01:15: written in place at once, moved first once left.
    QTimeEdit* second = editor.timeFields()[1];
    // Only the second entry changes, from 240 to 1 * 60 + 15 = 75. Sorting at this point would
    // move the row away while the user is still typing in it.
    second->setTime(QTime(1, 15));
    EXPECT_EQ(minutes(value), (QList<int>{180, 75}));
    // Setting a time from code does not emit editingFinished, so the test emits it to play the
    // part of leaving the field. This is the moment the list is sorted.
    emit second->editingFinished();
    EXPECT_EQ(minutes(value), (QList<int>{75, 180}));
    // The fields are fetched again instead of using the earlier pointer, because the row at a
    // given position may have changed with the sort.
    EXPECT_EQ(editor.timeFields()[0]->time(), QTime(1, 15));
    EXPECT_EQ(editor.timeFields()[1]->time(), QTime(3, 0));

    // Two rows at the same time both stay.
    editor.timeFields()[0]->setTime(QTime(3, 0));
    emit editor.timeFields()[0]->editingFinished();
    EXPECT_EQ(minutes(value), (QList<int>{180, 180}));

    // With two equal times, removing one row must take out one entry and not both.
    editor.removeButtons()[0]->click();
    EXPECT_EQ(minutes(value), (QList<int>{180}));
    ASSERT_EQ(editor.removeButtons().size(), 1);
    EXPECT_FALSE(editor.removeButtons()[0]->isEnabled());
}

// The order of the buttons follows the locale, but the stored numbers do not. The locale is set
// after the editor is built, so the buttons have to react to the change.
TEST_F(Editors, WeekdayButtonsFollowTheLocaleWeek)
{
    struct Case {
        const char* locale;
        QList<int> order;
        QString first;
    } cases[] = {
        {"en_US", {1, 2, 3, 4, 5, 6, 7}, "Sun"},
        {"en_GB", {2, 3, 4, 5, 6, 7, 1}, "Mon"},
    };
    for (const Case& c : cases) {
        std::set<int> days = {2};
        WeekdaysEditor editor(bind(days));
        editor.setLocale(QLocale(QString::fromLatin1(c.locale)));
        QList<int> order;
        // The stored day number travels with the button as a property, so it can be read whatever
        // the button's position or label.
        for (QPushButton* b : editor.buttons())
            order.append(b->property("weekday").toInt());
        EXPECT_EQ(order, c.order) << c.locale;
        EXPECT_EQ(editor.buttons().front()->text(), c.first) << c.locale;

        // Sunday switched on stores 1, wherever its button sits.
        QPushButton* sunday = editor.buttons()[c.order.indexOf(1)];
        sunday->click();
        EXPECT_EQ(days, (std::set<int>{1, 2})) << c.locale;
        EXPECT_TRUE(sunday->isChecked());
    }
}

TEST_F(Editors, TheLastWeekdayCannotBeSwitchedOff)
{
    std::set<int> days = {4};
    int writes = 0;
    WeekdaysEditor editor(bind(days, &writes));
    editor.setLocale(QLocale(QStringLiteral("en_US")));
    // In the US order the button at index i carries day i + 1, so index 3 is day 4, Wednesday. The
    // assertion below confirms this before the click.
    QPushButton* wednesday = editor.buttons()[3];
    ASSERT_EQ(wednesday->property("weekday").toInt(), 4);
    ASSERT_TRUE(wednesday->isChecked());
    // A click flips a checkable button by itself. Refusing to change the set is therefore not
    // enough: the editor also has to put the button back to checked.
    wednesday->click();
    EXPECT_EQ(days, (std::set<int>{4}));
    EXPECT_TRUE(wednesday->isChecked()) << "the button stays on";
}

// Three states share one optional value: index 0 is no value, so the global setting applies, 1 is
// true and 2 is false. Off has to be stored as false, since an empty value would mean the global
// setting.
TEST_F(Editors, TriStatePickerWritesFalseForOff)
{
    std::optional<bool> value;
    TriStatePicker picker(QStringLiteral("Extract metadata"), bind(value));
    EXPECT_EQ(picker.currentText(), "Use global setting");
    EXPECT_EQ(picker.title(), "Extract metadata");
    struct Step {
        int index;
        // The steps run from 2 down to 0 because the value starts empty: each one then has to
        // change it, and the last proves that it can be cleared again.
        std::optional<bool> written;
    } steps[] = {{2, false}, {1, true}, {0, std::nullopt}};
    for (const Step& s : steps) {
        emit picker.activated(s.index);
        EXPECT_EQ(value, s.written) << s.index;
    }
    // A value changed outside the picker shows only after refresh().
    value = true;
    picker.refresh();
    EXPECT_EQ(picker.currentText(), "On");
}

// Hours and minutes, whatever the locale's own short format carries.
TEST_F(Editors, TimesShowHoursAndMinutesOnly)
{
    // The default locale is shared by the whole process, so the one in force is kept here and put
    // back after the loop.
    const QLocale previous;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Finnish)}) {
        // This has to come before the editors are built, because a widget without a parent takes
        // its locale from the default.
        QLocale::setDefault(locale);
        TimeOfDay value{22 * 60 + 5};
        TimeField field(bind(value));
        QList<TimeOfDay> list{TimeOfDay{6 * 60 + 30}};
        TimesEditor editor(bind(list));
        // The cast gives both entries one type, as the list needs. value(0) yields null when there
        // are no fields, where indexing would read past the end, and the assertion then stops the
        // test.
        for (QTimeEdit* shown : {static_cast<QTimeEdit*>(&field), editor.timeFields().value(0)}) {
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->displayFormat().contains('s')) << locale.name().toStdString() << ": "
                                                                << shown->displayFormat().toStdString();
            EXPECT_TRUE(shown->displayFormat().contains('m')) << locale.name().toStdString();
            EXPECT_FALSE(shown->text().isEmpty());
        }
        // The expected text is formed with the same locale and format rule, so the check holds for
        // 12-hour and 24-hour styles alike.
        EXPECT_EQ(field.text(), QLocale().toString(QTime(22, 5), ScheduleValueRules::hourMinuteFormat(QLocale())));
    }
    QLocale::setDefault(previous);
}

// The conversion is plain minutes after midnight both ways: 1320 / 60 shows as 22:00, and 06:45 is
// written as 405, with no time zone shift.
TEST_F(Editors, TimeFieldWritesTheClockTimeAsItIs)
{
    TimeOfDay value{1320};
    TimeField field(bind(value));
    EXPECT_EQ(field.time(), QTime(22, 0));
    field.setTime(QTime(6, 45));
    EXPECT_EQ(value.minutes, 6 * 60 + 45);
}

} // namespace
} // namespace qm
