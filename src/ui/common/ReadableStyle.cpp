/*
 * Corrects a few elements of the base style and hands the others on to QProxyStyle. Indicators are
 * drawn by the base and then outlined on top; the column arrow and the ticked menu item go to the
 * base with an altered copy of the option, as the caller's own is const. For a chosen segment the
 * ground is painted here and the style adds the label. The colours are derived by ThemeTints from
 * the option's palette at drawing time.
 */
#include "ReadableStyle.h"

#include "ThemeTints.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>
#include <QStyleOption>

namespace qm {

ReadableStyle::ReadableStyle(QStyle* base) : QProxyStyle(base) {}

QColor ReadableStyle::outline(const QPalette& palette)
{
    // The secondary tint is readable on every surface; an outline needs only
    // the faint floor, so it may lie half-way between it and the window. Every
    // check box drawn asks: the answer for the last palette is kept.
    struct Memo {
        qint64 key = -1;
        QColor colour;
    };
    // One memo per thread, so no lock is needed. It holds a single palette: a modified palette has
    // another cacheKey and is computed again, and the starting key of -1 makes the first call
    // compute.
    thread_local Memo memo;
    if (memo.key != palette.cacheKey()) {
        memo.colour = ThemeTints::towardsWindow(ThemeTints::secondary(palette), palette.color(QPalette::Window),
                                                ThemeTints::surfaces(palette), ThemeTints::faintContrast + 0.1, 0.6,
                                                0.05);
        memo.key = palette.cacheKey();
    }
    return memo.colour;
}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    // The column browser's arrow of an unselected row is drawn in a shade
    // that all but vanishes into a dark base: it takes the secondary tint.
    if (element == PE_IndicatorColumnViewArrow && !(option->state & State_Selected)) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            QStyleOptionViewItem readable(*item);
            const QColor tint = ThemeTints::secondary(option->palette);
            // Several roles are set so that the tint does not depend on which of them the base
            // style draws with. Without a colour group, setColor changes the active, inactive and
            // disabled colours alike.
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                                                   QPalette::Mid, QPalette::Dark, QPalette::Shadow})
                readable.palette.setColor(role, tint);
            QProxyStyle::drawPrimitive(element, &readable, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
        return;
    // A disabled indicator keeps the outline the base style gave it.
    if (!(option->state & State_Enabled))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(outline(option->palette), 1));
    // A pen 1 pixel wide is centred on its path, so moving the path in by half a pixel makes it
    // cover whole pixels: a box from 0 to 13 is stroked from 0 to 1 and from 12 to 13.
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorCheckBox)
        painter->drawRoundedRect(r, 1, 1);
    else
        painter->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

namespace {

// The widget is needed for its button group, which the option does not carry. With a null widget,
// or one that is no button, the cast gives null and normal drawing follows; so it does for a
// checked button without a group.
bool isChosenSegment(const QStyleOption* option, const QWidget* widget)
{
    const auto* b = qobject_cast<const QAbstractButton*>(widget);
    return b && (option->state & QStyle::State_On) && b->group() && b->group()->exclusive();
}

// Returns the caller's own option type, not the base class, because the style casts the option
// back to it when drawing the label. The disabled colours stay as they were.
template <class Option>
Option chosenLook(const Option& option)
{
    Option out(option);
    const ThemeTints::Chosen c = ThemeTints::chosen(option.palette);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        out.palette.setColor(group, QPalette::Button, c.fill);
        out.palette.setColor(group, QPalette::ButtonText, c.text);
        out.palette.setColor(group, QPalette::WindowText, c.text);
    }
    return out;
}

// The chosen segment's ground: the chosen fill, flat, in the button's shape.
void paintChosen(QPainter* painter, const QRect& rect, const QColor& fill)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

} // namespace

void ReadableStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    if (control == CC_ToolButton && isChosenSegment(option, widget))
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton look = chosenLook(*tool);
            paintChosen(painter, option->rect, ThemeTints::chosen(option->palette).fill);
            // The ground has covered the whole rect; only the label is confined to the button
            // part. CE_ToolButtonLabel comes back through drawControl, which passes it to the
            // base, so the overrides do not call each other in a loop.
            look.rect = proxy()->subControlRect(control, &look, SC_ToolButton, widget);
            proxy()->drawControl(CE_ToolButtonLabel, &look, painter, widget);
            return;
        }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ReadableStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == CE_PushButton && isChosenSegment(option, widget))
        if (const auto* push = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton look = chosenLook(*push);
            paintChosen(painter, option->rect, ThemeTints::chosen(option->palette).fill);
            look.rect = proxy()->subElementRect(SE_PushButtonContents, &look, widget);
            proxy()->drawControl(CE_PushButtonLabel, &look, painter, widget);
            return;
        }
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked && !item->icon.isNull()) {
            QStyleOptionMenuItem ticked(*item);
            // Only the copy loses its icon, so the menu's action keeps its symbol for when it is
            // unticked.
            ticked.icon = QIcon();
            QProxyStyle::drawControl(element, &ticked, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace qm
