#pragma once
// The outline's Qt model: a tree over the browser model's flat rows (the
// visible ones), where a row of depth d + 1 is a child of the nearest row
// of depth d before it. Nothing is loaded here: a collapsed container
// reports that it can fetch more; the tree expanding or collapsing it makes
// the view toggle it in the browser model, which reloads, and the answer
// arrives as a reset (the view then expands again what is open). The
// tree's own sort is never used: sort() only forwards the header's request,
// for the browser model to list the levels in the new order.
//
// Main thread only.
#include "BrowserModel.h"
#include "DeviceBrowserRules.h"

#include <QAbstractItemModel>
#include <QList>

namespace qm {

class DisplayPrefs;

class BrowserTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, ContainerRole, ExpandedRole };

    BrowserTreeModel(BrowserModel& model, DisplayPrefs& display, QObject* parent = nullptr);

    // The shown rows in display order, and the row of an index.
    const QList<BrowserRow>& visibleRows() const { return rows_; }
    const BrowserRow* rowAt(const QModelIndex& index) const;
    QModelIndex indexOfId(int64_t id, int column = 0) const;
    bool isExpanded(const QModelIndex& index) const;
    // Rebuilt from the browser model and the hidden-items setting.
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void sortRequested(int column, Qt::SortOrder order);

private:
    BrowserModel& model_;
    DisplayPrefs& display_;
    QList<BrowserRow> rows_;
    QList<int> parentOf_;       // position of the parent row, -1 at the top
    QList<int> rowInParent_;    // the row's number among its parent's children
    QList<QList<int>> children_; // per position, and the top level last
};

} // namespace qm
