#pragma once
// One row of controls that narrows the current search without touching its
// text: kinds, devices, availability, a size range, a modification-date
// range and whether removed items count. Every control reads and writes
// AppState's filters directly and the bar keeps nothing of its own, so it
// stays in step with the scope chips, which edit the same value.
//
// Hosting: the results view shows one over AppState, followed by a divider,
// while showFilterBar is set.
#include "SearchFilters.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace qm {

class AppState;

namespace FilterBarText {
QString kindLabel(const SearchFilters& filters);
QString deviceLabel(const SearchFilters& filters);
// Byte counts in the units the display setting chose (ByteCountFormat::format).
QString sizeLabel(const SearchFilters& filters);
// The captions and byte counts of the "At least" items; decimal whatever
// the display setting.
const QList<std::pair<QString, std::optional<qint64>>>& sizePresets();
bool modifiedChecked(const SearchFilters& filters);
// The Modified checkbox: one calendar year back from `now` up to now, or
// no dates at all.
void setModified(SearchFilters& filters, bool on, const QDateTime& now);
// A date picked in a From or To picker, at the time of day the bound had
// (or `now`'s when it had none), so picking today keeps today in range.
double pickedDate(const QDate& date, const std::optional<double>& bound, const QDateTime& now);
} // namespace FilterBarText

class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(AppState& app, QWidget* parent = nullptr);

    QToolButton* kindMenu() const { return kinds_; }
    QToolButton* deviceMenu() const { return devices_; }
    QToolButton* sizeMenu() const { return size_; }
    QButtonGroup* availability() const { return availability_; }
    QCheckBox* modified() const { return modified_; }
    QDateEdit* fromPicker() const { return from_; }
    QDateEdit* toPicker() const { return to_; }
    QCheckBox* includeRemoved() const { return removed_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void refresh();

    AppState& app_;
    QToolButton* kinds_;
    QToolButton* devices_;
    QToolButton* size_;
    QButtonGroup* availability_;
    QCheckBox* modified_;
    QDateEdit* from_;
    QLabel* toLabel_;
    QDateEdit* to_;
    QCheckBox* removed_;
    QPushButton* reset_;
};

} // namespace qm
