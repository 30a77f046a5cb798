#pragma once
// Keeps a row of controls whole in a narrow column: whenever the row's
// layout needs more width than the row has with the buttons' names shown,
// the given tool buttons show their symbols only, each with its name as
// tool tip, and their names come back when the row is wide enough again.
#include <QList>
#include <QObject>
#include <QPointer>

class QLayout;
class QToolButton;
class QWidget;

namespace qm {

class IconsWhenNarrow : public QObject {
public:
    IconsWhenNarrow(QWidget* row, QLayout* layout, QList<QToolButton*> buttons);

    // Measures again: after buttons were shown or hidden.
    void refit();
    bool iconsOnly() const { return iconsOnly_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* row_;
    QLayout* layout_;
    QList<QPointer<QToolButton>> buttons_;
    bool iconsOnly_ = false;
    bool fitting_ = false;
};

} // namespace qm
