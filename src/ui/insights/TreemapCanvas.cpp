/*
 * Draws folders as tiles whose areas follow their sizes, and turns pointer events into signals
 * about the tile hit. Painting and hit testing both compute the layout from the current folders
 * and widget size, so they agree without a cache. The canvas doesn't change its own selection or
 * hover on a click or move: it emits a signal, and the host answers through the setters, which
 * repaint.
 */
#include "TreemapCanvas.h"

#include "ByteCountFormat.h"
#include "ThemeTints.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// The row's mismatch: the largest difference, in points, between a tile's
// length along the side and the row's thickness.
double mismatch(const QList<double>& areas, qsizetype from, qsizetype to, double side)
{
    double sum = 0;
    for (qsizetype k = from; k < to; ++k)
        sum += areas[k];
    // For areas 6 and 6 along a side of 4, the thickness is 12 / 4 = 3 and each length is 2, a
    // mismatch of 1. The first 6 alone is 1.5 thick and 4 long, a mismatch of 2.5.
    const double thickness = sum / side;
    double worst = 0;
    for (qsizetype k = from; k < to; ++k)
        worst = std::max(worst, std::abs(areas[k] / thickness - thickness));
    return worst;
}

struct Rgb {
    double r, g, b;
};
constexpr Rgb kPalette[8] = {
    {0.16, 0.42, 0.56}, {0.22, 0.55, 0.40}, {0.55, 0.38, 0.22}, {0.45, 0.28, 0.48},
    {0.50, 0.22, 0.28}, {0.30, 0.45, 0.55}, {0.35, 0.50, 0.30}, {0.48, 0.45, 0.22},
};

} // namespace

// Fills the rectangle row by row, each laid along the shorter side of what is left. The result has
// one rectangle per folder in the same order, and callers use the index for both lists.
QList<QRectF> TreemapCanvas::layout(const QList<FolderAggregate>& folders, const QSizeF& size)
{
    const qsizetype n = folders.size();
    QList<QRectF> out(n, QRectF(0, 0, 0, 0));
    int64_t total = 0;
    for (const FolderAggregate& f : folders)
        total += f.bytes;
    const double width = size.width();
    const double height = size.height();
    // Without bytes there is nothing to share out, and the division below would be by zero. Each
    // folder then keeps its empty rectangle.
    if (total <= 0 || width <= 1 || height <= 1)
        return out;

    QList<double> areas;
    areas.reserve(n);
    // Shares of the whole surface, so together the areas fill width times height.
    for (const FolderAggregate& f : folders)
        areas.append(double(f.bytes) / double(total) * width * height);

    double fx = 0, fy = 0, fw = width, fh = height;
    qsizetype next = 0;
    while (next < n) {
        const bool horizontal = fw < fh;
        const double side = horizontal ? fw : fh;
        qsizetype end = next + 1;
        // A zero area gets a row of its own, because its thickness of 0 would make mismatch()
        // divide zero by zero. Otherwise the row takes the next tile as long as its mismatch
        // doesn't grow. Sizes 6, 6 and 12 in a 6 by 4 space: the second 6 lowers the mismatch from
        // 2.5 to 1, the 12 would raise it to 5, so the row ends at two. It takes 3 of the width,
        // and the 12 fills the remaining 3 by 4.
        if (areas[next] != 0) {
            while (end < n && mismatch(areas, next, end + 1, side) <= mismatch(areas, next, end, side))
                ++end;
        }
        double rowArea = 0;
        for (qsizetype k = next; k < end; ++k)
            rowArea += areas[k];
        const double thickness = rowArea / side;
        double offset = 0;
        for (qsizetype k = next; k < end; ++k) {
            const double length = areas[k] / thickness;
            const double x = horizontal ? fx + offset : fx;
            const double y = horizontal ? fy : fy + offset;
            // A zero area or a used-up side gives NaN or infinity here. The tile becomes empty but
            // keeps its index, and offset stays usable for the next one.
            if (!std::isfinite(length) || !std::isfinite(thickness)) {
                out[k] = QRectF(x, y, 0, 0);
                continue;
            }
            out[k] = horizontal ? QRectF(x, y, length, thickness) : QRectF(x, y, thickness, length);
            offset += length;
        }
        if (std::isfinite(thickness)) {
            if (horizontal) {
                fy += thickness;
                // Rounding could take slightly more than is left, and a negative side would spoil
                // the following rows.
                fh = std::max(0.0, fh - thickness);
            } else {
                fx += thickness;
                fw = std::max(0.0, fw - thickness);
            }
        }
        next = end;
    }
    return out;
}

// Multiplies by 31 and adds each UTF-8 byte: "ab" gives 97 * 31 + 98 = 3105.
int64_t TreemapCanvas::nameHash(const QString& name)
{
    uint64_t hash = 0; // unsigned, so the wrap is defined; read back as two's complement
    for (const char byte : name.toUtf8())
        hash = hash * 31u + uint64_t(static_cast<unsigned char>(byte));
    return static_cast<int64_t>(hash);
}

int TreemapCanvas::colorIndex(const QString& name)
{
    const int64_t hash = nameHash(name);
    // Negated as unsigned, because the smallest int64_t has no positive counterpart. A hash of -9
    // gives 9 and so index 1.
    const uint64_t magnitude = hash < 0 ? 0u - static_cast<uint64_t>(hash) : static_cast<uint64_t>(hash);
    return int(magnitude % 8u);
}

QColor TreemapCanvas::color(const QString& name)
{
    // The colour depends on the name alone, so a folder keeps it when sizes or order change.
    // Different names may share one.
    const Rgb& c = kPalette[colorIndex(name)];
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
}

