/*
 * Presents the chain's columns as nested rows and translates each announced change into Qt's begin
 * and end calls. shown_ holds the positions of the drawn rows of each column, so a model row
 * number goes through it to reach its CatalogRow. An index carries its column and row in the
 * internal id instead of a pointer, and parents are worked out from the chain's current
 * selections. The begin half runs before the chain changes and the end half after it, and shown_
 * has to change between the two.
 */
#include "ColumnTreeModel.h"

#include "AppState.h"
#include "DeviceBrowserRules.h"
#include "DisplayPrefs.h"
#include "ItemIcon.h"

#include <QGuiApplication>

namespace qm {

namespace {

// The column sits in the upper 32 bits and the row in the lower 32, so column 2, row 5 is
// 0x200000005. This relies on a quintptr of 64 bits.
quintptr pack(int column, int row)
{
    return (quintptr(quint32(column)) << 32) | quint32(row);
}
int columnPart(quintptr id)
{
    return int(id >> 32);
}
int rowPart(quintptr id)
{
    return int(id & 0xffffffffu);
}

} // namespace

ColumnTreeModel::ColumnTreeModel(AppState& app, ColumnChain& chain, DisplayPrefs& display, QObject* parent)
    : QAbstractItemModel(parent), app_(app), chain_(chain), display_(display)
{
    rebuild();
    connect(&chain_, &ColumnChain::aboutToReset, this, [this] { beginResetModel(); });
    connect(&chain_, &ColumnChain::reset, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(&chain_, &ColumnChain::aboutToTrim, this, [this](int first) {
        trimFrom_ = first;
        const int count = first < shown_.size() ? int(shown_[first].size()) : 0;
        // Only the rows of column first are announced, since deeper columns hang below them and go
        // along. A column without shown rows, or one whose parent row is hidden, has nothing in
        // the view to remove, and a count of 0 would give the invalid range 0 to -1.
        trimming_ = count > 0 && (first == 0 || parentOfColumn(first).isValid());
        if (trimming_) {
            beginRemoveRows(parentOfColumn(first), 0, count - 1);
        }
    });
    connect(&chain_, &ColumnChain::trimmed, this, [this] {
        if (trimFrom_ < shown_.size())
            shown_.resize(trimFrom_);
        if (trimming_)
            endRemoveRows();
        trimming_ = false;
        trimFrom_ = -1;
    });
    connect(&chain_, &ColumnChain::aboutToAppend, this, [this](const ColumnChain::Column& column) {
        // Filtered before the insertion is announced, because beginInsertRows needs the number of
        // rows.
        pending_ = shownOf(column);
        const int next = int(shown_.size());
        appending_ = !pending_.isEmpty() && next > 0 && parentOfColumn(next).isValid();
        if (appending_)
            beginInsertRows(parentOfColumn(next), 0, int(pending_.size()) - 1);
    });
    connect(&chain_, &ColumnChain::appended, this, [this] {
        // Appended even when empty or unannounced, so that shown_ keeps one entry for each chain
        // column.
        shown_.append(pending_);
        pending_.clear();
        if (appending_)
            endInsertRows();
        appending_ = false;
    });
}

// For the rows "a", ".b" and "c" this gives 0 and 2 while hidden items are off, and 0, 1 and 2
// while they are on.
QList<int> ColumnTreeModel::shownOf(const ColumnChain::Column& column) const
{
    QList<int> out;
    out.reserve(column.rows.size());
    const bool all = display_.showHidden();
    for (int i = 0; i < column.rows.size(); ++i)
        if (all || !DeviceBrowserRules::isHiddenPath(column.rows[i].path))
            out.append(i);
    return out;
}

void ColumnTreeModel::rebuild()
{
    shown_.clear();
    for (const ColumnChain::Column& c : chain_.columns())
        shown_.append(shownOf(c));
}

void ColumnTreeModel::refresh()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

int ColumnTreeModel::selectedRow(int k) const
{
    // Both lengths are checked because they differ for a moment: the chain is shorter than shown_
    // until trimmed arrives, and longer until appended does.
    if (k < 0 || k >= shown_.size() || k >= chain_.columns().size())
        return -1;
    const ColumnChain::Column& c = chain_.columns()[k];
    if (!c.selected)
        return -1;
    // The chain stores an id, which is looked up among the shown rows; a selected row that is
    // hidden ends in -1.
    for (int r = 0; r < shown_[k].size(); ++r)
        if (c.rows[shown_[k][r]].id == *c.selected)
            return r;
    return -1;
}

QModelIndex ColumnTreeModel::parentOfColumn(int k) const
{
    if (k <= 0)
        return {};
    const int r = selectedRow(k - 1);
    return r < 0 ? QModelIndex() : createIndex(r, 0, pack(k - 1, r));
}

int ColumnTreeModel::childColumn(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return shown_.isEmpty() ? -1 : 0;
    if (parent.model() != this || parent.column() != 0)
        return -1;
    const int k = columnPart(parent.internalId());
    // Only the row selected in column k leads to column k + 1. An index of another row in that
    // column has no children, even while the next column exists.
    if (k + 1 >= shown_.size() || selectedRow(k) != parent.row())
        return -1;
    return k + 1;
}

const CatalogRow* ColumnTreeModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const int k = columnPart(index.internalId()), r = rowPart(index.internalId());
    // An old index can name a column or row that is gone; these checks answer null instead of
    // reading past the lists.
    if (k >= shown_.size() || k >= chain_.columns().size() || r >= shown_[k].size())
        return nullptr;
    // The pointer reaches into the chain's own list, so it must not be kept across a change of the
    // chain.
    return &chain_.columns()[k].rows[shown_[k][r]];
}

int ColumnTreeModel::columnOf(const QModelIndex& index) const
{
    return index.isValid() ? columnPart(index.internalId()) : -1;
}

QModelIndex ColumnTreeModel::indexOf(int column, int64_t id) const
{
    if (column < 0 || column >= shown_.size())
        return {};
    const ColumnChain::Column& c = chain_.columns()[column];
    for (int r = 0; r < shown_[column].size(); ++r)
        if (c.rows[shown_[column][r]].id == id)
            return createIndex(r, 0, pack(column, r));
    return {};
}

QModelIndex ColumnTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const int k = childColumn(parent);
    if (k < 0 || row >= shown_[k].size())
        return {};
    return createIndex(row, 0, pack(k, row));
}

