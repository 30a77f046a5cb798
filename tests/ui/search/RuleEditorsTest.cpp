// The rule editors: the group's children and header, the row's field and
// value rules, and the size, date and time fields, which never rewrite a
// value just because they appeared.
#include "SearchViewFixture.h"

#include "AdvancedGroupView.h"
#include "AdvancedRowView.h"
#include "ItemKind.h"
#include "ValueFields.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>

using namespace qm;
using F = AdvancedField;
using O = AdvancedOp;

namespace {

class RuleEditorsTest : public test::SearchViewFixture {};

// Fills the three places where a rule keeps its input: value for a single text or the lower bound,
// value2 for the upper bound, values for a list of choices. Omitted arguments stay empty.
AdvancedRow rule(F field, O op, const QString& value = {}, const QString& value2 = {}, const QStringList& values = {})
{
    AdvancedRow r;
    r.field = field;
    r.op = op;
    r.value = value;
    r.value2 = value2;
    r.values = values;
    return r;
}

} // namespace

TEST(RowRules, SetFieldRepairsOperatorAndValues)
{
    // Here op is the operator expected after the change, and keepsValues says whether all three
    // value members survive or all three are cleared.
    struct Case {
        AdvancedRow before;
        F to;
        O op;
        bool keepsValues;
    };
    // Going from name to path turns "exactly" into "contains" but keeps "beach". From name to size
    // the text is dropped and the operator becomes eq. Size to duration keeps "between" with both
    // bounds, even though "1MB" is no duration. A date does not carry over to a time of day.
    // Choosing kind again on a kind rule keeps the operator but clears the choices.
    const Case cases[] = {
        {rule(F::name, O::exactly, "beach"), F::path, O::contains, true},
        {rule(F::name, O::contains, "beach"), F::size, O::eq, false},
        {rule(F::size, O::between, "1MB", "2MB"), F::duration, O::between, true},
        {rule(F::modified, O::gt, "2019"), F::created, O::gt, true},
        {rule(F::modified, O::eq, "2019"), F::modifiedtime, O::between, false},
        {rule(F::kind, O::isChoice, "image", {}, {"image", "video"}), F::ext, O::isChoice, false},
        {rule(F::kind, O::isNotChoice, "image", {}, {"image", "video"}), F::kind, O::isNotChoice, false},
        {rule(F::online, O::no), F::hidden, O::no, true},
        {rule(F::anywhere, O::regex, "x"), F::meaning, O::contains, true},
    };
    for (const Case& c : cases) {
        AdvancedRow r = c.before;
        AdvancedRowEdit::setField(r, c.to);
        EXPECT_EQ(r.field, c.to);
        EXPECT_EQ(r.op, c.op) << AdvancedFields::toRaw(c.to).toStdString();
        if (c.keepsValues) {
            EXPECT_EQ(r.value, c.before.value);
            EXPECT_EQ(r.value2, c.before.value2);
            EXPECT_EQ(r.values, c.before.values);
        } else {
            // All three members have to be empty; a leftover in just one of them could still be
            // read as the new field's value.
            EXPECT_TRUE(r.value.isEmpty() && r.value2.isEmpty() && r.values.isEmpty())
                << AdvancedFields::toRaw(c.to).toStdString();
        }
    }
}

