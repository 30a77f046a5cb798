#pragma once
// A flat link-style button whose one-line label is shortened with "…" to the
// width it has (in the middle for paths, so the device and the file name
// stay) instead of being cut mid-glyph; the whole text is its tool tip and
// its "fullText" property.
#include <QPushButton>

namespace qm {

class ElidedButton : public QPushButton {
public:
    ElidedButton(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_;
};

} // namespace qm
