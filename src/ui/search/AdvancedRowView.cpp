/*
 * Edits one rule through a field menu, an operator and a value editor, the last two rebuilt to fit
 * the chosen field. Input is written into row_ and then reported through edited(), so a listener
 * reading row() gets the new value. Single and range fields use value and value2, while lists use
 * values, with value standing in for a list of one. Corrections made while an editor is being
 * built are reported through the event loop, because nobody may be connected yet.
 */
#include "AdvancedRowView.h"

#include "AppState.h"
#include "BlankTrim.h"
#include "Device.h"
#include "ItemKind.h"
#include "ValueFields.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace qm {

using F = AdvancedField;
using T = AdvancedFieldType;

namespace AdvancedRowEdit {

void setField(AdvancedRow& row, AdvancedField field)
{
    row.changeField(field);
}

// Lets a rule that holds just value be handled as a list of one, so toggle and summary need no
// case of their own for it.
QStringList chosen(const AdvancedRow& row)
{
    if (!row.values.isEmpty())
        return row.values;
    if (!row.value.isEmpty())
        return {row.value};
    return {};
}

// Once values has items, value is ignored, so the two cannot disagree about what is ticked.
bool isOn(const AdvancedRow& row, const QString& value)
{
    return (row.values.isEmpty() ? QStringList{row.value} : row.values).contains(value);
}

void toggle(AdvancedRow& row, const QString& value, bool on)
{
    // Starting from chosen keeps an item that was stored in value alone. With value "a" and no
    // values, switching "b" on gives values {a, b} and value "a"; switching both off again leaves
    // both members empty. New items go to the end, so the order is that of the clicks.
    QStringList list = chosen(row);
    if (on) {
        if (!list.contains(value))
            list.append(value);
    } else {
        list.removeAll(value);
    }
    row.values = list;
    row.value = list.isEmpty() ? QString() : list.front();
}

QString summary(const AdvancedRow& row, const QString& placeholder)
{
    const QStringList items = chosen(row);
    if (items.isEmpty())
        return placeholder;
    // Three items are spelled out, as in "a, b, c"; a fourth turns the title into "4 selected",
    // which keeps the button short.
    if (items.size() <= 3)
        return items.join(QStringLiteral(", "));
    return QString::number(items.size()) + QStringLiteral(" selected");
}

QString commaText(const AdvancedRow& row)
{
    return row.values.isEmpty() ? row.value : row.values.join(QStringLiteral(", "));
}

// The typed text is kept whole in value, and values is filled only from two items up. "jpg, png"
// gives values {jpg, png}; "jpg" leaves values empty and lives in value. Blank pieces are dropped,
// so "jpg,,png" still counts as two.
void setCommaText(AdvancedRow& row, const QString& text)
{
    row.value = text;
    QStringList pieces;
    for (const QString& piece : text.split(u',')) {
        const QString item = trimBlanks(piece);
        if (!item.isEmpty())
            pieces.append(item);
    }
    row.values = pieces.size() >= 2 ? pieces : QStringList();
}

QString numberPlaceholder(AdvancedField field)
{
    switch (field) {
    case F::duration:
        return QStringLiteral("e.g. 90m or 1:30:00");
    case F::width:
    case F::height:
        return QStringLiteral("pixels");
    case F::bitrate:
        return QStringLiteral("e.g. 320kbps");
    case F::pages:
        return QStringLiteral("pages");
    default:
        return QStringLiteral("number");
    }
}

// The string is both what a tick stores and what isOn compares, so every kind must map to the same
// text each time the menu is filled.
QString kindValue(ItemKind kind)
{
    return kind == ItemKind::diskImage ? QStringLiteral("diskimage") : ItemKinds::toRaw(kind);
}

QString weekdaysTitle(const AdvancedRow& row)
{
    return row.values.isEmpty() ? QStringLiteral("Choose days") : row.values.join(QStringLiteral(", "));
}

// Replaces the whole day list instead of adding to it. The value member is left alone, which the
// title does not show since it reads values only.
void setWeekends(AdvancedRow& row)
{
    row.values = {QStringLiteral("sat"), QStringLiteral("sun")};
}

void setWeekdays(AdvancedRow& row)
{
    row.values = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                  QStringLiteral("fri")};
}

} // namespace AdvancedRowEdit

