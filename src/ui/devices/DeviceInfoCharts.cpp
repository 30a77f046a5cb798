/*
 * Paints two small charts for device information: a ring of used against free space, and
 * horizontal bars with a label and a note each. Both follow the same path: a setter stores the
 * values and schedules a repaint, and the paint event works out all geometry afresh from the
 * current size, font and palette. Resizing or a theme change therefore needs no cached layout to
 * be rebuilt.
 */
#include "DeviceInfoCharts.h"

#include "ScaledFont.h"
#include "ThemeTints.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qm {

CapacityRing::CapacityRing(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

void CapacityRing::setValues(int64_t used, int64_t free)
{
    // Negative input counts as zero, so the fractions computed when painting stay between 0 and 1.
    used_ = std::max<int64_t>(used, 0);
    free_ = std::max<int64_t>(free, 0);
    update();
}

void CapacityRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double inset = outer.width() * (1.0 - innerRatio) / 2.0;
    const QRectF inner = outer.adjusted(inset, inset, -inset, -inset);
    // Both parts stand out from the window as a graphic must (3:1): the
    // free part a grey at that floor, the used part the chosen colour.
    const QColor freeColour = ThemeTints::towardsWindow(palette().color(QPalette::Text), palette().color(QPalette::Window),
                                                        ThemeTints::surfaces(palette()), ThemeTints::faintContrast + 0.2, 0.9);
    const QColor usedColour = ThemeTints::chosen(palette()).fill;
    // Added as doubles, because the sum of two large 64-bit counts could overflow as integers.
    const double total = double(used_) + double(free_);
    // Angles in sixteenths of a degree, clockwise from the top as a chart
    // reads: Qt counts counter-clockwise from three o'clock.
    auto sector = [&](double fromFraction, double fraction, const QColor& colour) {
        if (fraction <= 0)
            return;
        QPainterPath path;
        // With 25 used and 75 free, the used sector starts at 90 and sweeps -90, ending at three
        // o'clock; the free one starts at 0 and sweeps -270 back to the top.
        const double start = 90.0 - fromFraction * 360.0;
        const double sweep = -fraction * 360.0;
        path.arcMoveTo(outer, start);
        path.arcTo(outer, start, sweep);
        // Runs the inner arc backwards from where the outer one ended; arcTo adds the joining edge
        // itself, and closing the path adds the other. Sweeping the same way instead would make
        // the outline cross itself.
        path.arcTo(inner, start + sweep, -sweep);
        path.closeSubpath();
        p.fillPath(path, colour);
    };
    // With no space known the whole ring is drawn as free, which also avoids dividing by zero
    // below.
    if (total <= 0) {
        sector(0, 1, freeColour);
        return;
    }
    sector(0, double(used_) / total, usedColour);
    sector(double(used_) / total, double(free_) / total, freeColour);
}

KindBarChart::KindBarChart(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(minimumChartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void KindBarChart::setBars(const QList<Bar>& bars)
{
    bars_ = bars;
    // The size hint depends on the number of bars, so the layout has to ask for it again; a
    // repaint alone would keep the old height.
    updateGeometry();
    update();
}

QSize KindBarChart::sizeHint() const
{
    return {300, std::max<int>(minimumChartHeight, int(bars_.size()) * 22)};
}

QSize KindBarChart::minimumSizeHint() const
{
    return {160, minimumChartHeight};
}

void KindBarChart::paintEvent(QPaintEvent*)
{
    // Also protects the row height below, which divides by the number of bars.
    if (bars_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = scaledFont(font(), 0.85);
    const QFont noteFont = scaledFont(font(), 0.78);
    const QFontMetrics labels(labelFont);
    const QFontMetrics notes(noteFont);
    int labelWidth = 0;
    int noteWidth = 0;
    // Starts at 1 so that bars that are all zero do not cause a division by zero.
    int64_t largest = 1;
    for (const Bar& b : bars_) {
        labelWidth = std::max(labelWidth, labels.horizontalAdvance(b.kind));
        noteWidth = std::max(noteWidth, notes.horizontalAdvance(b.annotation));
        largest = std::max(largest, b.bytes);
    }
    labelWidth += 8;
    // The 6 covers the 4 pixel gap before the note and 2 spare pixels in its rectangle. At width
    // 300, with labels of 60 + 8 and notes of 50, bars get 176: the longest ends at 244 and its
    // note fills 248 to 300.
    const int barSpace = std::max(1, width() - labelWidth - noteWidth - 6);
    const double rowHeight = double(height()) / bars_.size();
    // Bars take 70% of the row up to 18 pixels: a 22 pixel row gives 15.4, a 40 pixel row 18.
    const double barHeight = std::min(rowHeight * 0.7, 18.0);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    const QColor bar = ThemeTints::color(Tint::Accent, palette());
    for (int i = 0; i < bars_.size(); ++i) {
        const Bar& b = bars_[i];
        const double top = i * rowHeight;
        const QRectF row(0, top, width(), rowHeight);
        p.setFont(labelFont);
        p.setPen(text);
        p.drawText(QRectF(0, top, labelWidth - 8, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, b.kind);
        // Lengths are relative to the largest bar, not to the sum, so half the largest value gets
        // half the space. Zero or negative values still show as a 1 pixel sliver.
        const double length = std::max(1.0, double(barSpace) * double(std::max<int64_t>(b.bytes, 0)) / double(largest));
        const QRectF barRect(labelWidth, row.center().y() - barHeight / 2, length, barHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(barRect, 2, 2);
        p.setFont(noteFont);
        p.setPen(secondary);
        p.drawText(QRectF(barRect.right() + 4, top, noteWidth + 2, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   b.annotation);
    }
}

} // namespace qm
