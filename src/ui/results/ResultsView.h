#pragma once
// The content column for every search-like selection: all items, recent
// items, one tag and one smart folder. It owns one ResultsModel over the
// application state and searches again exactly when its run key (text,
// filters, options, folder scope, catalog revision, online devices)
// changes, or at once after a sort change. From the top: the header row,
// the scope chips, the query chips, the filter bar, the offline card for one
// offline selection while the inspector is hidden, the presentation (table,
// grouped list, icon grid or gallery) or an empty state, and the path bar.
//
// The selection is a set of item ids shared by every presentation; a new
// result set keeps of it only the rows it shows, and its first visible row
// is what the inspector shows (nothing when it is empty). The rows are never ordered or paged here: a sort goes to
// the model and a new search, and further pages come from the model's own
// paging. Delays (recording the search after 1.8 s, the launch option that
// selects the first row after 2 s) go through the core's scheduler and are
// dropped when the key changes or the pane goes.
#include "ResultsModel.h"
#include "ResultsRules.h"
#include "ResultsViewMode.h"
#include "Scheduler.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemView;
class QListView;
class QModelIndex;
class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace qm {

class AppState;
class GridCellDelegate;
class NameCellDelegate;
class ResultsGroupedModel;
class ResultsHeader;
class ResultsPathBar;
class ResultsTableModel;

class ResultsView : public QWidget {
    Q_OBJECT
public:
    enum class Content { emptyCatalog, help, failed, table, grouped, grid, noRecents, noResults };

    ResultsView(AppState& app, ResultsPaneSpec spec, QWidget* parent = nullptr);
    ~ResultsView() override;

    const ResultsPaneSpec& spec() const { return spec_; }
    ResultsModel& model() { return model_; }
    const ResultsModel& model() const { return model_; }
    AppState& app() const { return app_; }

    // ---- derived values ----
    QString effectiveText() const;
    bool isIdleSearch() const;
    QString summary() const;
    // The visible rows whose ids are selected, in visible order.
    QList<CatalogRow> selectedRows() const;
    const QList<CatalogRow>& visibleRows() const { return visible_; }
    const QSet<int64_t>& selection() const { return selection_; }
    void setSelection(const QSet<int64_t>& ids);
    Content content() const { return content_; }
    QWidget* contentWidget() const { return contentWidget_; }
    const QList<RowSortDescriptor>& sortOrder() const { return sortOrder_; }

    // ---- actions ----
    // The search again at once, from the current state.
    void rerun();
    void setSortOrder(const QList<RowSortDescriptor>& order);
    // The header's "Sort By": the ordering with its default direction.
    void setSort(ResultSort sort);
    void setAscending(bool ascending);
    ResultsViewMode viewMode() const { return viewMode_; }
    void setViewMode(ResultsViewMode mode);
    bool showMatchHints() const { return showMatchHints_; }
    void setShowMatchHints(bool on);
    // Asks for a file and writes the rows as CSV or JSON.
    void exportRows(const QList<CatalogRow>& rows);
    // Asks first when more than 100 were found; else adds at once.
    void prepareAddAll();
    void addAllToWanted();
    void loadMore();
    // Double-click: reveal a reachable item, else inspect it.
    void primaryAction(const QSet<int64_t>& ids);
    // Space: preview the selected items that can be reached.
    void quickLookSelection();
    // The rows a context menu acts on: the selection when the clicked row is
    // in it, else that row alone.
    QList<CatalogRow> menuRows(int64_t clickedID) const;

