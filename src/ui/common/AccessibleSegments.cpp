#include "AccessibleSegments.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QToolButton>

namespace qm {

namespace {

bool isSegment(const QAbstractButton* b)
{
    return b->isCheckable() && b->group() && b->group()->exclusive();
}

class Segment : public QAccessibleWidget {
public:
    explicit Segment(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override
    {
        // Asked anew each time: the interface may be made before the
        // button joins its group.
        if (isSegment(button()))
            return QAccessible::RadioButton;
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!button()->accessibleName().isEmpty())
            return button()->accessibleName();
        QString name = button()->text();
        name.remove(QLatin1Char('&'));
        return name.isEmpty() ? button()->toolTip() : name;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

} // namespace

QAccessibleInterface* AccessibleSegments::interfaceFor(const QString&, QObject* object)
{
    // Check boxes and radio buttons read right as they are. A tool button
    // may be asked about before it is made checkable or joins its group
    // (the interface is kept from the first question on), so every plain
    // one gets the interface that decides its role when asked; a checkable
    // push button reads as a button otherwise, so only a segment gets it.
    auto* b = qobject_cast<QAbstractButton*>(object);
    if (!b || b->inherits("QCheckBox") || b->inherits("QRadioButton"))
        return nullptr;
    if (auto* tool = qobject_cast<QToolButton*>(b)) {
        if (tool->menu() || tool->popupMode() != QToolButton::DelayedPopup)
            return nullptr;
    } else if (!isSegment(b)) {
        return nullptr;
    }
    return new Segment(b);
}

void AccessibleSegments::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleSegments::interfaceFor);
        return true;
    }();
    (void)installed;
}

} // namespace qm
