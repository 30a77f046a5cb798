/*
 * Paints the cells of the results table, the grouped list and the icon grid by hand. A paint
 * method first asks ResultRowSource for the catalog row behind the index, then draws the
 * background and lays icon, text and badges out from the cell's rectangle. Facts about the item
 * come from that row, while the thumbnail switch, device labels and online set are read from
 * AppState on every paint. The name and grid delegates keep symbol pictures in a mutable cache,
 * because paint is const yet has to fill it. The sizes returned by sizeHint and the offsets used
 * in paint describe the same layout and must change together.
 */
#include "ResultCellDelegates.h"

#include "AppState.h"
#include "AvailabilityText.h"
#include "ItemIcon.h"
#include "ResultsHosting.h"
#include "ResultsModel.h"
#include "ResultsRules.h"
#include "ResultsTableModel.h"
#include "ScaledFont.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace qm {

namespace {

QColor secondary(const QPalette& palette) { return ThemeTints::color(Tint::Secondary, palette); }

// The selection or hover background the style draws for an item, without text.
void drawBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const QStyledItemDelegate& delegate)
{
    // Works on a copy because the caller's option is const and is still needed with its text for
    // the later steps.
    QStyleOptionViewItem opt(option);
    opt.text.clear();
    opt.icon = QIcon();
    Q_UNUSED(index);
    Q_UNUSED(delegate);
    const QWidget* widget = option.widget;
    // An option made without a view has no widget, so the application's style stands in for the
    // widget's own.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
}

QColor textColour(const QStyleOptionViewItem& option)
{
    return option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                 : option.palette.color(QPalette::Text);
}

bool matchCase(const ResultsModel& model)
{
    // A model without a query counts as case-insensitive; the first test also keeps the options
    // from being read through an empty query.
    return model.query() && model.query()->options.matchCase;
}

} // namespace

void paintHighlightedName(QPainter* painter, const QRect& rect, const QString& text, const ResultsModel& model,
                          const QFont& font, const QColor& colour)
{
    const ResultsHosting& hosting = ResultsHosting::current();
    // The hosted painter needs both hooks, one to work out the marked ranges and one to draw them,
    // and at least one pattern. If any of the three is absent the name is drawn plain below.
    if (hosting.paintHighlighted && hosting.highlightFormats && !model.patterns().isEmpty()) {
        hosting.paintHighlighted(painter, rect, text, hosting.highlightFormats(text, model.patterns(), matchCase(model)),
                                 font, colour);
        return;
    }
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    // Elided before drawing, so a name that is too long ends in an ellipsis instead of stopping in
    // the middle of a letter.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

void SecondaryTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills the option from the model first; changes made before this call could be
    // overwritten by it.
    QStyledItemDelegate::initStyleOption(option, index);
    // A selected cell keeps its palette, so its text stays in the contrast colour the style picks
    // for the selection.
    if (!(option->state & QStyle::State_Selected))
        option->palette.setColor(QPalette::Text, secondary(option->palette));
    // A path is cut in the middle because both ends matter: where it starts and what it leads to.
    if (index.column() == int(ResultsRules::Column::path))
        option->textElideMode = Qt::ElideMiddle;
}

// ---- name cell ----

NameCellDelegate::NameCellDelegate(AppState& app, const ResultsModel& model, bool decorated, QObject* parent)
    : QStyledItemDelegate(parent), app_(app), model_(model), decorated_(decorated)
{
}

QSize NameCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int icon = listIcon(app_.display().iconSize());
    const int pad = padding(app_.display().density());
    const QFontMetrics fm(option.font);
    int text = fm.height();
    if (decorated_ && twoLines_)
        text += 1 + QFontMetrics(scaledFont(option.font, 0.8)).height();
    Q_UNUSED(index);
    return {ResultsRules::columnInfo(ResultsRules::Column::name).idealWidth, std::max(icon, text) + 2 * pad + 2};
}

void NameCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CatalogRow* row = ResultRowSource::rowOf(index);
    // An index with no catalog row behind it is left to the stock delegate, which draws whatever
    // the model returns for it.
    if (!row) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    drawBackground(painter, option, index, *this);
    const QRect r = option.rect.adjusted(4, 0, -4, 0);
    const int iconSide = listIcon(app_.display().iconSize());
    QPixmap icon;
    // Thumbnails differ from row to row and bypass symbols_; only symbol pictures, which many rows
    // share, are cached here.
    if (row->hasThumb && app_.display().showThumbnails()) {
        icon = ItemIcon::pixmap(app_, *row, iconSide, option.palette);
    } else {
        // The key joins symbol, side and palette darkness, for example a symbol name followed by
        // "/16/d". A change of icon size or a switch between dark and light therefore misses the
        // old entry and makes a new picture.
        const QString key = ItemIcon::symbolFor(*row) + QLatin1Char('/') + QString::number(iconSide) +
                            (ThemeTints::isDark(option.palette) ? QStringLiteral("/d") : QStringLiteral("/l"));
        auto it = symbols_.constFind(key);
        if (it == symbols_.constEnd())
            it = symbols_.insert(key, ItemIcon::pixmap(app_, *row, iconSide, option.palette));
        icon = *it;
    }
    painter->drawPixmap(QRect(r.left(), r.center().y() - iconSide / 2, iconSide, iconSide), icon);

    // Badges take their width from the trailing end first, so the name
    // gives way to them.
    const QFont small = scaledFont(option.font, 0.8);
    const QFontMetrics sm(small);
    int right = r.right();
    QList<std::pair<QRect, QString>> badgeRects;
    QStringList badges;
    if (decorated_)
        badges = ResultsRules::badges(*row);
    // Runs from the last badge to the first so the last one ends up at the right edge, and
    // prepends so the list keeps reading order. With right at 199 and a badge 40 wide, the
    // rectangle covers pixels 160 to 199 and right drops to 153, which leaves a gap of 6 before
    // the next badge.
    for (qsizetype i = badges.size() - 1; i >= 0; --i) {
        const QString& b = badges.at(i);
        // Capsule badges get 8 extra pixels, 4 on each side once the text is centred. The same two
        // strings choose the fill colours further down, so a changed wording has to be changed in
        // both places and in ResultsRules::badges.
        const bool capsule = b == QLatin1String("in archive") || b == QLatin1String("removed");
        const int w = sm.horizontalAdvance(b) + (capsule ? 8 : 0);
        const QRect br(right - w + 1, r.center().y() - sm.height() / 2 - 1, w, sm.height() + 2);
        badgeRects.prepend({br, b});
        right -= w + 6;
    }
    // In a very narrow column the badges can use up all the room; the width is then held at 0
    // rather than going negative.
    const QRect textRect(r.left() + iconSide + 6, r.top(), std::max(0, right - (r.left() + iconSide + 6)), r.height());
    // Hints come from the model through the ResultRowSource interface. The cast gives null for a
    // model that does not implement it, and the cell then falls back to the single-line layout.
    const auto* source = dynamic_cast<const ResultRowSource*>(index.model());
    const std::optional<QString> hint = decorated_ && source ? source->hintFor(*row) : std::nullopt;
    const QColor colour = textColour(option);
    if (hint) {
        const QFontMetrics fm(option.font);
        // Name, a gap of 1 and the hint are centred as one block. With line heights of 17 and 14
        // the block is 32 high, so around a centre of 20 the name starts at 4 and the hint at 22.
        const int total = fm.height() + 1 + sm.height();
        const int top = textRect.center().y() - total / 2;
        paintHighlightedName(painter, QRect(textRect.left(), top, textRect.width(), fm.height()), app_.display().name(*row),
                             model_, option.font, colour);
        painter->save();
        painter->setFont(small);
        // On a selected row the hint takes the selection's text colour, since the secondary tint
        // is picked for the normal background.
        painter->setPen(option.state & QStyle::State_Selected ? colour : secondary(option.palette));
        painter->drawText(QRect(textRect.left(), top + fm.height() + 1, textRect.width(), sm.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          sm.elidedText(*hint, Qt::ElideRight, textRect.width()));
        painter->restore();
    } else {
        paintHighlightedName(painter, textRect, app_.display().name(*row), model_, option.font, colour);
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(small);
    // The rectangles were fixed before the name was laid out, so drawing the badges last cannot
    // overlap text that was kept within textRect.
    for (const auto& [br, text] : badgeRects) {
        if (text == QLatin1String("in archive")) {
            QColor fill = option.palette.color(QPalette::Text);
            fill.setAlphaF(0.1);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(br, br.height() / 2.0, br.height() / 2.0);
            painter->setPen(option.palette.color(QPalette::Text));
        } else if (text == QLatin1String("removed")) {
            QColor fill = ThemeTints::color(Tint::Red, option.palette);
            fill.setAlphaF(0.12);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(br, br.height() / 2.0, br.height() / 2.0);
            painter->setPen(ThemeTints::color(Tint::Red, option.palette));
        } else {
            painter->setPen(secondary(option.palette));
        }
        painter->drawText(br, Qt::AlignCenter, text);
    }
    painter->restore();
}

// ---- device and availability cells ----

DeviceCellDelegate::DeviceCellDelegate(AppState& app, QString missingLabel, QObject* parent)
    : QStyledItemDelegate(parent), app_(app), missing_(std::move(missingLabel))
{
}

void DeviceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CatalogRow* row = ResultRowSource::rowOf(index);
    if (!row) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    drawBackground(painter, option, index, *this);
    const QRect r = option.rect.adjusted(4, 0, -4, 0);
    // Looked up at paint time, so a device that connects or disconnects shows correctly at the
    // next repaint without any change to the row.
    const bool online = ResultsRules::isOnline(app_.onlineDeviceIDs(), row->deviceID);
    const int side = StatusDot::side;
    StatusDot::paint(*painter, QRect(r.left(), r.center().y() - side / 2, side, side), online, option.palette);
    const QString label = ResultsRules::deviceLabel(app_.deviceBriefs(), row->deviceID, missing_);
    // The label starts 5 pixels after the dot, and its elision below uses this reduced width.
    const QRect text = r.adjusted(side + 5, 0, 0, 0);
    painter->save();
    painter->setPen(option.state & QStyle::State_Selected ? textColour(option) : secondary(option.palette));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(label, Qt::ElideRight, text.width()));
    painter->restore();
}

