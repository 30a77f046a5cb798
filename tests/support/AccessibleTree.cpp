/*
 * Walks the accessible tree depth first from a widget and hands each valid, visible node to a
 * callback. Both public functions use that walk and the same choice of roles: one collects
 * descriptions of faulty controls, the other the controls' names. The root must be on show, since
 * a hidden widget ends the walk at once and both lists come back empty.
 */
#include "AccessibleTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QWidget>

#include <functional>

namespace qm::GuiTest {

namespace {

// A role not listed here is not reported itself, but walk still goes on to its children.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// Gives at most four ancestors, nearest first, as in "QFrame#bar < QWidget"; a null object gives
// an empty string.
QString where(QObject* object)
{
    QStringList chain;
    for (QObject* o = object ? object->parent() : nullptr; o && chain.size() < 4; o = o->parent())
        chain << QString::fromLatin1(o->metaObject()->className())
                     + (o->objectName().isEmpty() ? QString() : QLatin1Char('#') + o->objectName());
    return chain.join(QLatin1String(" < "));
}

QString describe(QAccessibleInterface* iface)
{
    // An accessible node need not have a QObject behind it; such a node shows "?" for its class.
    QObject* o = iface->object();
    return QStringLiteral("role %1 %2 '%3' text '%4' in %5")
        .arg(int(iface->role()))
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"))
        .arg(o ? o->objectName() : QString())
        .arg(iface->text(QAccessible::Description))
        .arg(where(o));
}

void walk(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    // The depth limit ends the recursion even if a tree leads back into itself.
    if (!iface || !iface->isValid() || depth > 60)
        return;
    // Returning before the children are visited leaves out the whole branch below a hidden node.
    if (iface->state().invisible)
        return;
    if (auto* w = qobject_cast<QWidget*>(iface->object()); w && !w->isVisible())
        return;
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), visit, depth + 1);
}

} // namespace

QStringList accessibilityFaults(QWidget* root)
{
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* iface) {
        if (!isControl(iface->role()))
            return;
        // A name made of blanks alone counts as missing.
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("unnamed: ") + describe(iface);
        // A segment of a one-of-many picker is a radio button to a screen
        // reader, not a check box.
        if (iface->role() == QAccessible::CheckBox)
            if (auto* b = qobject_cast<QAbstractButton*>(iface->object()))
                if (b->group() && b->group()->exclusive())
                    faults << QStringLiteral("a segment read as a check box: ") + describe(iface);
    });
    return faults;
}

QStringList accessibleNames(QWidget* root)
{
    QStringList names;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* iface) {
        // Unnamed controls are kept as empty strings, so the list has one entry per control.
        if (isControl(iface->role()))
            names << iface->text(QAccessible::Name);
    });
    return names;
}

}  // namespace qm::GuiTest
