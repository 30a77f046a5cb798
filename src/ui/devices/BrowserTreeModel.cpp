/*
 * Presents the browser model's flat, depth-marked rows to Qt as a tree. refresh() copies the
 * visible rows and derives three lookup lists from their depths; index(), parent() and rowCount()
 * then answer from those lists alone. An index carries the row's position in rows_ as its internal
 * id, so it means something only until the next refresh(). The class connects to no signal itself:
 * its owner must call refresh() when the browser model's rows or the hidden-items setting change.
 */
#include "BrowserTreeModel.h"

#include "ByteCountFormat.h"
#include "DisplayPrefs.h"

namespace qm {

BrowserTreeModel::BrowserTreeModel(BrowserModel& model, DisplayPrefs& display, QObject* parent)
    : QAbstractItemModel(parent), model_(model), display_(display)
{
    // Keeps children_ one entry longer than rows_ even before the first refresh(), as rowCount()
    // reads the entry at rows_.size() for the top level.
    children_.append(QList<int>());
    refresh();
}

void BrowserTreeModel::refresh()
{
    // The lists refer to each other by position, so they are replaced together inside one reset
    // and old indexes are dropped with them.
    beginResetModel();
    rows_ = DeviceBrowserRules::visibleRows(model_.rows(), display_.showHidden());
    const int n = int(rows_.size());
    parentOf_ = QList<int>(n, -1);
    rowInParent_ = QList<int>(n, 0);
    children_ = QList<QList<int>>(n + 1);
    // The nearest row of each depth so far: a row's parent is the last one
    // seen at the depth above it.
    QList<int> lastAtDepth;
    // Depths 0, 1, 1, 0 give the parents -1, 0, 0, -1 and the row numbers 0, 0, 1, 1. children_[0]
    // then holds 1 and 2, and the top level, children_[4], holds 0 and 3.
    for (int i = 0; i < n; ++i) {
        const int depth = std::max(0, rows_[i].depth);
        // New places are filled with -1, so a row whose depth skips a level finds no parent and
        // lands at the top level.
        lastAtDepth.resize(std::max<qsizetype>(lastAtDepth.size(), depth + 1), -1);
        const int parent = depth > 0 ? lastAtDepth[depth - 1] : -1;
        parentOf_[i] = parent;
        QList<int>& siblings = children_[parent < 0 ? n : parent];
        rowInParent_[i] = int(siblings.size());
        siblings.append(i);
        lastAtDepth[depth] = i;
        // Forgets the deeper levels of the folder just left. With depths 0, 1, 0, 2 the last row
        // would otherwise be hung under the second one, which belongs to another folder.
        lastAtDepth.resize(depth + 1);
    }
    endResetModel();
}

// The pointer leads into rows_ and is good only until the next refresh(). Indexes of other models
// give null.
const BrowserRow* BrowserTreeModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const qsizetype pos = qsizetype(index.internalId());
    return pos < rows_.size() ? &rows_[pos] : nullptr;
}

// Ids let a caller find a row again after a reset, when its old index is void. This is a linear
// search; the first match wins, and an id that is not shown gives an invalid index.
QModelIndex BrowserTreeModel::indexOfId(int64_t id, int column) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].row.id == id)
            return createIndex(rowInParent_[i], column, quintptr(i));
    return {};
}

// Asks the browser model's live expansion set, which can already differ from rows_ between a
// toggle and the refresh that follows its reload.
bool BrowserTreeModel::isExpanded(const QModelIndex& index) const
{
    const BrowserRow* r = rowAt(index);
    return r && r->row.isContainer() && model_.expanded().contains(r->row.path);
}

QModelIndex BrowserTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= DeviceBrowserRules::columnCount || row < 0)
        return {};
    // An invalid parent stands for the top level, whose children sit in the entry after the last
    // row.
    const int slot = parent.isValid() ? int(parent.internalId()) : int(rows_.size());
    if (parent.isValid() && (parent.model() != this || parent.column() != 0))
        return {};
    if (slot > rows_.size() || row >= children_[slot].size())
        return {};
    return createIndex(row, column, quintptr(children_[slot][row]));
}

// The parent index has column 0, because rowCount() and index() give children to that column
// alone.
QModelIndex BrowserTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int pos = int(child.internalId());
    if (pos >= rows_.size() || parentOf_[pos] < 0)
        return {};
    const int p = parentOf_[pos];
    return createIndex(rowInParent_[p], 0, quintptr(p));
}

int BrowserTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(children_[rows_.size()].size());
    if (parent.column() != 0)
        return 0;
    const int pos = int(parent.internalId());
    return pos < rows_.size() ? int(children_[pos].size()) : 0;
}

int BrowserTreeModel::columnCount(const QModelIndex&) const
{
    return DeviceBrowserRules::columnCount;
}

bool BrowserTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !rows_.isEmpty();
    if (parent.column() != 0)
        return false;
    // Every container can be opened, even one whose level turned out empty.
    const BrowserRow* r = rowAt(parent);
    // Must agree with flags(), which marks the rows that are not containers as never having
    // children.
    return r && r->row.isContainer();
}

QVariant BrowserTreeModel::data(const QModelIndex& index, int role) const
{
    const BrowserRow* r = rowAt(index);
    if (!r)
        return {};
    const CatalogRow& row = r->row;
    switch (role) {
    case IdRole: return QVariant::fromValue<qlonglong>(row.id);
    case ContainerRole: return row.isContainer();
    case ExpandedRole: return isExpanded(index);
    case Qt::DisplayRole:
    // The tooltip repeats the cell's text, which helps where the cell shows it shortened.
    case Qt::ToolTipRole:
        switch (DeviceBrowserRules::Column(index.column())) {
        case DeviceBrowserRules::Column::name: return display_.name(row);
        case DeviceBrowserRules::Column::kind: return row.kindName();
        case DeviceBrowserRules::Column::size:
            return row.isDir ? QStringLiteral("-") : ByteCountFormat::format(row.size);
        case DeviceBrowserRules::Column::modified: return display_.date(row.modified);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == int(DeviceBrowserRules::Column::size))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant BrowserTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= DeviceBrowserRules::columnCount)
        return {};
    if (role == Qt::DisplayRole)
        return DeviceBrowserRules::columnTitle(DeviceBrowserRules::Column(section));
    // The first click on a header section sorts ascending.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

Qt::ItemFlags BrowserTreeModel::flags(const QModelIndex& index) const
{
    if (!rowAt(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!data(index, ContainerRole).toBool())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

// True just for a collapsed container in column 0. The invisible root has no row behind it and so
// never asks for more.
bool BrowserTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const BrowserRow* r = rowAt(parent);
    return r && parent.column() == 0 && r->row.isContainer() && !model_.expanded().contains(r->row.path);
}

void BrowserTreeModel::fetchMore(const QModelIndex&)
{
    // The level comes with the reload that expanding the row starts (the
    // view toggles it when the tree expands it), so a fetch alone, as
    // item-model checkers make, must not open anything.
}

// The column is passed on unchecked; Qt uses -1 for no sort column, so a receiver must be ready
// for it.
void BrowserTreeModel::sort(int column, Qt::SortOrder order)
{
    emit sortRequested(column, order);
}

} // namespace qm