TEST(RowRules, TogglesAndSummaries)
{
    AdvancedRow r = rule(F::kind, O::isChoice);
    EXPECT_EQ(AdvancedRowEdit::summary(r, QStringLiteral("Choose kinds")), "Choose kinds");
    // A single kind held in value alone counts as chosen.
    r.value = QStringLiteral("image");
    EXPECT_TRUE(AdvancedRowEdit::isOn(r, QStringLiteral("image")));
    EXPECT_EQ(AdvancedRowEdit::summary(r, QStringLiteral("Choose kinds")), "image");
    // The first toggle has to carry the lone value over into the list: value "image" with an empty
    // list becomes "image", "video". Otherwise the earlier choice would be lost. Afterwards value
    // repeats the first entry of the list.
    AdvancedRowEdit::toggle(r, QStringLiteral("video"), true);
    EXPECT_EQ(r.values, (QStringList{"image", "video"}));
    EXPECT_EQ(r.value, "image");
    EXPECT_EQ(AdvancedRowEdit::summary(r, QStringLiteral("Choose kinds")), "image, video");
    AdvancedRowEdit::toggle(r, QStringLiteral("audio"), true);
    // kindValue() gives the stored form of a kind, here the lower-case "diskimage", which differs
    // from its menu title "Disk Image".
    AdvancedRowEdit::toggle(r, AdvancedRowEdit::kindValue(ItemKind::diskImage), true);
    EXPECT_EQ(r.values.back(), "diskimage");
    // Two choices are listed by name, but four are only counted.
    EXPECT_EQ(AdvancedRowEdit::summary(r, QStringLiteral("Choose kinds")), "4 selected");
    for (const QString& v : QStringList{"image", "video", "audio", "diskimage"})
        AdvancedRowEdit::toggle(r, v, false);
    EXPECT_TRUE(r.values.isEmpty());
    // value has to be emptied together with the list. As isOn() accepts a kind held in value
    // alone, a leftover there would still count as chosen.
    EXPECT_TRUE(r.value.isEmpty());
    EXPECT_EQ(AdvancedRowEdit::summary(r, QStringLiteral("Choose kinds")), "Choose kinds");
}

TEST(RowRules, CommaListsWeekdaysAndPlaceholders)
{
    AdvancedRow r = rule(F::ext, O::isChoice);
    // The text goes into value exactly as typed, while values gets the trimmed entries, and only
    // if there is more than one. So " jpg ," keeps its space and comma in value and leaves the
    // list empty.
    AdvancedRowEdit::setCommaText(r, QStringLiteral("jpg, png"));
    EXPECT_EQ(r.value, "jpg, png");
    EXPECT_EQ(r.values, (QStringList{"jpg", "png"}));
    AdvancedRowEdit::setCommaText(r, QStringLiteral(" jpg ,"));
    EXPECT_EQ(r.value, " jpg ,");
    EXPECT_TRUE(r.values.isEmpty());
    // When both are filled, the list wins over value, so "raw" does not appear.
    EXPECT_EQ(AdvancedRowEdit::commaText(rule(F::ext, O::isChoice, "raw", {}, {"a", "b"})), "a, b");

    // Value holds a marker to show that the weekday helpers leave it alone: the title ignores it,
    // and it is unchanged at the end.
    AdvancedRow days = rule(F::weekday, O::isChoice, "keep");
    EXPECT_EQ(AdvancedRowEdit::weekdaysTitle(days), "Choose days");
    AdvancedRowEdit::setWeekends(days);
    // Each of the two presets replaces the whole list; after weekends and then weekdays, no
    // weekend day is left.
    AdvancedRowEdit::setWeekdays(days);
    EXPECT_EQ(days.values, (QStringList{"mon", "tue", "wed", "thu", "fri"}));
    EXPECT_EQ(days.value, "keep");
    EXPECT_EQ(AdvancedRowEdit::weekdaysTitle(days), "mon, tue, wed, thu, fri");

    EXPECT_EQ(AdvancedRowEdit::numberPlaceholder(F::duration), "e.g. 90m or 1:30:00");
    EXPECT_EQ(AdvancedRowEdit::numberPlaceholder(F::width), "pixels");
    EXPECT_EQ(AdvancedRowEdit::numberPlaceholder(F::depth), "number");
}

