/*
 * Turns search matches into bold, yellow-backed format ranges and paints one line of text with
 * them, shortened by an ellipsis when it is too wide. The widget computes its ranges once, at
 * construction, and hands them to the same static paint() that takes any painter and rectangle.
 */
#include "HighlightedText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

namespace qm {

QList<QTextLayout::FormatRange> HighlightedText::formats(const QString& text,
                                                         const QList<SearchHighlighter::Pattern>& patterns,
                                                         bool matchCase)
{
    QList<QTextLayout::FormatRange> result;
    if (patterns.isEmpty() || text.isEmpty())
        return result;
    QColor yellow(255, 204, 0);
    yellow.setAlphaF(0.4);
    QTextCharFormat marked;
    marked.setBackground(yellow);
    marked.setFontWeight(QFont::Bold);
    // True when a position falls between the two halves of a surrogate pair. For a pair at indexes
    // 3 and 4, position 4 splits it while 3 and 5 do not.
    auto splitsCharacter = [&](qsizetype at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
    };
    for (const SearchHighlighter::Range& r : SearchHighlighter::ranges(text, patterns, matchCase)) {
        // A range that leaves the text or cuts a character is dropped whole, not trimmed.
        if (r.start < 0 || r.end > text.size() || splitsCharacter(r.start) || splitsCharacter(r.end))
            continue;
        if (r.start >= r.end)
            continue;
        result.append({int(r.start), int(r.end - r.start), marked});
    }
    return result;
}

void HighlightedText::paint(QPainter* painter, const QRect& rect, const QString& text,
                            const QList<QTextLayout::FormatRange>& formats, const QFont& font, const QColor& colour)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width far beyond any real line keeps the whole text on it, so naturalTextWidth() below
    // measures all of it.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    if (!line.isValid())
        return;
    if (line.naturalTextWidth() > rect.width() && text.size() > 1) {
        // Too long for its room: as much as fits, then "…", the marks kept
        // on what is left, instead of a name cut through a letter.
        const QString ellipsis(QChar(0x2026));
        const qreal room = rect.width() - QFontMetricsF(font).horizontalAdvance(ellipsis);
        // For 10 code units at most 8 are kept, and the ellipsis makes 9, so each recursive call
        // gets a shorter text.
        const int keep = std::clamp(line.xToCursor(std::max<qreal>(room, 0), QTextLine::CursorOnCharacter), 0,
                                    int(text.size()) - 2); // always shorter, so this ends
        QList<QTextLayout::FormatRange> kept;
        for (QTextLayout::FormatRange f : formats) {
            if (f.start >= keep)
                continue;
            // With keep at 7, a mark starting at 5 with length 4 is cut to 2, and one starting at
            // 7 or later is skipped. The ellipsis is never marked.
            f.length = std::min(f.length, keep - f.start);
            kept << f;
        }
        paint(painter, rect, text.left(keep) + ellipsis, kept, font, colour);
        return;
    }
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(colour);
    // Centres the line vertically in the rectangle.
    const qreal y = rect.top() + (rect.height() - line.height()) / 2.0;
    layout.draw(painter, QPointF(rect.left(), y));
    painter->restore();
}

HighlightedText::HighlightedText(const QString& text, const QList<SearchHighlighter::Pattern>& patterns,
                                 bool matchCase, QWidget* parent)
    : QWidget(parent), text_(text), formats_(formats(text, patterns, matchCase))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize HighlightedText::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    // Bold runs are a little wider than the plain text.
    const QFontMetrics metrics(formats_.isEmpty() ? font() : bold);
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

// A zero minimum width lets a layout squeeze the widget; paint() then shortens the text to fit.
QSize HighlightedText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void HighlightedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(&p, rect(), text_, formats_, font(), palette().color(foregroundRole()));
}

} // namespace qm
