#pragma once
// The editor of one rule of the advanced builder: the field menu, the
// operator, and the value editor the field's value class calls for. It holds
// its own copy of the rule and reports every edit with rowChanged; the group
// around it puts the copy back into the tree. It never writes query text:
// what it stores in value, value2 and values is exactly what the query
// language reads once the sheet renders the tree.
//
// The rules of the editing live in AdvancedRowEdit as plain functions over
// the rule, so they can be checked without any widget.
#include "AdvancedRule.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;

namespace qm {

class AppState;
enum class ItemKind;

namespace AdvancedRowEdit {
// Another field for the rule: operator repaired, values kept only within a
// value class other than choice.
void setField(AdvancedRow& row, AdvancedField field);
// The chosen items of a list rule: `values`, else `value` alone, else none.
QStringList chosen(const AdvancedRow& row);
bool isOn(const AdvancedRow& row, const QString& value);
void toggle(AdvancedRow& row, const QString& value, bool on);
// The title of a kinds, devices or tags menu.
QString summary(const AdvancedRow& row, const QString& placeholder);
// The comma-list box: what it shows, and what typing into it stores.
QString commaText(const AdvancedRow& row);
void setCommaText(AdvancedRow& row, const QString& text);
QString numberPlaceholder(AdvancedField field);
// The value a kind rule stores for a kind ("diskimage" for disk images).
QString kindValue(ItemKind kind);
QString weekdaysTitle(const AdvancedRow& row);
void setWeekends(AdvancedRow& row);
void setWeekdays(AdvancedRow& row);
} // namespace AdvancedRowEdit

class AdvancedRowView : public QWidget {
    Q_OBJECT
public:
    AdvancedRowView(AppState& app, const AdvancedRow& row, QWidget* parent = nullptr);
    const AdvancedRow& row() const { return row_; }

    // For tests and the screenshots: the field menu button and the value
    // editor's area.
    QPushButton* fieldButton() const { return fieldButton_; }
    QWidget* valueArea() const { return valueArea_; }
    // Applies a field as the field menu does.
    void chooseField(AdvancedField field);

signals:
    void rowChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    static QString fieldButtonStyle();
    void rebuild();
    void edited();
    QWidget* operatorEditor();
    QWidget* valueEditor();
    QWidget* choiceEditor();
    QWidget* rangeEditor(const std::function<QWidget*(const QString&, bool second)>& make);
    // A menu of toggles; `entries` (label, value) is read again each time
    // the menu opens, so new devices and tags show at once.
    QToolButton* checkMenu(const QString& placeholder,
                           std::function<QList<std::pair<QString, QString>>()> entries);

    AppState& app_;
    AdvancedRow row_;
    QHBoxLayout* layout_;
    QPushButton* fieldButton_ = nullptr;
    QWidget* operator_ = nullptr;
    QWidget* valueArea_ = nullptr;
};

} // namespace qm