TEST_F(RuleEditorsTest, RowViewShowsTheEditorOfItsClass)
{
    AdvancedRowView meaning(app(), rule(F::meaning, O::contains));
    // qobject_cast gives null for another widget class, so the assertion below also checks which
    // kind of editor was chosen.
    auto* box = qobject_cast<QLineEdit*>(meaning.valueArea());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->placeholderText(), "describe what you are looking for");
    // A meaning rule offers no choice of operator in a combo box; a yes/no rule below has one
    // combo box and no text box.
    EXPECT_EQ(meaning.findChildren<QComboBox*>().size(), 0);

    AdvancedRowView flag(app(), rule(F::online, O::yes));
    EXPECT_EQ(flag.findChildren<QLineEdit*>().size(), 0);
    EXPECT_EQ(flag.findChildren<QComboBox*>().size(), 1);

    AdvancedRowView size(app(), rule(F::size, O::between, "1MB", "2MB"));
    EXPECT_EQ(size.findChildren<SizeField*>().size(), 2);
    QComboBox* op = size.findChildren<QComboBox*>().front();
    op->setCurrentIndex(op->findText(AdvancedOps::title(O::gte)));
    // Changing the index from code does not emit activated(), which Qt reserves for the user's
    // choice, so the test emits it itself.
    emit op->activated(op->currentIndex());
    // Widgets waiting for deleteLater() are still found as children, so the size fields are
    // counted after settle().
    settle();
    EXPECT_EQ(size.findChildren<SizeField*>().size(), 1);
    EXPECT_EQ(size.row().op, O::gte);
    // The upper bound stays in the row although its field is gone, so changing the operator loses
    // no input.
    EXPECT_EQ(size.row().value2, "2MB");

    QSignalSpy edits(&meaning, &AdvancedRowView::rowChanged);
    meaning.chooseField(F::kind);
    EXPECT_EQ(edits.count(), 1);
    // The editor has to be fetched again: changing the field replaced the text box, and the old
    // box pointer must not be used any more.
    auto* kinds = qobject_cast<QToolButton*>(meaning.valueArea());
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->text(), "Choose kinds");
    // The menu shows the title "Disk Image", while the row stores "diskimage".
    for (QAction* a : kinds->menu()->actions())
        if (a->text() == "Disk Image")
            a->trigger();
    EXPECT_EQ(meaning.row().value, "diskimage");
    // The same button carries the new text, so picking a kind updates the editor in place.
    EXPECT_EQ(kinds->text(), "diskimage");
}

TEST_F(RuleEditorsTest, TheDevicesMenuIsReadFromTheRegistryWhenItOpens)
{
    AdvancedRowView row(app(), rule(F::device, O::isChoice));
    auto* menu = qobject_cast<QToolButton*>(row.valueArea());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), "Choose devices");
    // The menu is still empty after construction; it is filled on aboutToShow, so it cannot show
    // an outdated list.
    EXPECT_TRUE(menu->menu()->actions().isEmpty());
    // A device added meanwhile is there when the menu opens, by its label.
    addDevice(QStringLiteral("Archive"));
    // Emitting the signal fills the menu without opening a popup, which would need a window and
    // user input.
    emit menu->menu()->aboutToShow();
    ASSERT_EQ(menu->menu()->actions().size(), 1);
    menu->menu()->actions()[0]->trigger();
    // The rule stores the device's label, not its id.
    EXPECT_EQ(row.row().value, "Archive");
    EXPECT_EQ(menu->text(), "Archive");
}