bool TreemapCanvas::hasLabel(const QRectF& rect)
{
    return rect.width() > labelMinWidth && rect.height() > labelMinHeight;
}

QString TreemapCanvas::tooltip(const FolderAggregate& folder)
{
    return folder.name + QLatin1Char('\n') + ByteCountFormat::format(folder.bytes) + QStringLiteral(" · ") +
           QLocale().toString(qlonglong(folder.fileCount)) + QStringLiteral(" files\n") +
           QStringLiteral("Double-click to open");
}

TreemapCanvas::TreemapCanvas(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and hover would not work.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(280);
}

void TreemapCanvas::setFolders(const QList<FolderAggregate>& folders)
{
    folders_ = folders;
    // The index belongs to the old list. No tileLeft is sent for it, and the next move reports the
    // tile under the pointer as entered.
    under_.reset();
    update();
}

void TreemapCanvas::setSelected(const std::optional<QString>& id)
{
    if (selected_ == id)
        return;
    selected_ = id;
    update();
}

void TreemapCanvas::setHover(const std::optional<QString>& id)
{
    if (hover_ == id)
        return;
    hover_ = id;
    update();
}

QList<QRectF> TreemapCanvas::currentLayout() const
{
    return layout(folders_, QSizeF(size()));
}

std::optional<qsizetype> TreemapCanvas::tileAt(const QPointF& point) const
{
    const QList<QRectF> rects = currentLayout();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        // The right and bottom edges don't count, so a point on a shared edge belongs to one tile:
        // with tiles from 0 to 3 and 3 to 6, x = 3 is in the second.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return i;
    }
    return std::nullopt;
}

void TreemapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.08f));
    const QList<QRectF> rects = currentLayout();

    QFont nameFont = font();
    // A 13 pixel font gives names of 11 and sizes of 10. A font set in points has no pixel size,
    // and names then take 11.
    nameFont.setPixelSize(std::max(9, font().pixelSize() > 0 ? font().pixelSize() - 2 : 11));
    nameFont.setWeight(QFont::DemiBold);
    QFont sizeFont = nameFont;
    sizeFont.setWeight(QFont::Normal);
    sizeFont.setPixelSize(std::max(8, nameFont.pixelSize() - 1));
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);

    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        const FolderAggregate& f = folders_[i];
        // One point less in each direction leaves a gap between neighbouring tiles.
        const double w = std::isnan(r.width()) ? 0 : std::max(0.0, r.width() - 1);
        const double h = std::isnan(r.height()) ? 0 : std::max(0.0, r.height() - 1);
        if (w <= 0 || h <= 0)
            continue;
        const QString id = f.id();
        const bool lit = hover_ == id || selected_ == id;
        QColor fill = color(f.name);
        // The fill lets the background through, so the text colour below is chosen against the
        // blended colour and not the plain one.
        fill.setAlphaF(lit ? 0.95f : 0.75f);
        const QRectF tile(r.x(), r.y(), w, h);
        p.fillRect(tile, fill);
        if (!hasLabel(r))
            continue;
        const QRectF inner = tile.adjusted(6, 6, -6, -6);
        // White reads on the deep tiles only: a light one takes black.
        const QColor ground = ThemeTints::blend(fill, fill.alphaF(), palette().color(QPalette::Base));
        const QColor white(Qt::white), black(Qt::black);
        p.setPen(ThemeTints::contrast(white, ground) >= ThemeTints::contrast(black, ground) ? white : black);
        p.setFont(nameFont);
        const QString name = nameMetrics.elidedText(f.name, Qt::ElideRight, inner.width());
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), nameMetrics.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
        p.setFont(sizeFont);
        // The size goes under the name. In a low tile the space left may be negative, hence the
        // limit at 0.
        const double sizeTop = inner.top() + nameMetrics.height() + 2;
        p.drawText(QRectF(inner.left(), sizeTop, inner.width(), std::max(0.0, inner.bottom() - sizeTop)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ByteCountFormat::format(f.bytes));
    }
}

// Turns pointer positions into enter and leave signals. Moves within one tile send nothing. Going
// from tile 2 to tile 5 sends tileLeft for 2 and then tileEntered for 5.
void TreemapCanvas::pointerAt(const std::optional<qsizetype>& tile)
{
    if (tile == under_)
        return;
    // under_ is set before the signals go out, because a receiver may call setFolders(), which
    // clears it. Setting it afterwards would bring back an index into the old list.
    const std::optional<qsizetype> left = std::exchange(under_, tile);
    if (left && *left < folders_.size())
        emit tileLeft(folders_[*left].id());
    if (tile)
        emit tileEntered(folders_[*tile].id());
}

void TreemapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    pointerAt(tileAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TreemapCanvas::leaveEvent(QEvent* event)
{
    pointerAt(std::nullopt);
    QWidget::leaveEvent(event);
}

// Selects on press, so the first press of a double click has already selected the tile it opens.
void TreemapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto tile = tileAt(event->position()))
            emit selectRequested(folders_[*tile].id());
    QWidget::mousePressEvent(event);
}

// The base handler is not called, as it would pass the event to mousePressEvent() and request the
// selection again.
void TreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto tile = tileAt(event->position())) {
            // The host may replace the folders while handling it.
            const FolderAggregate folder = folders_[*tile];
            emit openRequested(folder);
        }
}

bool TreemapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto tile = tileAt(help->pos()))
            QToolTip::showText(help->globalPos(), tooltip(folders_[*tile]), this);
        else
            QToolTip::hideText();
        // Reports the event as handled, so that QWidget doesn't go on to its own single tooltip
        // for the whole widget.
        return true;
    }
    return QWidget::event(event);
}

} // namespace qm
