#pragma once
// A layout that places its children side by side at their size hints and
// starts a new line when the next child would pass the right edge, like
// words in a paragraph. One spacing serves both between neighbours and
// between lines. Lines are left-aligned, children top-aligned within a line,
// and nothing is ever shrunk: a child wider than the width sits alone on its
// line and overflows.
//
// The width it reports includes the spacing after the last child of the
// widest line, and a layout asked without a width wraps at 600, so the
// dashboard and the inspector measure exactly as they place.
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace qm {

class FlowLayout : public QLayout {
public:
    static constexpr int unspecifiedWidth = 600;

    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // A flow inside `owner` with margins around it: the flow measures its
    // lines without margins of its own, so they go on a layout around it.
    static FlowLayout* withMargins(QWidget* owner, const QMargins& margins, int spacing);

    // The size needed for children of these ideal sizes within `width`
    // (unspecifiedWidth when absent); no children take 0 x 0.
    static QSize measure(const QList<QSize>& sizes, int spacing, std::optional<int> width);
    // Where each child goes inside `bounds`.
    static QList<QRect> place(const QList<QSize>& sizes, int spacing, const QRect& bounds);

    int flowSpacing() const { return spacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> childSizes() const;

    int spacing_;
    QList<QLayoutItem*> items_;
};

} // namespace qm
