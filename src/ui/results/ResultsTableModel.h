#pragma once
// The item models of the results presentations. Both hand their rows to the
// cell delegates through ResultRowSource.
//
// ResultsTableModel: the visible rows of the results, one per table row, in
// the order the catalog returned them, with the seven columns of the table;
// the icon grid shows its first column. It never orders rows itself: sort()
// only reports the column and direction asked for, and the pane runs the
// search again in that order. A further page that extends the rows is
// inserted at the end, so the view keeps its place while the user scrolls.
//
// ResultsGroupedModel: the same rows in sections ("Title (N)") of the
// chosen grouping, each row with its name, device, kind, size and date
// columns (the one the grouping names left out).
#include "DisplayPrefs.h"
#include "ResultsModel.h"
#include "ResultsRules.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <optional>

namespace qm {

class AppState;

class ResultRowSource {
public:
    virtual ~ResultRowSource() = default;
    // Null for a section header or an invalid index.
    virtual const CatalogRow* rowFor(const QModelIndex& index) const = 0;
    // The why-it-matched line of a row, computed on first use.
    virtual std::optional<QString> hintFor(const CatalogRow&) const { return std::nullopt; }
    static const CatalogRow* rowOf(const QModelIndex& index);
};

class ResultsTableModel : public QAbstractTableModel, public ResultRowSource {
    Q_OBJECT
public:
    enum Role { RowIdRole = Qt::UserRole + 1 };
    using HintMaker = std::function<std::optional<QString>(const CatalogRow&)>;

    explicit ResultsTableModel(AppState& app, QObject* parent = nullptr);

    const QList<CatalogRow>& rows() const { return rows_; }
    void setRows(const QList<CatalogRow>& rows);
    void setHintMaker(HintMaker maker);
    // The grid's cells: the accessible text is the cell's spoken description.
    void setGridCells(bool on) { gridCells_ = on; }
    // Forgets computed hints (a new query, or hints switched).
    void clearHints();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    const CatalogRow* rowFor(const QModelIndex& index) const override;
    std::optional<QString> hintFor(const CatalogRow& row) const override;
    QModelIndex indexOfId(int64_t id) const;

signals:
    void sortRequested(const qm::RowSortDescriptor& descriptor);

private:
    AppState& app_;
    QList<CatalogRow> rows_;
    QHash<int64_t, int> rowOfId_;
    HintMaker hintMaker_;
    bool gridCells_ = false;
    mutable QHash<int64_t, std::optional<QString>> hints_;
    // Date texts by row: the locale's date patterns are costly to apply on
    // every paint. Cleared with the rows.
    mutable QHash<int64_t, QString> dates_;
};

class ResultsGroupedModel : public QAbstractItemModel, public ResultRowSource {
    Q_OBJECT
public:
    enum class Field { name, device, kind, size, date };

    ResultsGroupedModel(AppState& app, const QList<CatalogRow>& rows, GroupBy by, QObject* parent = nullptr);

    const QList<ResultsRules::Group>& groups() const { return groups_; }
    const QList<Field>& fields() const { return fields_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const CatalogRow* rowFor(const QModelIndex& index) const override;
    QModelIndex indexOfId(int64_t id) const;

private:
    AppState& app_;
    QList<ResultsRules::Group> groups_;
    QList<Field> fields_;
};

} // namespace qm
