#pragma once
// The timed slots of a schedule: one clock-time field per time, in list
// order, each with a button that removes it (disabled while only one time is
// left, so the list never empties through it), and "Add Time". Changing a
// field writes the new time in its place at once; the list is sorted when
// the field is left (focus moves on, or Return), so the row being typed in
// does not jump away under the cursor halfway through a time.
#include "TimeOfDay.h"
#include "ValueBinding.h"

#include <QList>
#include <QWidget>

class QTimeEdit;
class QToolButton;
class QVBoxLayout;

namespace qm {

class TimesEditor : public QWidget {
    Q_OBJECT
public:
    explicit TimesEditor(ValueBinding<QList<TimeOfDay>> times, QWidget* parent = nullptr);

    // Shows the bound list again (its owner calls this when it changed elsewhere).
    void refresh();

    // The pieces, for tests and the forms that host the editor.
    QList<QTimeEdit*> timeFields() const;
    QList<QToolButton*> removeButtons() const;
    QToolButton* addButton() const { return add_; }

private:
    struct Row {
        QWidget* row;
        QTimeEdit* time;
        QToolButton* remove;
    };
    Row makeRow();
    void timeEdited(QTimeEdit* field);
    void fieldLeft(QTimeEdit* field);
    void removeAt(QToolButton* button);
    qsizetype indexOf(QObject* piece) const;

    ValueBinding<QList<TimeOfDay>> times_;
    QVBoxLayout* column_;
    QList<Row> rows_; // one per bound time, in list order
    QToolButton* add_;
};

} // namespace qm
