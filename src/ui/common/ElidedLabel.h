#pragma once
// A one-line label that never cuts its text mid-glyph: when the room is too
// small it shows the text shortened with "…" (at the end for names, in the
// middle for paths, so both the start and the file name stay), and the whole
// text is its tool tip. Its size hint is the whole text; it may shrink to a
// few characters, so a row of such labels fits whatever width it is given.
#include <QLabel>

namespace qm {

class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    bool isElided() const { return text() != full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    int frameWidth() const;

    QString full_;
    Qt::TextElideMode mode_;
};

} // namespace qm
