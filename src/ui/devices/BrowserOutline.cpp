/*
 * Draws the device browser's table by hand where the stock tree view falls short: the name cell,
 * the greyed cells after it and the branch area with its chevron. The constructor sets up the
 * view, gives the columns their delegates and sends header clicks to the tree model's sort(). The
 * name delegate gets its row through the tree model's rowAt() and its sizes from the display
 * settings at each call. Whether a chevron points down is asked of the tree model, not of the
 * view's own expansion state, so the drawing follows the browser model.
 */
#include "BrowserOutline.h"

#include "AppState.h"
#include "BrowserTreeModel.h"
#include "DeviceBrowserRules.h"
#include "DisplayPrefs.h"
#include "ItemIcon.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

namespace qm {

namespace {

QColor secondary(const QPalette& palette)
{
    return ThemeTints::color(Tint::Secondary, palette);
}

// The cells after the name: the kind, size and date in the secondary colour.
class SecondaryCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A selected cell keeps the palette's own colours, because the secondary colour is meant
        // for the plain background and not for the highlight.
        if (!(option->state & QStyle::State_Selected))
            option->palette.setColor(QPalette::Text, secondary(option->palette));
    }
};

} // namespace

BrowserNameDelegate::BrowserNameDelegate(AppState& app, const BrowserTreeModel& model, QObject* parent)
    : QStyledItemDelegate(parent), app_(app), model_(model)
{
}

// The taller of icon and text line decides: an icon of 16, a font 15 high and a padding of 3 give
// 16 + 6 + 4 = 26. The index is ignored on purpose, since the view runs with uniform row heights
// and a height that varied by row would not be honoured.
QSize BrowserNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int icon = listIcon(app_.display().iconSize());
    const int line = std::max(icon, QFontMetrics(option.font).height());
    return {200, line + 2 * padding(app_.display().density()) + 4};
}

void BrowserNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BrowserRow* browserRow = model_.rowAt(index);
    // An index without a row behind it falls back to the stock painting.
    if (!browserRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const CatalogRow& row = browserRow->row;
    {
        // Draws just the item's background panel, so that selection shows beneath the icon and
        // text painted afterwards.
        QStyleOptionViewItem opt(option);
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    }
    const QRect r = option.rect.adjusted(2, 0, -4, 0);
    const int iconSide = listIcon(app_.display().iconSize());
    QPixmap icon;
    // A thumbnail belongs to one item, so it bypasses the symbol cache, whose key holds only the
    // symbol and the side length.
    if (row.hasThumb && app_.display().showThumbnails()) {
        icon = ItemIcon::pixmap(app_, row, iconSide, option.palette);
    } else {
        // A theme lookup per painted row would cost more than the rest of it.
        const QString key = ItemIcon::symbolFor(row) + QLatin1Char('/') + QString::number(iconSide);
        auto it = symbols_.constFind(key);
        if (it == symbols_.constEnd())
            it = symbols_.insert(key, ItemIcon::pixmap(app_, row, iconSide, option.palette));
        icon = *it;
    }
    painter->drawPixmap(QRect(r.left(), r.center().y() - iconSide / 2, iconSide, iconSide), icon);

    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QFont small = scaledFont(option.font, 0.75);
    const QFontMetrics sm(small);
    // The tags follow the name; the name gives way to them.
    QList<std::pair<QString, QColor>> tags;
    if (row.deleted)
        tags.append({QStringLiteral("removed"), selected ? text : ThemeTints::color(Tint::Red, option.palette)});
    // A single snapshot gets no tag, so the plural in the text is always right.
    if (row.snapCount >= 2)
        tags.append({QString::number(row.snapCount) + QStringLiteral(" snapshots"), selected ? text : secondary(option.palette)});
    // The tags are measured before the name, each with a gap of 4. Tags 30 and 50 wide take 34 +
    // 54 = 88; with the text starting at 40 and the cell ending at 300, the name may use 300 - 40
    // - 88 = 172 before it is elided. In a very narrow column the room stops at 0.
    int tagsWidth = 0;
    for (const auto& t : tags)
        tagsWidth += sm.horizontalAdvance(t.first) + 4;
    const int left = r.left() + iconSide + 4;
    const QFontMetrics fm(option.font);
    const QString name = app_.display().name(row);
    const int nameRoom = std::max(0, r.right() - left - tagsWidth);
    const QString shown = fm.elidedText(name, Qt::ElideRight, nameRoom);
    // The painter is shared with the other cells, so its font and pen are put back at the end.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(QRect(left, r.top(), nameRoom, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      shown);
    int x = left + fm.horizontalAdvance(shown) + 4;
    painter->setFont(small);
    for (const auto& t : tags) {
        painter->setPen(t.second);
        const int w = sm.horizontalAdvance(t.first);
        painter->drawText(QRect(x, r.top(), w + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, t.first);
        x += w + 4;
    }
    painter->restore();
}

BrowserOutline::BrowserOutline(AppState& app, BrowserTreeModel& model, QWidget* parent)
    : QTreeView(parent), model_(model)
{
    // The view does not own the model, which is held by reference and must outlive it.
    setModel(&model);
    setIndentation(indentStep);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setAnimated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    // A view does not take ownership of its delegates; the parent passed here is what deletes
    // them.
    setItemDelegateForColumn(int(DeviceBrowserRules::Column::name), new BrowserNameDelegate(app, model, this));
    auto* secondaryCells = new SecondaryCellDelegate(this);
    for (auto c : {DeviceBrowserRules::Column::kind, DeviceBrowserRules::Column::size, DeviceBrowserRules::Column::modified})
        setItemDelegateForColumn(int(c), secondaryCells);

    QHeaderView* h = header();
    h->setStretchLastSection(false);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow at first. This comes before the connection below, so it does
    // not request a sort.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setMinimumSectionSize(60);
    h->setSectionResizeMode(int(DeviceBrowserRules::Column::name), QHeaderView::Stretch);
    // The date column is as wide as a date with its time in this font.
    const QFontMetrics fm(font());
    // A sample date 150 pixels wide gives 174, while one of 100 gives 124 and is raised to 130.
    const int ideal[] = {320, 100, 80, std::max(130, fm.horizontalAdvance(QStringLiteral("May 28, 2024, 10:00 PM")) + 24)};
    // The widths are looked up by column number, so a new column needs an entry in the array.
    for (int c = 1; c < DeviceBrowserRules::columnCount; ++c)
        h->resizeSection(c, ideal[c]);
    // The header only asks; the browser model lists the levels in the new order.
    connect(h, &QHeaderView::sortIndicatorChanged, &model, &BrowserTreeModel::sort);
}

// For a name cell starting at 48 this gives x from 32 to 47, the same slot that drawBranches()
// uses. A row without a visual rectangle gives an empty one. Keep the two calculations in step, or
// clicks and drawing drift apart.
QRect BrowserOutline::chevronRect(const QModelIndex& index) const
{
    const QRect row = visualRect(index.siblingAtColumn(0));
    if (!row.isValid())
        return {};
    // The branch area ends where the name cell begins; the chevron takes
    // its last step.
    return QRect(row.left() - indentStep, row.top(), indentStep, row.height());
}

// The base implementation is not called, which is what leaves out the tree lines. The selection is
// filled in before the container check, so that rows without a chevron are highlighted here too.
void BrowserOutline::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (selectionModel() && selectionModel()->isSelected(index))
        painter->fillRect(rect, palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    if (!model_.data(index, BrowserTreeModel::ContainerRole).toBool())
        return;
    const bool open = model_.isExpanded(index);
    const int side = 12;
    const QRect slot(rect.right() - indentStep + 1, rect.top(), indentStep, rect.height());
    // In a slot from 32 to 47 the centre rounds down to 39, so the icon covers 34 to 45. The added
    // 1 leaves two pixels free on both sides.
    const QRect icon(slot.center().x() - side / 2 + 1, slot.center().y() - side / 2 + 1, side, side);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QColor colour = palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->drawPixmap(icon, SymbolIcons::tinted(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                  side, colour));
}

} // namespace qm