AdvancedRowView::AdvancedRowView(AppState& app, const AdvancedRow& row, QWidget* parent)
    : QWidget(parent), app_(app), row_(row)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);

    fieldButton_ = new QPushButton;
    // Inside a dialog a push button is otherwise an auto-default one, and Enter in a text box
    // could open the field menu.
    fieldButton_->setAutoDefault(false);
    fieldButton_->setMinimumWidth(130);
    fieldButton_->setStyleSheet(fieldButtonStyle());
    auto* menu = new QMenu(fieldButton_);
    for (const AdvancedFields::MenuGroup& group : AdvancedFields::groups()) {
        QMenu* sub = menu->addMenu(group.title);
        for (AdvancedField f : group.fields)
            sub->addAction(AdvancedFields::title(f), this, [this, f] { chooseField(f); });
    }
    fieldButton_->setMenu(menu);
    layout_->addWidget(fieldButton_);
    rebuild();
}

QString AdvancedRowView::fieldButtonStyle()
{
    // The field's title sits at the leading edge, as in the other rows.
    return QStringLiteral("QPushButton { text-align: left; padding-left: 8px; padding-right: 18px; }");
}

void AdvancedRowView::changeEvent(QEvent* event)
{
    // A styled button keeps the colours of the palette it was polished with.
    if (event->type() == QEvent::PaletteChange && fieldButton_) {
        // Clearing the sheet before setting it again makes Qt style the button anew, with the new
        // palette.
        fieldButton_->setStyleSheet(QString());
        fieldButton_->setStyleSheet(fieldButtonStyle());
    }
    QWidget::changeEvent(event);
}

// The rule is changed before the editors are rebuilt from it, and the signal comes last, when row_
// and the widgets agree.
void AdvancedRowView::chooseField(AdvancedField field)
{
    AdvancedRowEdit::setField(row_, field);
    rebuild();
    edited();
}

void AdvancedRowView::edited()
{
    emit rowChanged();
}

// Replaces all but the field button. The layout order is field button, operator if there is one,
// value editor, stretch; the combo's handler in operatorEditor relies on the stretch being last.
void AdvancedRowView::rebuild()
{
    fieldButton_->setText(AdvancedFields::title(row_.field));
    for (QWidget* old : {operator_, valueArea_})
        if (old) {
            layout_->removeWidget(old);
            old->deleteLater();
        }
    // Item 0 is the field button and stays. What is left after it is the old stretch, which would
    // otherwise pile up with each change of field.
    while (layout_->count() > 1)
        delete layout_->takeAt(1);
    // The operator has to come first: operatorEditor may correct row_.op, and rangeEditor reads it
    // to decide between one box and two.
    operator_ = operatorEditor();
    if (operator_)
        layout_->addWidget(operator_);
    valueArea_ = valueEditor();
    layout_->addWidget(valueArea_);
    layout_->addStretch(0);
}

// Returns null for a field without operators, shows a plain label when there is just one, and a
// combo for a real choice.
QWidget* AdvancedRowView::operatorEditor()
{
    const QList<AdvancedOp> ops = AdvancedOps::options(AdvancedFields::fieldType(row_.field), row_.field);
    if (ops.isEmpty())
        return nullptr;
    if (ops.size() == 1) {
        auto* label = new QLabel(AdvancedOps::title(ops.front()));
        label->setFixedWidth(60);
        label->setForegroundRole(QPalette::PlaceholderText);
        // A lone operator cannot be picked by the user, so a rule arriving with another one is
        // corrected here. During construction a direct signal would be lost, as the group connects
        // only after the constructor returns.
        if (row_.op != ops.front()) {
            row_.op = ops.front();
            // Reported once this editor is in place, like any other edit.
            QMetaObject::invokeMethod(this, &AdvancedRowView::edited, Qt::QueuedConnection);
        }
        return label;
    }
    auto* combo = new QComboBox;
    combo->setFixedWidth(170);
    for (AdvancedOp op : ops)
        combo->addItem(AdvancedOps::title(op), int(op));
    // indexOf gives -1 for an operator not on offer; the first entry is then shown instead of an
    // empty combo.
    combo->setCurrentIndex(std::max<qsizetype>(0, ops.indexOf(row_.op)));
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        const auto op = AdvancedOp(combo->itemData(index).toInt());
        if (op == row_.op)
            return;
        const bool wasBetween = row_.op == AdvancedOp::between;
        row_.op = op;
        // Only a move into or out of "between" changes the number of boxes. Any other switch keeps
        // the value editor, and with it the cursor. value2 is not cleared, so going back to
        // "between" shows the earlier upper value again.
        if (wasBetween != (op == AdvancedOp::between)) {
            // Only the value editor changes; the combo stays.
            layout_->removeWidget(valueArea_);
            valueArea_->deleteLater();
            // With the value editor taken out, the last item is the stretch. It is removed and
            // added anew so that it ends up behind the new editor.
            delete layout_->takeAt(layout_->count() - 1);
            valueArea_ = valueEditor();
            layout_->addWidget(valueArea_);
            layout_->addStretch(0);
        }
        edited();
    });
    return combo;
}