AvailabilityCellDelegate::AvailabilityCellDelegate(AppState& app, QObject* parent) : QStyledItemDelegate(parent), app_(app) {}

void AvailabilityCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CatalogRow* row = ResultRowSource::rowOf(index);
    if (!row) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    drawBackground(painter, option, index, *this);
    painter->save();
    // AvailabilityText::paint is given no font, so the cell's font has to be on the painter before
    // the call.
    painter->setFont(option.font);
    AvailabilityText::paint(*painter, option.rect.adjusted(4, 0, -4, 0), AvailabilityText::describe(app_, *row),
                            option.palette, option.state & QStyle::State_Selected);
    painter->restore();
}

// ---- grid cell ----

GridCellDelegate::GridCellDelegate(AppState& app, double side, QObject* parent)
    : QStyledItemDelegate(parent), app_(app), side_(side), columnWidth_(side)
{
}

// Adds up the layout that paint draws: margin 8, tile, gap 6, two name lines, gap 6, device line,
// margin 8. With a tile 100 high, name lines of 15 and a device line of 13 that is 8 + 100 + 6 +
// 30 + 6 + 13 + 8 = 171. Two name lines are counted even for a short name, so cells of one side
// and font are equally tall, and fractions are rounded up so the last line is not cut.
int GridCellDelegate::cellHeight(double side, const QFont& font)
{
    const QFontMetrics caption(scaledFont(font, 0.9));
    const QFontMetrics caption2(scaledFont(font, 0.8));
    const auto g = ResultsRules::cellGeometry(side);
    return int(std::ceil(8 + g.tileHeight + 6 + 2 * caption.height() + 6 + caption2.height() + 8));
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width starts as the side and follows setColumnWidth afterwards, while the height depends
    // on the side and the font alone.
    return {int(columnWidth_), cellHeight(side_, option.font)};
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CatalogRow* row = ResultRowSource::rowOf(index);
    // Unlike the table cells, a tile without a row stays blank.
    if (!row)
        return;
    const QRectF cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (selected) {
        QColor accent = ThemeTints::color(Tint::Accent, option.palette);
        accent.setAlphaF(0.25);
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(cell, 10, 10);
    }
    const auto g = ResultsRules::cellGeometry(side_);
    // Centred across the cell and 8 below its top, the same margin cellHeight counts.
    const QRectF tile(cell.center().x() - g.tileWidth / 2, cell.top() + 8, g.tileWidth, g.tileHeight);
    QColor tileFill = option.palette.color(QPalette::Text);
    tileFill.setAlphaF(0.06);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tileFill);
    painter->drawRoundedRect(tile, 8, 8);

    std::optional<QImage> thumb;
    if (app_.display().showThumbnails() && row->hasThumb)
        thumb = ItemIcon::thumbnail(app_, *row);
    // A row may be marked as having a thumbnail and still yield none, or a null image; either way
    // the symbol is drawn instead.
    if (thumb && !thumb->isNull()) {
        // Scaled to fill the tile, the overflow cut, clipped to its corners.
        const QSizeF scaled = QSizeF(thumb->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        // An image of 200 by 100 on a tile of 80 by 80 is scaled to 160 by 80, so 40 pixels hang
        // over on the left and on the right and the clip path removes them.
        const QRectF target(tile.center().x() - scaled.width() / 2, tile.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        QPainterPath clip;
        clip.addRoundedRect(tile, 8, 8);
        painter->setClipPath(clip);
        painter->drawImage(target, *thumb);
        // The clip has to be lifted here, or the name and device line below the tile would not
        // appear.
        painter->setClipping(false);
    } else {
        const QString symbol = row->isDir ? QStringLiteral("folder.fill") : ItemKinds::symbolName(row->kind);
        // Converts points to pixels at 96 per inch, so 24 points become 32 pixels; tiny tiles
        // still get a symbol of 8.
        const int px = std::max(8, int(std::lround(g.symbolPoints * 96.0 / 72.0)));
        const QString key = symbol + QLatin1Char('/') + QString::number(px) +
                            (ThemeTints::isDark(option.palette) ? QStringLiteral("/d") : QStringLiteral("/l"));
        auto it = symbols_.constFind(key);
        if (it == symbols_.constEnd())
            it = symbols_.insert(key, SymbolIcons::icon(symbol).pixmap(px, px));
        const QPixmap pm = *it;
        painter->setOpacity(0.75);
        painter->drawPixmap(QPointF(tile.center().x() - px / 2.0, tile.center().y() - px / 2.0), pm);
        // Opacity belongs to the painter, so it is reset before the texts are drawn.
        painter->setOpacity(1);
    }

    const QFont caption = scaledFont(option.font, 0.9);
    const QFont caption2 = scaledFont(option.font, 0.8);
    const QFontMetrics cm(caption);
    const QRectF content = cell.adjusted(8, 0, -8, 0);
    // The tile is a QRectF, whose bottom is exactly top plus height, so the gap is the full 6
    // pixels of cellHeight.
    const double nameTop = tile.bottom() + 6;
    const QStringList lines = ResultsRules::gridNameLines(app_.display().name(*row), caption, int(content.width()));
    painter->setFont(caption);
    // The selection is only a faint accent tint here, so the normal text colour stays readable and
    // no highlighted colour is needed.
    painter->setPen(option.palette.color(QPalette::Text));
    for (int i = 0; i < lines.size(); ++i)
        painter->drawText(QRectF(content.left(), nameTop + i * cm.height(), content.width(), cm.height()),
                          Qt::AlignHCenter | Qt::AlignVCenter, lines.at(i));

    const bool online = ResultsRules::isOnline(app_.onlineDeviceIDs(), row->deviceID);
    const QString label = ResultsRules::deviceLabel(app_.deviceBriefs(), row->deviceID, QString());
    const QFontMetrics c2(caption2);
    // Always placed below two name lines, even when the name fills one, so device lines align
    // across a row of tiles.
    const double lineTop = nameTop + 2 * cm.height() + 6;
    const QString shown = c2.elidedText(label, Qt::ElideRight, int(content.width()) - StatusDot::side - 4);
    // Dot, gap of 4 and the elided label are centred together. If they measure 60 and the content
    // is centred at 100, the dot starts at 70.
    const double w = StatusDot::side + 4 + c2.horizontalAdvance(shown);
    const double left = content.center().x() - w / 2;
    StatusDot::paint(*painter,
                     QRect(int(left), int(lineTop + (c2.height() - StatusDot::side) / 2), StatusDot::side, StatusDot::side),
                     online, option.palette);
    painter->setFont(caption2);
    painter->setPen(secondary(option.palette));
    // The rectangle is w wide although the label needs less, which leaves slack so the last letter
    // is not clipped.
    painter->drawText(QRectF(left + StatusDot::side + 4, lineTop, w, c2.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

} // namespace qm
