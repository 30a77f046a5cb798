/*
 * Draws a row's square picture into a pixmap, from the stored thumbnail or else from a symbol. The
 * widget's paintEvent and outside callers share the static pixmap(), so both show the same
 * picture.
 */
#include "ItemIcon.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "DisplayPrefs.h"
#include "ItemKind.h"
#include "SymbolIcons.h"
#include "ThumbnailStore.h"

#include <QPainter>
#include <QPainterPath>

namespace qm {

ItemIcon::ItemIcon(AppState& app, const CatalogRow& row, int size, QWidget* parent)
    : QWidget(parent), app_(app), row_(row), size_(size)
{
    setFixedSize(size, size);
    // The picture is composed anew on each paint, so a repaint is enough to take up a changed
    // thumbnail setting.
    connect(&app.display(), &DisplayPrefs::changed, this, qOverload<>(&QWidget::update));
}

QString ItemIcon::symbolFor(const CatalogRow& row)
{
    return row.isDir ? QStringLiteral("folder.fill") : ItemKinds::symbolName(row.kind);
}

std::optional<QImage> ItemIcon::thumbnail(AppState& app, const CatalogRow& row)
{
    if (!app.display().showThumbnails() || !row.hasThumb)
        return std::nullopt;
    std::optional<QImage> image = app.store().thumbnails().image(row.id);
    // A stored image that is missing or null counts as no thumbnail, and pixmap() then falls back
    // to the symbol.
    if (!image || image->isNull())
        return std::nullopt;
    return image;
}

QPixmap ItemIcon::pixmap(AppState& app, const CatalogRow& row, int size, const QPalette&)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const std::optional<QImage> image = thumbnail(app, row)) {
        // Fill the square, keep the aspect, cut what overflows, round the corners.
        const QImage scaled = image->scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, size, size), 3, 3);
        p.setClipPath(clip);
        // The expanded image is at least as large as the square, so the offsets are zero or
        // negative and centre it: for size 32, a 200x100 image scales to 64x32 and is drawn at x =
        // -16, losing 16 pixels on both sides.
        p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
        return out;
    }
    SymbolIcons::icon(symbolFor(row)).paint(&p, QRect(0, 0, size, size));
    return out;
}

void ItemIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, pixmap(app_, row_, size_, palette()));
}

} // namespace qm
