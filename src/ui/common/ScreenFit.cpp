/*
 * Caps a wanted size at the work area of the parent window's screen: 1280 x 720 allows at most
 * 1264 x 672, and smaller sizes pass unchanged.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qm::ScreenFit {

QSize within(const QWidget* widget, QSize wanted)
{
    const QWidget* anchor = widget->parentWidget() ? widget->parentWidget()->window() : widget;
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QRect area = screen->availableGeometry();
    return wanted.boundedTo(QSize(area.width() - 16, area.height() - frameAllowance));
}

} // namespace qm::ScreenFit
