#pragma once
// The days of a schedule: seven small toggle buttons with the locale's
// short day names, in the order of the locale's week (the widget's locale,
// so a form can be shown in another one). A button is on while its day is
// in the bound set; the last day left cannot be switched off.
#include "ValueBinding.h"

#include <QList>
#include <QWidget>

#include <set>

class QPushButton;

namespace qm {

class WeekdaysEditor : public QWidget {
    Q_OBJECT
public:
    explicit WeekdaysEditor(ValueBinding<std::set<int>> weekdays, QWidget* parent = nullptr);

    void refresh();
    // In the order shown; each carries its weekday number (1 = Sunday) in the
    // "weekday" property.
    const QList<QPushButton*>& buttons() const { return buttons_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void paintButtons();

    ValueBinding<std::set<int>> weekdays_;
    QList<QPushButton*> buttons_;
};

} // namespace qm
