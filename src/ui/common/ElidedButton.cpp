#include "ElidedButton.h"

#include <QEvent>
#include <QFontMetrics>

namespace qm {

ElidedButton::ElidedButton(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QPushButton(text, parent), full_(text), mode_(mode)
{
    setToolTip(text);
    setProperty("fullText", text);
}

QSize ElidedButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(full_) + 4, QPushButton::sizeHint().height()};
}

QSize ElidedButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {std::min(fm.horizontalAdvance(full_.left(3) + QChar(0x2026)) + 4, sizeHint().width()),
            QPushButton::minimumSizeHint().height()};
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedButton::elide()
{
    // The label is drawn flush left with no padding (a link), a little
    // room kept for the last glyph.
    const QFontMetrics fm(font());
    const int room = width() - 4;
    const QString shown = fm.horizontalAdvance(full_) <= room ? full_ : fm.elidedText(full_, mode_, std::max(room, 0));
    if (shown != text())
        setText(shown);
}

} // namespace qm
