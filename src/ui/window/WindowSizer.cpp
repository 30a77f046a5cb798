/*
 * Waits as an event filter for the window's first show, then compares its geometry with the size
 * rule on a later event loop turn and resizes it if needed. Each instance is a child of its window
 * and deletes itself after that one pass.
 */
#include "WindowSizer.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace qm {

std::optional<QRect> WindowSizer::frameFor(const QRect& frame, const std::optional<QRect>& available)
{
    if (frame.width() >= 1100)
        return std::nullopt;
    const QRect area = available.value_or(QRect(0, 0, 1440, 900));
    // An area of 1366 by 768 at the origin gives 1286 by 708, placed at 40, 30.
    const int width = std::min(area.width() - 80, 1360);
    const int height = std::min(area.height() - 60, 820);
    // Centre on the area's exact centre (QRect::center() rounds down).
    const double cx = area.x() + area.width() / 2.0;
    const double cy = area.y() + area.height() / 2.0;
    return QRect(int(cx - width / 2.0), int(cy - height / 2.0), width, height);
}

void WindowSizer::install(QWidget* window)
{
    window->installEventFilter(new WindowSizer(window));
}

WindowSizer::WindowSizer(QWidget* window) : QObject(window), window_(window) {}

bool WindowSizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Show) {
        // Dropped at once, so a second show before the timer fires cannot queue another pass. With
        // `this` as context, the timer call is cancelled if the window is destroyed first.
        window_->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            apply();
            deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowSizer::apply()
{
    QScreen* screen = window_->screen();
    const std::optional<QRect> available = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    if (const std::optional<QRect> frame = frameFor(window_->geometry(), available))
        window_->setGeometry(*frame);
}

} // namespace qm
