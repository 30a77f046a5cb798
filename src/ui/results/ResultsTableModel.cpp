/*
 * Feeds catalog rows to Qt's views, once as a flat table and once as sections with rows under
 * them. The flat model is refilled in place: setRows() compares row ids to choose the smallest
 * notice to the view, and the date and hint caches, keyed by row id, live as long as the rows they
 * describe. The grouped model is built once from a list of rows and then stays as it is, so a new
 * result needs a new model. Both find the catalog row behind an index through rowFor(), which
 * delegates reach by way of rowOf() without knowing which model they paint.
 */
#include "ResultsTableModel.h"

#include "AppState.h"
#include "AvailabilityText.h"

namespace qm {

using ResultsRules::Column;

// The cast goes sideways from the item model to its other base class. An invalid index has a null
// model, and a model of another kind fails the cast; both give null.
const CatalogRow* ResultRowSource::rowOf(const QModelIndex& index)
{
    const auto* source = dynamic_cast<const ResultRowSource*>(index.model());
    return source ? source->rowFor(index) : nullptr;
}

ResultsTableModel::ResultsTableModel(AppState& app, QObject* parent) : QAbstractTableModel(parent), app_(app) {}

// Compares by id and takes one of three ways: the same ids in the same order, the old ids with
// more behind them, or anything else. Only the last resets the view, which costs it its selection
// and scroll position.
void ResultsTableModel::setRows(const QList<CatalogRow>& rows)
{
    const qsizetype old = rows_.size();
    // The same rows again (the model only changed its loading state): no
    // reset, so the view keeps its place and selection.
    bool same = rows.size() == old;
    for (qsizetype i = 0; same && i < old; ++i)
        same = rows.at(i).id == rows_.at(i).id;
    if (same) {
        // The ids match but some content differs, so the cached texts are dropped and the cells
        // are announced as changed while the indexes stay valid.
        if (rows != rows_) {
            rows_ = rows;
            hints_.clear();
            dates_.clear();
            if (old > 0)
                emit dataChanged(index(0, 0), index(int(old) - 1, columnCount() - 1));
        }
        return;
    }
    bool extends = rows.size() > old && old > 0;
    for (qsizetype i = 0; extends && i < old; ++i)
        extends = rows.at(i).id == rows_.at(i).id;
    // With 200 rows held and 300 given that start with the same 200 ids, rows 200 to 299 are
    // inserted. The caches stay, since the earlier ids are still there. An empty table does not
    // count as extended and is filled by the reset below.
    if (extends) {
        beginInsertRows({}, int(old), int(rows.size() - 1));
        for (qsizetype i = old; i < rows.size(); ++i) {
            rows_.append(rows.at(i));
            rowOfId_.insert(rows.at(i).id, int(i));
        }
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = rows;
    rowOfId_.clear();
    hints_.clear();
    dates_.clear();
    // Should an id occur twice, the later position replaces the earlier one, so indexOfId() finds
    // the last.
    for (qsizetype i = 0; i < rows_.size(); ++i)
        rowOfId_.insert(rows_.at(i).id, int(i));
    endResetModel();
}

void ResultsTableModel::setHintMaker(HintMaker maker)
{
    hintMaker_ = std::move(maker);
    clearHints();
}

void ResultsTableModel::clearHints()
{
    hints_.clear();
    // Only column 0 is announced. The guard is needed because an empty table has no index to name
    // as the last one.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0));
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ResultsRules::columnCount;
}

// The row id is answered for every column. Tooltip and accessible text share the display text,
// except in grid mode, where the accessible text describes the whole item.
QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    const CatalogRow* row = rowFor(index);
    if (!row)
        return {};
    if (role == RowIdRole)
        return QVariant::fromValue<qint64>(row->id);
    const auto column = Column(index.column());
    if (role == Qt::AccessibleTextRole && gridCells_)
        return ResultsRules::cellAccessibleText(
            *row, ResultsRules::isOnline(app_.onlineDeviceIDs(), row->deviceID),
            ResultsRules::deviceLabel(app_.deviceBriefs(), row->deviceID, QString()));
    if (role == Qt::TextAlignmentRole && column == Column::size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
    case Column::name: return app_.display().name(*row);
    case Column::kind: return row->kindName();
    case Column::size: return ResultsRules::sizeText(*row);
    case Column::modified: {
        // The text is made at the first request for this id and reused until setRows() clears the
        // cache; the cache is mutable because data() is const.
        auto it = dates_.constFind(row->id);
        if (it == dates_.constEnd())
            it = dates_.insert(row->id, app_.display().date(row->modified));
        return *it;
    }
    case Column::device: return ResultsRules::deviceLabel(app_.deviceBriefs(), row->deviceID, QStringLiteral("Unknown"));
    case Column::path: return row->path;
    case Column::availability: return AvailabilityText::describe(app_, *row).text;
    }
    return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultsRules::columnCount)
        return {};
    if (role == Qt::DisplayRole)
        return ResultsRules::columnInfo(Column(section)).title;
    return {};
}

