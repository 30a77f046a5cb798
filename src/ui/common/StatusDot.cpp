/*
 * Paints a connection state as a small disc, either as a widget or through the static paint on a
 * painter the caller supplies. Both ways share color and side, so they look alike. The state is
 * also set as the accessible name, for users who cannot see the colour.
 */
#include "StatusDot.h"

#include "ThemeTints.h"

#include <QPainter>

namespace qm {

StatusDot::StatusDot(bool online, QWidget* parent) : QWidget(parent), online_(online)
{
    setFixedSize(side, side);
    setAccessibleName(label(online));
}

void StatusDot::setOnline(bool online)
{
    online_ = online;
    setAccessibleName(label(online));
    update();
}

QColor StatusDot::color(bool online, const QPalette& palette)
{
    // Both greys below come from the active group, so the dot does not change when its window
    // loses focus.
    if (online)
        return ThemeTints::color(Tint::Green, palette);
    // Grey, but no fainter than a graphic may be on any surface (a see-through
    // text colour fell to 2.4:1).
    return ThemeTints::towardsWindow(palette.color(QPalette::Active, QPalette::WindowText),
                                     palette.color(QPalette::Active, QPalette::Window), ThemeTints::surfaces(palette),
                                     ThemeTints::faintContrast + 0.3, 0.8);
}

void StatusDot::paint(QPainter& painter, const QRect& rect, bool online, const QPalette& palette)
{
    // The painter may be in use by a list delegate, so its state is put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(online, palette));
    const QRectF dot(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side);
    painter.drawEllipse(dot);
    painter.restore();
}

QString StatusDot::label(bool online)
{
    return online ? QStringLiteral("Online") : QStringLiteral("Offline");
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), online_, palette());
}

} // namespace qm
