#pragma once
// One line of text with the stretches that match the current query marked
// (yellow at 40 % behind them, bold). The text is laid out as plain text
// with format ranges, never as rich text, so a file name that looks like
// markup is drawn as the characters it is. The widget draws one string;
// `paint` draws the same into a row of a list or table delegate.
#include "SearchHighlighter.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace qm {

class HighlightedText : public QWidget {
    Q_OBJECT
public:
    // The format ranges of the matches in `text`: none when there are no
    // patterns; a range whose ends fall outside the text or inside a
    // character is left out.
    static QList<QTextLayout::FormatRange> formats(const QString& text,
                                                   const QList<SearchHighlighter::Pattern>& patterns,
                                                   bool matchCase);
    // Draws `text` on one line in `rect`, vertically centred, clipped.
    static void paint(QPainter* painter, const QRect& rect, const QString& text,
                      const QList<QTextLayout::FormatRange>& formats, const QFont& font, const QColor& colour);

    HighlightedText(const QString& text, const QList<SearchHighlighter::Pattern>& patterns, bool matchCase,
                    QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    const QList<QTextLayout::FormatRange>& ranges() const { return formats_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QList<QTextLayout::FormatRange> formats_;
};

} // namespace qm
