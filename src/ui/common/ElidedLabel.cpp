/*
 * Keeps the whole text in full_ and gives QLabel a version cut to the current width, redone on
 * resize, font change and new text.
 */
#include "ElidedLabel.h"

#include "ElidedText.h"

#include <QEvent>
#include <QFontMetrics>

namespace qm {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode)
{
    // Plain text, so that markup characters are drawn just as they are measured.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    setToolTip(text);
    // The hints depend on full_, which can change while the shown text stays the same, so the
    // layout is told here.
    updateGeometry();
    elide();
}

int ElidedLabel::frameWidth() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

QSize ElidedLabel::sizeHint() const
{
    return {ElidedText::wholeWidth(QFontMetrics(font()), full_) + frameWidth(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {ElidedText::leastWidth(QFontMetrics(font()), full_) + frameWidth(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    // contentsRect() already leaves out the contents margins; only margin() remains to be taken
    // off, once for each side.
    const QString shown = ElidedText::fit(QFontMetrics(font()), full_, mode_, contentsRect().width() - 2 * margin());
    if (shown != text())
        setText(shown);
}

} // namespace qm