    // ---- what shows, for tests ----
    ResultsHeader* header() const { return header_; }
    QTreeView* tableView() const { return table_; }
    ResultsTableModel* tableModel() const { return tableModel_; }
    QTreeView* groupedView() const { return grouped_; }
    ResultsGroupedModel* groupedModel() const { return groupedModel_; }
    QListView* gridView() const { return grid_; }
    QPushButton* gridLoadMore() const { return gridLoadMore_; }
    QWidget* scopeChips() const { return scopeChips_; }
    QWidget* queryChips() const { return queryChips_; }
    QWidget* filterBar() const { return filterBar_; }
    QWidget* offlineCard() const { return offlineCard_; }
    ResultsPathBar* pathBar() const { return pathBar_; }
    // The question shown for adding all (null when none is open).
    QWidget* addAllQuestion() const { return addAllQuestion_; }

signals:
    // After every change the pane applied (rows, selection, content).
    void updated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyMaybeChanged();
    void startRun();
    void modelChanged();
    void selectionChangedByUser(QAbstractItemView* view);
    void selectionChanged();
    void applySelectionToView();
    void repaintRows();
    void updateContent(bool rebuild);
    Content decideContent() const;
    QWidget* buildTable();
    QWidget* buildGrouped();
    QWidget* buildGrid();
    void layoutGrid();
    void updateChips();
    void updateOfflineCard();
    void displayChanged();
    void applyColumns();
    // The shown columns the user gave no width share the table's width
    // (between their minimum and ideal widths) so none runs off its edge.
    void fitColumns();
    // The header's order and hidden columns, with the widths the user gave.
    ColumnLayout shownColumns() const;
    void showMenu(QAbstractItemView* view, const QPoint& pos);
    void wireView(QAbstractItemView* view);
    int64_t idAt(const QModelIndex& index) const;
    QModelIndex firstRow(QAbstractItemView* view) const;
    // The right-clicked row becomes the selection unless it is part of it.
    void selectForMenu(QAbstractItemView* view, const QModelIndex& index);
    std::optional<QString> hintFor(const CatalogRow& row) const;

    AppState& app_;
    ResultsPaneSpec spec_;
    ResultsModel model_;
    QSet<int64_t> selection_;
    QList<RowSortDescriptor> sortOrder_;
    ResultsViewMode viewMode_ = ResultsViewMode::table;
    bool showMatchHints_ = true;
    std::optional<RunKey> runKey_;
    QList<CatalogRow> visible_;
    uint64_t rowsSeenGeneration_ = 0;
    uint64_t hintsGeneration_ = 0;
    qsizetype rowsSeenCount_ = -1;
    DefaultSort seenDefaultSort_;
    bool seenAscending_;
    QSet<QString> seenHiddenColumns_;
    // The widths the user gave table columns, by column id; the others are
    // fitted to the table.
    QHash<QString, int> userWidths_;
    Scheduler::TaskID historyTask_ = 0;
    Scheduler::TaskID autoSelectTask_ = 0;
    bool syncing_ = false;
    bool applyingColumns_ = false;

    QVBoxLayout* layout_;
    ResultsHeader* header_;
    QWidget* scopeChips_ = nullptr;
    QWidget* queryChips_ = nullptr;
    std::function<void(const std::optional<SearchQuery>&)> setChipQuery_;
    QWidget* filterBar_ = nullptr;
    QWidget* filterDivider_ = nullptr;
    QWidget* offlineHolder_;
    QWidget* offlineCard_ = nullptr;
    QWidget* contentHolder_;
    QVBoxLayout* contentLayout_;
    QWidget* contentWidget_ = nullptr;
    Content content_ = Content::help;
    QString contentMessage_;
    ResultsPathBar* pathBar_;

    QTreeView* table_ = nullptr;
    ResultsTableModel* tableModel_ = nullptr;
    NameCellDelegate* nameDelegate_ = nullptr;
    QTreeView* grouped_ = nullptr;
    ResultsGroupedModel* groupedModel_ = nullptr;
    QListView* grid_ = nullptr;
    ResultsTableModel* gridModel_ = nullptr;
    GridCellDelegate* gridDelegate_ = nullptr;
    QPushButton* gridLoadMore_ = nullptr;
    QPointer<QWidget> addAllQuestion_;
};

} // namespace qm
