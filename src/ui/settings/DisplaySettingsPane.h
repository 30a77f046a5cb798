#pragma once
// The Display tab: every display preference of AppState's DisplayPrefs
// (how results and the device browser are presented by default, sorting and
// grouping, names, dates and byte counts) and which results-table columns
// show. Every control assigns its member at once through DisplayPrefs'
// setter, which stores it and tells every view that follows it; the pane
// keeps no state of its own and redraws whenever the preferences change,
// whoever changed them (a results header, the Advanced pane's reset).
//
// The only reset here is "Reset Columns": the hidden set back to "path"
// alone and the table's stored order and widths dropped.
//
// Main thread only.
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;

class DisplaySettingsPane : public QScrollArea {
    Q_OBJECT
public:
    explicit DisplaySettingsPane(AppState& app, QWidget* parent = nullptr);

    // The picker or toggle with this title, or null.
    QComboBox* picker(const QString& title) const;
    QCheckBox* toggle(const QString& title) const;
    // The toggle of a results-table column, by column id.
    QCheckBox* columnToggle(const QString& id) const;
    QPushButton* resetColumnsButton() const { return resetColumns_; }

    void resetColumns();

private:
    QComboBox* addPicker(QVBoxLayout* rows, const QString& title, const QList<std::pair<QString, QVariant>>& choices,
                         std::function<QVariant()> read, std::function<void(const QVariant&)> write);
    QCheckBox* addToggle(QVBoxLayout* rows, const QString& title, std::function<bool()> read,
                         std::function<void(bool)> write);
    void refresh();

    AppState& app_;
    struct Binding {
        QComboBox* picker = nullptr;
        QCheckBox* toggle = nullptr;
        std::function<QVariant()> read;
    };
    QHash<QString, Binding> bindings_;
    QList<QString> order_;
    QHash<QString, QCheckBox*> columns_;
    QPushButton* resetColumns_ = nullptr;
};

} // namespace qm
