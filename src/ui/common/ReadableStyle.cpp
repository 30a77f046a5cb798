#include "ReadableStyle.h"

#include "ThemeTints.h"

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
    if (!(option->state & State_Enabled))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(outline(option->palette), 1));
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorCheckBox)
        painter->drawRoundedRect(r, 1, 1);
    else
        painter->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

} // namespace qm
