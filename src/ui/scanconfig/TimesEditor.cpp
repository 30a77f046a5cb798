/*
 * Keeps one row of widgets per bound time and matches them by position only. Each action reads the
 * list from the binding, changes the copy and writes it back; adding, removing and leaving a field
 * then call refresh() to fit the rows to the list. Typing in a field skips that last step, so list
 * and rows stay in the same order until the field is left.
 */
#include "TimesEditor.h"

#include "ScheduleValueRules.h"
#include "SymbolIcons.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace Rules = ScheduleValueRules;

TimesEditor::TimesEditor(ValueBinding<QList<TimeOfDay>> times, QWidget* parent)
    : QWidget(parent), times_(std::move(times))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    add_ = new QToolButton;
    add_->setObjectName(QStringLiteral("addTime"));
    add_->setText(QStringLiteral("Add Time"));
    add_->setIcon(SymbolIcons::icon(QStringLiteral("plus.circle")));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setAutoRaise(true);
    column_->addWidget(add_, 0, Qt::AlignLeft);
    connect(add_, &QToolButton::clicked, this, [this] {
        times_.set(Rules::withAddedTime(times_.get()));
        refresh();
    });
    refresh();
}

TimesEditor::Row TimesEditor::makeRow()
{
    Row r;
    r.row = new QWidget;
    auto* line = new QHBoxLayout(r.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    r.time = new QTimeEdit;
    r.time->setObjectName(QStringLiteral("timeField"));
    r.time->setDisplayFormat(ScheduleValueRules::hourMinuteFormat(locale()));
    r.time->setAccessibleName(QStringLiteral("Time"));
    r.remove = new QToolButton;
    r.remove->setObjectName(QStringLiteral("removeTime"));
    r.remove->setIcon(SymbolIcons::icon(QStringLiteral("minus.circle")));
    r.remove->setToolTip(QStringLiteral("Remove this time"));
    r.remove->setAccessibleName(QStringLiteral("Remove this time"));
    r.remove->setAutoRaise(true);
    line->addWidget(r.time);
    line->addWidget(r.remove);
    line->addStretch(1);
    QTimeEdit* field = r.time;
    QToolButton* remove = r.remove;
    connect(field, &QTimeEdit::timeChanged, this, [this, field] { timeEdited(field); });
    connect(field, &QTimeEdit::editingFinished, this, [this, field] { fieldLeft(field); });
    connect(remove, &QToolButton::clicked, this, [this, remove] { removeAt(remove); });
    return r;
}

void TimesEditor::refresh()
{
    const QList<TimeOfDay> times = times_.get();
    // Rows are dropped from the end whichever time was removed; the loop below moves the remaining
    // times up into the rows that stay.
    while (rows_.size() > times.size()) {
        // Taken out of rows_ first, so a late signal from its widgets gets -1 from indexOf().
        // Deletion is deferred because the click being handled may come from this very row's
        // button.
        Row r = rows_.takeLast();
        r.row->hide();
        r.row->deleteLater();
    }
    while (rows_.size() < times.size()) {
        Row r = makeRow();
        // The index equals the number of rows so far, which puts the new row after them and above
        // the add button.
        column_->insertWidget(rows_.size(), r.row);
        rows_.append(r);
    }
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        // Filling a field must not count as an edit, or timeEdited() would write the list while it
        // is being shown.
        const QSignalBlocker quiet(rows_[i].time);
        const QTime shown = Rules::clockTime(times[i]);
        if (rows_[i].time->time() != shown)
            rows_[i].time->setTime(shown);
        rows_[i].remove->setEnabled(times.size() >= 2);
    }
}

// Signals carry the widget, not an index, because a row's position is only certain at the moment
// of the event; -1 means the row is gone.
qsizetype TimesEditor::indexOf(QObject* piece) const
{
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].time == piece || rows_[i].remove == piece)
            return i;
    return -1;
}

void TimesEditor::timeEdited(QTimeEdit* field)
{
    const qsizetype index = indexOf(field);
    const QList<TimeOfDay> times = times_.get();
    if (index < 0 || index >= times.size())
        return;
    times_.set(Rules::withReplacedTime(times, index, Rules::timeOfDay(field->time())));
}

// With 09:00 and 12:00, editing the first to 13:00 stores 13:00, 12:00; leaving the field stores
// 12:00, 13:00 and shows the rows in that order.
void TimesEditor::fieldLeft(QTimeEdit* field)
{
    if (indexOf(field) < 0)
        return;
    const QList<TimeOfDay> times = times_.get();
    const QList<TimeOfDay> ordered = Rules::sorted(times);
    // A field can be left without any edit, so the list is written only when sorting changed it.
    if (ordered != times)
        times_.set(ordered);
    refresh();
}

void TimesEditor::removeAt(QToolButton* button)
{
    const qsizetype index = indexOf(button);
    QList<TimeOfDay> times = times_.get();
    // Holds the rule of at least one time here too, apart from the disabled button.
    if (index < 0 || index >= times.size() || times.size() < 2)
        return;
    times.removeAt(index);
    times_.set(times);
    refresh();
}

QList<QTimeEdit*> TimesEditor::timeFields() const
{
    QList<QTimeEdit*> out;
    for (const Row& r : rows_)
        out.append(r.time);
    return out;
}

QList<QToolButton*> TimesEditor::removeButtons() const
{
    QList<QToolButton*> out;
    for (const Row& r : rows_)
        out.append(r.remove);
    return out;
}

} // namespace qm
