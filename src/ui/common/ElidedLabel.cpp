#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace qm {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    setToolTip(text);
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
    const QFontMetrics fm(font());
    // The advance of the last glyph may be under its drawn width.
    return {fm.horizontalAdvance(full_) + 2 + frameWidth(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const int few = fm.horizontalAdvance(full_.left(3) + QChar(0x2026)) + 2 + frameWidth();
    return {std::min(few, sizeHint().width()), QLabel::minimumSizeHint().height()};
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
    const QFontMetrics fm(font());
    const int room = contentsRect().width() - 2 * margin() - 2;
    const QString shown = fm.horizontalAdvance(full_) <= room ? full_ : fm.elidedText(full_, mode_, std::max(room, 0));
    if (shown != text())
        setText(shown);
}

} // namespace qm