void ResultsTableModel::sort(int column, Qt::SortOrder order)
{
    // The header reports section -1 when no column carries the indicator; that asks for no order
    // and is dropped here.
    if (column < 0 || column >= ResultsRules::columnCount)
        return;
    emit sortRequested({ResultsRules::columnInfo(Column(column)).key, order == Qt::AscendingOrder});
}

// The pointer leads into rows_ and holds only until the next setRows(). An index of another model
// is refused, because its row number would mean a different item here.
const CatalogRow* ResultsTableModel::rowFor(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rows_.size())
        return nullptr;
    return &rows_.at(index.row());
}

std::optional<QString> ResultsTableModel::hintFor(const CatalogRow& row) const
{
    if (!hintMaker_)
        return std::nullopt;
    auto it = hints_.constFind(row.id);
    // A row without a hint is stored as well, as an empty optional, so it is not worked out again
    // at each paint.
    if (it == hints_.constEnd())
        it = hints_.insert(row.id, hintMaker_(row));
    return *it;
}

QModelIndex ResultsTableModel::indexOfId(int64_t id) const
{
    const auto it = rowOfId_.constFind(id);
    return it == rowOfId_.constEnd() ? QModelIndex() : index(*it, 0);
}

// ---- grouped ----

ResultsGroupedModel::ResultsGroupedModel(AppState& app, const QList<CatalogRow>& rows, GroupBy by, QObject* parent)
    : QAbstractItemModel(parent), app_(app)
{
    // Section titles take the device label as it is now. A later change of label shows only in a
    // newly built model.
    const QMap<QString, DeviceBrief> briefs = app.deviceBriefs(); // read once for this build
    const DisplayPrefs& display = app.display();
    groups_ = ResultsRules::groups(rows, by, [&](const CatalogRow& row) {
        const auto b = briefs.constFind(row.deviceID);
        return display.groupTitle(row, b == briefs.constEnd() ? QString() : b->label);
    });
    fields_ << Field::name;
    if (by != GroupBy::device)
        fields_ << Field::device;
    if (by != GroupBy::kind)
        fields_ << Field::kind;
    fields_ << Field::size << Field::date;
}

// The internal id tells the two levels apart: 0 marks a section, and a row carries its section's
// number plus one. Row 4 of section 2 has internal id 3, from which parent() gets back to section
// 2.
QModelIndex ResultsGroupedModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex ResultsGroupedModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int ResultsGroupedModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups_.size());
    // Rows hang under column 0 of their section; the other columns of a section and the rows
    // themselves have no children.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(groups_.at(parent.row()).rows.size());
}

int ResultsGroupedModel::columnCount(const QModelIndex&) const { return int(fields_.size()); }

QVariant ResultsGroupedModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0) {
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return groups_.at(index.row()).header();
        if (role == Qt::FontRole && index.column() == 0) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const CatalogRow* row = rowFor(index);
    if (!row)
        return {};
    if (role == ResultsTableModel::RowIdRole)
        return QVariant::fromValue<qint64>(row->id);
    const Field field = fields_.at(index.column());
    if (role == Qt::TextAlignmentRole && (field == Field::size || field == Field::date))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (field) {
    case Field::name: return app_.display().name(*row);
    case Field::device: return ResultsRules::deviceLabel(app_.deviceBriefs(), row->deviceID, QString());
    case Field::kind: return row->kindName();
    case Field::size: return ResultsRules::sizeText(*row);
    case Field::date: return app_.display().date(row->modified);
    }
    return {};
}

QVariant ResultsGroupedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= fields_.size())
        return {};
    switch (fields_.at(section)) {
    case Field::name: return QStringLiteral("Name");
    case Field::device: return QStringLiteral("Device");
    case Field::kind: return QStringLiteral("Kind");
    case Field::size: return QStringLiteral("Size");
    case Field::date: return QStringLiteral("Date Modified");
    }
    return {};
}

Qt::ItemFlags ResultsGroupedModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.internalId() == 0)
        return Qt::ItemIsEnabled; // a section title is never selected
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

const CatalogRow* ResultsGroupedModel::rowFor(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() == 0)
        return nullptr;
    // Undoes the plus one of index(), so internal id 3 reads section 2.
    const auto& g = groups_.at(qsizetype(index.internalId() - 1));
    return index.row() < g.rows.size() ? &g.rows.at(index.row()) : nullptr;
}

QModelIndex ResultsGroupedModel::indexOfId(int64_t id) const
{
    // Walks every section, so the cost grows with the number of rows; there is no id table as in
    // the flat model.
    for (int g = 0; g < groups_.size(); ++g)
        for (int r = 0; r < groups_.at(g).rows.size(); ++r)
            if (groups_.at(g).rows.at(r).id == id)
                return index(r, 0, index(g, 0));
    return {};
}

} // namespace qm
