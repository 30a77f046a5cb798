/*
 * Wraps children into lines with the same rule in two passes: measure() computes the space needed
 * and place() the rectangles. The size queries go through childSizes() and measure(), and
 * setGeometry() applies what place() returns. Both passes must break lines at the same points, or
 * the reported height would not match the drawn one.
 */
#include "FlowLayout.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace qm {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. They are deleted here because the base destructor can no longer
    // reach this class's takeAt().
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

FlowLayout* FlowLayout::withMargins(QWidget* owner, const QMargins& margins, int spacing)
{
    auto* around = new QVBoxLayout(owner);
    around->setContentsMargins(margins);
    auto* inner = new QWidget(owner);
    around->addWidget(inner);
    auto* flow = new FlowLayout(spacing, inner);
    flow->setContentsMargins(0, 0, 0, 0);
    return flow;
}

QSize FlowLayout::measure(const QList<QSize>& sizes, int spacing, std::optional<int> width)
{
    const int available = width.value_or(unspecifiedWidth);
    int x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSize& s : sizes) {
        // x is 0 only at the start of a line, so a child too wide for any line does not leave an
        // empty one above it.
        if (x > 0 && x + s.width() > available) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += s.width() + spacing;
        lineHeight = std::max(lineHeight, s.height());
        widest = std::max(widest, x);
    }
    // Sizes 100x20 and 50x30 with spacing 8 in a width of 120: the second would end at 158 and
    // wraps to y 28, giving 108x58.
    return {std::min(widest, available), y + lineHeight};
}

QList<QRect> FlowLayout::place(const QList<QSize>& sizes, int spacing, const QRect& bounds)
{
    QList<QRect> out;
    int x = bounds.left(), y = bounds.top(), lineHeight = 0;
    // QRect::right() is one short of the edge; the edge is left + width.
    const int rightEdge = bounds.left() + bounds.width();
    for (const QSize& s : sizes) {
        if (x + s.width() > rightEdge && x > bounds.left()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        out << QRect(QPoint(x, y), s);
        x += s.width() + spacing;
        lineHeight = std::max(lineHeight, s.height());
    }
    return out;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_ << item;
}

int FlowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Qt walks a layout until it gets null, so an index past the end must return that.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QSize> FlowLayout::childSizes() const
{
    QList<QSize> sizes;
    // Empty items, such as hidden widgets, take no room; setGeometry() has to leave out the same
    // ones.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            sizes << item->sizeHint();
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return measure(childSizes(), spacing_, width).height();
}

QSize FlowLayout::sizeHint() const
{
    return measure(childSizes(), spacing_, std::nullopt);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest single child, so a narrow column wraps instead
    // of forcing its parent wider.
    QSize least;
    for (const QSize& s : childSizes())
        least = least.expandedTo(s);
    return least;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that contentsRect() is derived from below, so this comes
    // first.
    QLayout::setGeometry(rect);
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown << item;
    QList<QSize> sizes;
    for (QLayoutItem* item : shown)
        sizes << item->sizeHint();
    // One rectangle comes back for each size in the same order, so places[i] belongs to shown[i].
    const QList<QRect> places = place(sizes, spacing_, contentsRect());
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(places[i]);
}

} // namespace qm
