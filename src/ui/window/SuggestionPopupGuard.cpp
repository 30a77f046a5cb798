#include "SuggestionPopupGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace qm {

SuggestionPopupGuard::SuggestionPopupGuard(QCompleter* completer, QObject* parent)
    : QObject(parent), completer_(completer)
{
    QAbstractItemView* popup = completer->popup();
    // The press is handed on here, once; the toolkit must not replay it too.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    // Installed after the completer's own filter, so it sees events first.
    popup->installEventFilter(this);
}

bool SuggestionPopupGuard::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* popup = completer_->popup();
    if (watched != popup)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closed_ = true;
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global)))
        return false;
    closed_ = true;
    popup->hide();
    // The press goes to the window under the pointer as if no list had been
    // open, so its release that follows completes a click there.
    QWidget* under = QApplication::widgetAt(global);
    QWindow* window = under ? under->window()->windowHandle() : nullptr;
    if (window && under->window() != popup) {
        const QPointF local = window->mapFromGlobal(press->globalPosition());
        QMouseEvent replay(QEvent::MouseButtonPress, local, local, press->globalPosition(), press->button(),
                           press->buttons(), press->modifiers(), press->pointingDevice());
        replay.setTimestamp(press->timestamp());
        QCoreApplication::sendEvent(window, &replay);
    }
    return true;
}

} // namespace qm