TEST_F(RuleEditorsTest, GroupAddsRulesAndGroupsAndRemovesChildren)
{
    // The last argument marks the view as the root: it gets no trash button and the wider margin
    // of 10. makeRoot() already brings one rule, which is why two additions below give three
    // children.
    AdvancedGroupView root(app(), AdvancedGroup::makeRoot(), true);
    EXPECT_EQ(root.trashButton(), nullptr);
    EXPECT_EQ(root.layout()->contentsMargins().left(), 10);
    QSignalSpy changes(&root, &AdvancedGroupView::groupChanged);

    root.addRuleButton()->click();
    root.addGroupButton()->click();
    ASSERT_EQ(root.group().children.size(), 3u);
    // A child is either a rule or a group, so row() has to be checked for null before its members
    // are read. Index 1 is the new rule, index 2 the new group.
    const AdvancedRow* added = root.group().children[1].row();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->field, F::anywhere);
    EXPECT_EQ(added->op, O::contains);
    const AdvancedGroup* nested = root.group().children[2].group();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->mode, GroupMode::any);
    // A new group starts with one rule, so it is never added empty.
    ASSERT_EQ(nested->children.size(), 1u);
    // Each click reports exactly one change.
    EXPECT_EQ(changes.count(), 2);

    // The buttons are found by the number of their GroupMode value, so the picker has to use those
    // numbers as ids.
    root.modePicker()->button(int(GroupMode::none))->click();
    EXPECT_EQ(root.group().mode, GroupMode::none);
    EXPECT_EQ(root.headerTailLabel()->text(), "of these rules (exclude them)");
    root.modePicker()->button(int(GroupMode::any))->click();
    EXPECT_EQ(root.headerTailLabel()->text(), "of these rules");

    // The nested group: its own trash button, a smaller margin, and its
    // edits reach the root.
    QList<AdvancedGroupView*> groups = root.findChildren<AdvancedGroupView*>();
    // findChildren() searches all levels but leaves out root itself, so the one result is the
    // nested group.
    ASSERT_EQ(groups.size(), 1);
    AdvancedGroupView* inner = groups.front();
    ASSERT_NE(inner->trashButton(), nullptr);
    EXPECT_EQ(inner->layout()->contentsMargins().left(), 8);
    inner->addGroupButton()->click();
    // The count is read through the root's own value: an edit in the inner view that did not
    // travel up would go unnoticed by whoever saves the root.
    EXPECT_EQ(root.group().children[2].group()->children.size(), 2u);
    // Removing the last rule of the nested group leaves the group in place.
    auto removeButtons = [](QWidget* w) {
        // The search covers nested groups too, so a group's result also holds the buttons of rules
        // deeper down. Callers have to narrow it where that matters.
        QList<QToolButton*> out;
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (b->accessibleName() == "Remove rule")
                out << b;
        return out;
    };
    QToolButton* innerRemove = nullptr;
    // The inner group now holds a rule and a further group with a rule of its own, so two buttons
    // match. Only the one whose row sits directly in the inner view belongs to the rule to be
    // removed.
    for (QToolButton* b : removeButtons(inner))
        if (b->parentWidget()->parentWidget() == inner || b->parentWidget()->parent() == inner)
            innerRemove = b;
    ASSERT_NE(innerRemove, nullptr);
    innerRemove->click();
    settle();
    ASSERT_EQ(root.group().children[2].group()->children.size(), 1u);
    // The surviving child is the further group, which shows that the right button was pressed.
    EXPECT_NE(root.group().children[2].group()->children[0].group(), nullptr);
    // The trash removes the whole subtree.
    inner->trashButton()->click();
    // The inner view belongs to the removed subtree, so its pointer is not used after this point.
    settle();
    ASSERT_EQ(root.group().children.size(), 2u);

    // Removing every rule of the root leaves it empty, header only.
    for (int i = 0; i < 2; ++i) {
        // The buttons are collected anew in each round, because a button found earlier may be gone
        // after a removal.
        removeButtons(&root).front()->click();
        settle();
    }
    EXPECT_TRUE(root.group().children.empty());
    EXPECT_TRUE(removeButtons(&root).isEmpty());
}

TEST(GroupRules, RemoveByIdKeepsTheOthersInOrder)
{
    AdvancedGroup g = AdvancedGroup::makeRoot();
    g.children.emplace_back(rule(F::name, O::contains, "b"));
    g.children.emplace_back(rule(F::name, O::contains, "c"));
    // The id is copied before the removal, since positions shift: "b" is at 1 and "c" at 2 behind
    // the initial rule, and afterwards "c" is at 1.
    const QUuid middle = g.children[1].id();
    AdvancedGroupEdit::remove(g, middle);
    ASSERT_EQ(g.children.size(), 2u);
    EXPECT_EQ(g.children[1].row()->value, "c");
    // An id that is not in the group removes nothing and is no error.
    AdvancedGroupEdit::remove(g, QUuid::createUuid());
    EXPECT_EQ(g.children.size(), 2u);
}