// Calls make for value, and for value2 as well under "between"; the flag tells make which of them
// its box must write to. make runs only during this call and is not kept.
QWidget* AdvancedRowView::rangeEditor(const std::function<QWidget*(const QString&, bool)>& make)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(make(row_.value, false));
    if (row_.op == AdvancedOp::between) {
        layout->addWidget(new QLabel(QStringLiteral("and")));
        layout->addWidget(make(row_.value2, true));
    }
    return box;
}

// Each editor starts from row_ and writes back on user input only: textEdited, activated and
// triggered do not fire when code sets a text, an index or a tick.
QWidget* AdvancedRowView::valueEditor()
{
    // The handlers copy this lambda, since they run long after valueEditor has returned.
    auto store = [this](bool second, const QString& t) {
        (second ? row_.value2 : row_.value) = t;
        edited();
    };
    switch (AdvancedFields::fieldType(row_.field)) {
    case T::text: {
        auto* box = new QLineEdit(row_.value);
        box->setMinimumWidth(220);
        box->setPlaceholderText(row_.field == F::meaning ? QStringLiteral("describe what you are looking for")
                                                         : QStringLiteral("text"));
        connect(box, &QLineEdit::textEdited, this, [store](const QString& t) { store(false, t); });
        return box;
    }
    case T::choice:
        return choiceEditor();
    case T::number:
        if (row_.field == F::size)
            return rangeEditor([this, store](const QString& v, bool second) -> QWidget* {
                auto* f = new SizeField(v);
                connect(f, &SizeField::textEdited, this, [store, second](const QString& t) { store(second, t); });
                return f;
            });
        return rangeEditor([this, store](const QString& v, bool second) -> QWidget* {
            auto* box = new QLineEdit(v);
            box->setFixedWidth(130);
            if (!second)
                box->setPlaceholderText(AdvancedRowEdit::numberPlaceholder(row_.field));
            connect(box, &QLineEdit::textEdited, this, [store, second](const QString& t) { store(second, t); });
            return box;
        });
    case T::date:
        return rangeEditor([this, store](const QString& v, bool second) -> QWidget* {
            auto* f = new DateValueField(v);
            connect(f, &DateValueField::textEdited, this, [store, second](const QString& t) { store(second, t); });
            return f;
        });
    case T::timeOfDay:
        return rangeEditor([this](const QString& v, bool second) -> QWidget* {
            auto* f = new TimeValueField(v);
            auto write = [this, second](const QString& t) {
                (second ? row_.value2 : row_.value) = t;
                edited();
            };
            connect(f, &TimeValueField::textEdited, this, write);
            // The field can put a time of its own into an empty box. It is stored at once so that
            // row_ matches what is shown, and reported later, when the editor is in place and the
            // group is connected.
            if (f->filledEmptyText()) {
                (second ? row_.value2 : row_.value) = f->text();
                QMetaObject::invokeMethod(this, &AdvancedRowView::edited, Qt::QueuedConnection);
            }
            return f;
        });
    case T::weekday: {
        auto* button = new QToolButton;
        button->setPopupMode(QToolButton::InstantPopup);
        button->setText(AdvancedRowEdit::weekdaysTitle(row_));
        auto* menu = new QMenu(button);
        // The short names are the stored values and the labels are made from them: "mon" is shown
        // as "Mon".
        for (const char* day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
            const QString v = QString::fromLatin1(day);
            QAction* a = menu->addAction(v.left(1).toUpper() + v.mid(1));
            a->setCheckable(true);
            a->setData(v);
            connect(a, &QAction::triggered, this, [this, v, button](bool on) {
                AdvancedRowEdit::toggle(row_, v, on);
                button->setText(AdvancedRowEdit::weekdaysTitle(row_));
                edited();
            });
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("Weekends"), this, [this, button] {
            AdvancedRowEdit::setWeekends(row_);
            button->setText(AdvancedRowEdit::weekdaysTitle(row_));
            edited();
        });
        menu->addAction(QStringLiteral("Weekdays"), this, [this, button] {
            AdvancedRowEdit::setWeekdays(row_);
            button->setText(AdvancedRowEdit::weekdaysTitle(row_));
            edited();
        });
        // Weekends and Weekdays change the list without touching the ticks, so these are set from
        // row_ each time the menu opens. The separator and the two presets are not checkable and
        // are skipped.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction* a : menu->actions())
                if (a->isCheckable())
                    a->setChecked(row_.values.contains(a->data().toString()));
        });
        button->setMenu(menu);
        return button;
    }
    case T::orientation: {
        auto* combo = new QComboBox;
        combo->setFixedWidth(140);
        combo->addItem(QStringLiteral("Choose"), QString());
        combo->addItem(QStringLiteral("Landscape"), QStringLiteral("landscape"));
        combo->addItem(QStringLiteral("Portrait"), QStringLiteral("portrait"));
        combo->addItem(QStringLiteral("Square"), QStringLiteral("square"));
        // An orientation that is not in the list gives -1 and falls back to "Choose", whose data
        // is empty; picking "Choose" clears the value.
        combo->setCurrentIndex(std::max(0, combo->findData(row_.value)));
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            row_.value = combo->itemData(i).toString();
            edited();
        });
        return combo;
    }
    case T::flag:
        break;
    }
    // A flag has nothing to enter, but it still gets an empty widget: valueArea_ is thus non-null
    // after rebuild, and the operator combo uses it without a check.
    return new QWidget;
}

