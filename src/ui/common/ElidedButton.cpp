/*
 * Keeps the whole label in full_ and gives QPushButton only what fits. Both size hints measure
 * full_, so a shortened button can still ask for its full width.
 */
#include "ElidedButton.h"

#include "ElidedText.h"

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
    // The 2 matches the one elide() takes off: an advance of 100 asks for 104, and fit() gets 102
    // and keeps its slack of 2, so the text stays whole.
    return {ElidedText::wholeWidth(QFontMetrics(font()), full_) + 2, QPushButton::sizeHint().height()};
}

QSize ElidedButton::minimumSizeHint() const
{
    return {ElidedText::leastWidth(QFontMetrics(font()), full_) + 2, QPushButton::minimumSizeHint().height()};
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
    // The label is drawn flush left with no padding (a link).
    const QString shown = ElidedText::fit(QFontMetrics(font()), full_, mode_, width() - 2);
    if (shown != text())
        setText(shown);
}

} // namespace qm