TEST(SizeFieldRules, ItReadsWithoutRewriting)
{
    struct Case {
        const char* text;
        const char* number;
        const char* unit;
    };
    // Units are matched without regard to case and shown in their usual spelling, with or without
    // a space before them. A bare number counts as bytes. Text that cannot be read, or none at
    // all, gives an empty number box with MB preselected.
    const Case cases[] = {
        {"10MB", "10", "MB"}, {"1.5gb", "1.5", "GB"}, {"2KiB", "2", "KiB"}, {"500", "500", "B"},
        {".5TB", ".5", "TB"}, {"abc", "", "MB"},     {"", "", "MB"},       {"3 tib", "3", "TiB"},
    };
    for (const Case& c : cases) {
        SizeField field(QString::fromLatin1(c.text));
        QSignalSpy writes(&field, &SizeField::textEdited);
        EXPECT_EQ(field.numberBox()->text(), c.number) << c.text;
        EXPECT_EQ(field.unitBox()->currentText(), c.unit) << c.text;
        // The value stays as it was given: "1.5gb" is not turned into "1.5GB", and "abc" survives
        // although the number box is empty. Merely opening a rule must not change it.
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(writes.count(), 0);
    }
    EXPECT_EQ(SizeField::units(), (QStringList{"B", "KB", "MB", "GB", "TB", "KiB", "MiB", "GiB", "TiB"}));
}

TEST(SizeFieldRules, EditingWritesNumberAndUnit)
{
    // The braces matter: with round brackets this would declare a function taking a function, not
    // a field.
    SizeField field{QString()};
    QSignalSpy writes(&field, &SizeField::textEdited);
    field.unitBox()->setCurrentText(QStringLiteral("GB"));
    emit field.unitBox()->activated(field.unitBox()->currentIndex());
    // A unit without a number is no size, so the text stays empty and does not become "GB".
    EXPECT_EQ(field.text(), "");
    field.numberBox()->setText(QStringLiteral("3"));
    // setText() does not emit textEdited(), so typing is imitated by emitting the signal by hand.
    emit field.numberBox()->textEdited(QStringLiteral("3"));
    EXPECT_EQ(field.text(), "3GB");
    field.numberBox()->clear();
    emit field.numberBox()->textEdited(QString());
    EXPECT_EQ(field.text(), "");
    // One write for each edit: unit, number, clearing. The first counts even though the text
    // stayed empty.
    EXPECT_EQ(writes.count(), 3);
}

TEST(DateAndTimeFields, PickersShowParsedValuesOrFallbacks)
{
    DateValueField relative(QStringLiteral("last-30-days"));
    // A relative date has no single day to show, so the picker falls back to today while the text
    // keeps the expression.
    EXPECT_EQ(relative.picker()->date(), QDate::currentDate());
    EXPECT_EQ(relative.text(), "last-30-days");
    // Picking a day replaces the relative text with an ISO date, in both the value and the text
    // box.
    relative.picker()->setDate(QDate(2024, 3, 1));
    EXPECT_EQ(relative.text(), "2024-03-01");
    EXPECT_EQ(relative.textBox()->text(), "2024-03-01");
    DateValueField exact(QStringLiteral("2019-06-15"));
    EXPECT_EQ(exact.picker()->date(), QDate(2019, 6, 15));

    TimeValueField empty{QString()};
    // An empty time is the exception among these fields: it is filled with noon at once, and
    // filledEmptyText() lets the owner know that the value changed without user input.
    EXPECT_EQ(empty.text(), "12:00");
    EXPECT_TRUE(empty.filledEmptyText());
    TimeValueField morning(QStringLiteral("08:30"));
    EXPECT_FALSE(morning.filledEmptyText());
    EXPECT_EQ(morning.picker()->time(), QTime(8, 30));
    QSignalSpy writes(&morning, &TimeValueField::textEdited);
    // stepUp() changes the section that is current, so the hour is selected first; 08:30 then
    // becomes 09:30.
    morning.picker()->setCurrentSection(QDateTimeEdit::HourSection);
    morning.picker()->stepUp();
    EXPECT_EQ(morning.text(), "09:30");
    EXPECT_EQ(writes.count(), 1);
    TimeValueField loose(QStringLiteral("8am"));
    // "8am" is not read as a time here: the picker shows noon, but the text stays until the user
    // changes it.
    EXPECT_EQ(loose.picker()->time(), QTime(12, 0));
    EXPECT_EQ(loose.text(), "8am");
}
