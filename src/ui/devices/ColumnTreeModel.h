#pragma once
// The column browser's Qt model: a tree over a ColumnChain, for QColumnView.
// The top level is the first column's rows; the row selected in column k
// has the rows of column k + 1 as its children, every other row none yet.
// It is lazy in that a container's children exist only once the chain has
// listed it (on its selection); every container says it has children, so
// the view opens a column for it at once and the listing fills it. Rows
// whose path is hidden are left out while hidden items are not shown.
//
// It follows the chain's announcements one for one (reset, rows removed
// under the row that loses its column, rows inserted under the selected row).
// Main thread only.
#include "ColumnChain.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPixmap>

namespace qm {

class AppState;
class DisplayPrefs;

class ColumnTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, ContainerRole };

    ColumnTreeModel(AppState& app, ColumnChain& chain, DisplayPrefs& display, QObject* parent = nullptr);

    const CatalogRow* rowAt(const QModelIndex& index) const;
    // The chain column an index's row belongs to.
    int columnOf(const QModelIndex& index) const;
    // The index of the row with this id in chain column `column`.
    QModelIndex indexOf(int column, int64_t id) const;
    // Everything again from the chain (a change of the hidden-items setting).
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Positions in the chain column's rows of the rows shown.
    QList<int> shownOf(const ColumnChain::Column& column) const;
    void rebuild();
    // The shown row number of chain column k's selected row, or -1.
    int selectedRow(int k) const;
    // The chain column whose rows are the children of `parent`, or -1.
    int childColumn(const QModelIndex& parent) const;
    // The row whose children chain column k lists; invalid for k = 0.
    QModelIndex parentOfColumn(int k) const;

    AppState& app_;
    ColumnChain& chain_;
    DisplayPrefs& display_;
    QList<QList<int>> shown_; // per chain column
    // A trim or an append announced and not yet done.
    int trimFrom_ = -1;
    bool trimming_ = false;
    QList<int> pending_;
    bool appending_ = false;
    mutable QHash<QString, QPixmap> symbols_; // symbol pictures by symbol and side
};

} // namespace qm
