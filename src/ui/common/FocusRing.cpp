/*
 * Keeps one overlay widget placed around the focused control, driven by a single event filter on
 * the application. A FocusIn event goes to follow(), which uses the focus reason to choose between
 * place() and hideRing(). Later moves, resizes, shows and hides of the same control pass through
 * the same filter to those two methods. The filter returns false throughout, so events still reach
 * their widgets.
 */
#include "FocusRing.h"

#include "ThemeTints.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace qm {

namespace {

constexpr int gap = 2;   // between the widget and the ring
constexpr int lineWidth = 2; // of the ring's line

class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // A guarded pointer: it turns null when the widget is destroyed, and paintEvent then draws
    // nothing.
    QPointer<QWidget> target;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!target)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeTints::chosen(target->palette()).fill, lineWidth));
        p.setBrush(Qt::NoBrush);
        // A pen stroke is centred on its path, so the path moves in by half the line, 1 pixel
        // here; otherwise the outer half would be cut off at the widget's edge.
        const qreal inset = lineWidth / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
};

FocusRing*& ring()
{
    static FocusRing* r = nullptr;
    return r;
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {}

void FocusRing::install()
{
    if (ring())
        return;
    ring() = new FocusRing(qApp);
    // The focus reason is only in the focus event: the application's filter
    // sees it before the widget does.
    qApp->installEventFilter(ring());
}

FocusRing* FocusRing::instance()
{
    return ring();
}

QWidget* FocusRing::target() const
{
    return ring_ && ring_->isVisible() ? target_.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::FocusIn) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == QApplication::focusWidget())
            follow(w, static_cast<QFocusEvent*>(event)->reason());
    } else if (event->type() == QEvent::FocusOut && watched == target_) {
        // A popup (a menu, the suggestion list) keeps the ring where it is.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            hideRing();
    } else if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            place();
            break;
        case QEvent::Hide:
            hideRing();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusRing::follow(QWidget* now, Qt::FocusReason reason)
{
    const bool fromKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                          || reason == Qt::ShortcutFocusReason;
    target_ = now;
    if (!fromKeys) {
        hideRing();
        // With no target, later move, resize and show events of the clicked widget no longer match
        // in the filter and cannot bring the ring up.
        target_ = nullptr;
        return;
    }
    place();
}

void FocusRing::hideRing()
{
    if (ring_)
        ring_->hide();
}

void FocusRing::place()
{
    QWidget* t = target_;
    // The ring is a child of the target's window and lies outside the target, so a target that is
    // itself a window has no room for one.
    if (!t || t->isWindow() || !t->isVisible()) {
        hideRing();
        return;
    }
    QWidget* window = t->window();
    // The ring dies with its parent window, which nulls ring_. When focus goes to another window,
    // the old ring is deleted and a new one is made there.
    if (!ring_ || ring_->parentWidget() != window) {
        delete ring_;
        ring_ = new RingWidget(window);
    }
    auto* r = static_cast<RingWidget*>(ring_.data());
    r->target = t;
    // 2 + 2 = 4 pixels on each side: a 100x30 widget at (10, 10) gets a 108x38 ring at (6, 6).
    // Near the window's border the intersection cuts the rectangle to what the window can show.
    const int out = gap + lineWidth;
    const QRect around(t->mapTo(window, QPoint(0, 0)), t->size());
    r->setGeometry(around.adjusted(-out, -out, out, out).intersected(window->rect()));
    r->raise();
    r->show();
    r->update();
}

} // namespace qm