QModelIndex ColumnTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // The parent follows from the column alone: all rows of column 2 share the row selected in
    // column 1.
    return parentOfColumn(columnPart(child.internalId()));
}

int ColumnTreeModel::rowCount(const QModelIndex& parent) const
{
    const int k = childColumn(parent);
    return k < 0 ? 0 : int(shown_[k].size());
}

int ColumnTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ColumnTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    const CatalogRow* r = rowAt(parent);
    return r && r->isContainer();
}

QVariant ColumnTreeModel::data(const QModelIndex& index, int role) const
{
    const CatalogRow* r = rowAt(index);
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole: return display_.name(*r);
    case Qt::ToolTipRole: return r->path;
    case IdRole: return QVariant::fromValue<qlonglong>(r->id);
    case ContainerRole: return r->isContainer();
    case Qt::DecorationRole: {
        const int side = listIcon(display_.iconSize());
        // A thumbnail belongs to one item and is asked for each time, while symbol pictures are
        // shared through symbols_ under keys such as "folder@16".
        if (ItemIcon::thumbnail(app_, *r))
            return ItemIcon::pixmap(app_, *r, side, QGuiApplication::palette());
        // A theme lookup per painted row costs more than the rest of it.
        const QString key = ItemIcon::symbolFor(*r) + QLatin1Char('@') + QString::number(side);
        auto it = symbols_.constFind(key);
        if (it == symbols_.cend())
            it = symbols_.insert(key, ItemIcon::pixmap(app_, *r, side, QGuiApplication::palette()));
        return *it;
    }
    default: return {};
    }
}

Qt::ItemFlags ColumnTreeModel::flags(const QModelIndex& index) const
{
    const CatalogRow* r = rowAt(index);
    if (!r)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!r->isContainer())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace qm