QToolButton* AdvancedRowView::checkMenu(const QString& placeholder,
                                        std::function<QList<std::pair<QString, QString>>()> entries)
{
    auto* button = new QToolButton;
    button->setPopupMode(QToolButton::InstantPopup);
    button->setText(AdvancedRowEdit::summary(row_, placeholder));
    auto* menu = new QMenu(button);
    // Captures everything by value, entries included, because the connection below calls it long
    // after this method has ended.
    auto fill = [this, menu, button, placeholder, entries] {
        // clear deletes the old actions with their connections. It runs as the menu opens, not
        // from an action's own handler, so no action is deleted during its own signal.
        menu->clear();
        for (const auto& [label, value] : entries()) {
            QAction* a = menu->addAction(label);
            a->setCheckable(true);
            a->setChecked(AdvancedRowEdit::isOn(row_, value));
            const QString v = value;
            connect(a, &QAction::triggered, this, [this, v, button, placeholder](bool on) {
                AdvancedRowEdit::toggle(row_, v, on);
                button->setText(AdvancedRowEdit::summary(row_, placeholder));
                edited();
            });
        }
    };
    fill();
    connect(menu, &QMenu::aboutToShow, this, fill);
    button->setMenu(menu);
    return button;
}

QWidget* AdvancedRowView::choiceEditor()
{
    using Entries = QList<std::pair<QString, QString>>;
    switch (row_.field) {
    case F::kind:
        return checkMenu(QStringLiteral("Choose kinds"), [] {
            Entries entries;
            for (ItemKind k : ItemKinds::allCases())
                entries.append({ItemKinds::displayName(k), AdvancedRowEdit::kindValue(k)});
            return entries;
        });
    case F::device:
        return checkMenu(QStringLiteral("Choose devices"), [this] {
            Entries entries;
            // The label is also the stored value, so devices sharing a label are ticked and
            // unticked together.
            for (const Device* d : app_.devices())
                entries.append({d->label(), d->label()});
            return entries;
        });
    case F::tag:
        return checkMenu(QStringLiteral("Choose tags"), [this] {
            Entries entries;
            for (const TagUse& t : app_.tagList())
                entries.append({t.tag, t.tag});
            return entries;
        });
    default: {
        // The remaining choice fields take a typed comma list. The box is filled only here, so the
        // tidied form of the list does not replace the text while it is being typed.
        auto* box = new QLineEdit(AdvancedRowEdit::commaText(row_));
        box->setMinimumWidth(220);
        box->setPlaceholderText(row_.field == F::ext ? QStringLiteral("jpg, png") : QStringLiteral("text"));
        connect(box, &QLineEdit::textEdited, this, [this](const QString& t) {
            AdvancedRowEdit::setCommaText(row_, t);
            edited();
        });
        return box;
    }
    }
}

} // namespace qm
