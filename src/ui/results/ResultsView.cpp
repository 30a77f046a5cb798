/*
 * Runs one results pane: it searches when its inputs change, shows the outcome as a table, grouped
 * list, grid or message, and keeps the selection in step with the rest of the app. Signals of the
 * app state lead to keyMaybeChanged(), which starts a run if the search key differs; the model
 * then reports back through modelChanged(), which refreshes the visible rows, header, chips and
 * content. The selection is held here as a set of row ids, apart from the views, because
 * updateContent() may replace a view at any time. Two flags, syncing_ and applyingColumns_, tell
 * the pane's own changes to a view from the user's.
 */
#include "ResultsView.h"

#include "AppState.h"
#include "ColumnHeaderLayout.h"
#include "Defaults.h"
#include "Desktop.h"
#include "Device.h"
#include "DisplayPrefs.h"
#include "EmptyStateView.h"
#include "ExportService.h"
#include "MatchExplainer.h"
#include "OfflineGuidanceCard.h"
#include "QuickLookController.h"
#include "RegistryRecord.h"
#include "ResultCellDelegates.h"
#include "ResultContextMenu.h"
#include "ResultsHeader.h"
#include "ResultsHosting.h"
#include "ResultsPathBar.h"
#include "ResultsTableModel.h"
#include "SearchHelpView.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm {

namespace {
// A search must stand this many milliseconds before it is recorded. Typing "re" and then "report"
// half a second later cancels the first timer, so only "report" can reach the history.
constexpr int64_t historyDelayMs = 1800;
// Milliseconds between the arrival of rows and the automatic choice of the first one.
constexpr int64_t autoSelectDelayMs = 2000;
} // namespace

// Stacks the parts from top to bottom in the order they are added to the layout, connects the
// signals, and then starts the first search. The content area alone has a stretch factor, so it
// takes the spare height.
ResultsView::ResultsView(AppState& app, ResultsPaneSpec spec, QWidget* parent)
    : QWidget(parent), app_(app), spec_(std::move(spec))
{
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(spec_.title);
    const Defaults& defaults = app_.defaults();
    // A missing or unknown stored mode falls back to the table.
    viewMode_ = ResultsViewModes::fromRaw(defaults.string(QString::fromLatin1(ResultsViewModes::defaultsKey), {}))
                    .value_or(ResultsViewMode::table);
    showMatchHints_ = defaults.boolean(QStringLiteral("showMatchHints"), true);
    // The seen values are what displayChanged() compares with, to tell which setting a revision of
    // the display settings touched.
    seenDefaultSort_ = app_.display().defaultSort();
    seenAscending_ = app_.display().sortAscending();
    seenHiddenColumns_ = app_.display().hiddenColumns();

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_ = new ResultsHeader(app_, *this, this);
    layout_->addWidget(header_);
    const ResultsHosting& hosting = ResultsHosting::current();
    if (spec_.isAllItems() && hosting.scopeChips) {
        scopeChips_ = hosting.scopeChips(app_, this);
        layout_->addWidget(scopeChips_);
    }
    if (spec_.scope != ResultsScope::recents && hosting.queryChips) {
        // The hook may return a strip without a widget, hence the second check before it is placed
        // in the layout.
        const auto strip = hosting.queryChips(app_, this);
        queryChips_ = strip.widget;
        setChipQuery_ = strip.setQuery;
        if (queryChips_) {
            queryChips_->hide();
            layout_->addWidget(queryChips_);
        }
    }
    if (hosting.filterBar) {
        filterBar_ = hosting.filterBar(app_, this);
        layout_->addWidget(filterBar_);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // Set together with filterBar_, so updateChips() needs to test only the bar before it uses
        // both.
        filterDivider_ = line;
        layout_->addWidget(line);
    }
    offlineHolder_ = new QWidget(this);
    auto* offlineLayout = new QVBoxLayout(offlineHolder_);
    offlineLayout->setContentsMargins(12, 12, 12, 0);
    offlineHolder_->hide();
    layout_->addWidget(offlineHolder_);
    contentHolder_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(contentHolder_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(contentHolder_, 1);
    pathBar_ = new ResultsPathBar(app_, this);
    layout_->addWidget(pathBar_);

    connect(&model_, &ResultsModel::changed, this, &ResultsView::modelChanged);
    // Several of these may fire for one user action, or for a change that does not concern this
    // pane. That is harmless, since keyMaybeChanged() compares whole keys before it runs anything.
    for (auto signal : {&AppState::searchTextChanged, &AppState::filtersChanged, &AppState::searchOptionsChanged,
                        &AppState::searchFolderScopeChanged, &AppState::catalogRevisionChanged,
                        &AppState::onlineDeviceIDsChanged})
        connect(&app_, signal, this, &ResultsView::keyMaybeChanged);
    // Rows show whether their device is online, so they are painted again even when the change
    // leads to no new search.
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, [this] {
        updateOfflineCard();
        repaintRows();
    });
    // Forces a rebuild, since section titles hold the device labels they were built with, and the
    // first device turns the empty-catalog message into something else.
    connect(&app_, &AppState::deviceBriefsChanged, this, [this] {
        updateContent(true);
        updateOfflineCard();
    });
    connect(&app_, &AppState::showInspectorChanged, this, &ResultsView::updateOfflineCard);
    connect(&app_, &AppState::showFilterBarChanged, this, &ResultsView::updateChips);
    connect(&app_, &AppState::searchTextChanged, header_, &ResultsHeader::refresh);
    connect(&app_, &AppState::filtersChanged, header_, &ResultsHeader::refresh);
    connect(&app_.display(), &DisplayPrefs::revisionChanged, this, &ResultsView::displayChanged);

    // What the table hands the model as it comes on screen: the default
    // sort of the display settings when nothing was chosen yet.
    sortOrder_ = ResultsRules::defaultSortOrder(app_.display().defaultSort(), app_.display().sortAscending());
    // The order must be in the model before keyMaybeChanged() below starts the first run.
    model_.applySort(sortOrder_);
    updateChips();
    updateContent(true);
    pathBar_->setVisible(app_.display().showPathBar());
    // No key is stored yet, so this first call goes through to startRun() in any case. It comes
    // last because the run updates the header, chips and content made above.
    keyMaybeChanged();
}

// Cancels the timers, whose callbacks use this pane. A pane of a saved search marks it as viewed
// when it closes, not when it opens.
ResultsView::~ResultsView()
{
    app_.scheduler().cancel(historyTask_);
    app_.scheduler().cancel(autoSelectTask_);
    if (spec_.savedSearchID)
        app_.markSmartFolderViewed(*spec_.savedSearchID);
}

QString ResultsView::effectiveText() const { return ResultsRules::effectiveText(spec_, app_.searchText()); }

bool ResultsView::isIdleSearch() const
{
    return ResultsRules::isIdle(spec_, app_.searchText(), app_.filters(), app_.searchFolderScope());
}

QString ResultsView::summary() const
{
    ResultsRules::SummaryInput in;
    in.idle = isIdleSearch();
    in.scope = spec_.scope;
    in.total = model_.total();
    in.rowCount = model_.rows().size();
    in.loading = model_.isLoading();
    in.elapsed = model_.elapsed();
    in.fallback = model_.usedSubstringFallback();
    return ResultsRules::summary(in);
}

// Walks the visible rows rather than the id set, so the result is in display order and its front
// is the topmost selected row. Ids that are not visible are left out.
QList<CatalogRow> ResultsView::selectedRows() const
{
    QList<CatalogRow> out;
    if (selection_.isEmpty())
        return out;
    for (const CatalogRow& r : visible_)
        if (selection_.contains(r.id))
            out << r;
    return out;
}

// For selections made by code. The view is brought in line first, with its signal ignored, and
// then the change is announced once through selectionChanged().
void ResultsView::setSelection(const QSet<int64_t>& ids)
{
    if (ids == selection_)
        return;
    selection_ = ids;
    applySelectionToView();
    selectionChanged();
}

// ---- searching ----

void ResultsView::keyMaybeChanged()
{
    const RunKey key = ResultsRules::runKey(spec_, app_);
    if (runKey_ && *runKey_ == key)
        return;
    // Stored before the run, so a signal that arrives during it with the same key does not start
    // another.
    runKey_ = key;
    startRun();
}

void ResultsView::startRun()
{
    // A recording still waiting belongs to the previous search and must not fire for this one.
    app_.scheduler().cancel(historyTask_);
    historyTask_ = 0;
    // With nothing to search for, old results are cleared and the content turns to the search
    // help.
    if (isIdleSearch()) {
        model_.clear();
        header_->refresh();
        updateChips();
        updateContent(false);
        return;
    }
    model_.run(app_, effectiveText(), ResultsRules::effectiveFilters(spec_, app_.filters()), spec_.scope, std::nullopt,
               {}, !spec_.presetQuery, true);
    if (spec_.isAllItems()) {
        // Total and text are read when the timer fires, not now, so a search that found nothing by
        // then is not recorded.
        historyTask_ = app_.scheduler().runAfter(historyDelayMs, this, [this] {
            historyTask_ = 0;
            if (model_.total() > 0)
                app_.recordSearch(app_.searchText());
        });
    }
    header_->refresh();
    updateContent(false);
}

// Repeats the current search after a change of order. Unlike startRun() it leaves the history
// timer running, so sorting a fresh result does not keep its search text from being recorded.
void ResultsView::rerun()
{
    model_.run(app_, effectiveText(), ResultsRules::effectiveFilters(spec_, app_.filters()), spec_.scope, std::nullopt,
               {}, !spec_.presetQuery, false);
    header_->refresh();
}

// Serves clicks on the table header; the order is remembered here, so a rebuilt table shows the
// same indicator.
void ResultsView::setSortOrder(const QList<RowSortDescriptor>& order)
{
    sortOrder_ = order;
    model_.applySort(sortOrder_);
    rerun();
}

// A newly picked ordering starts in its own default direction. It goes straight to the model and
// leaves sortOrder_ as it was.
void ResultsView::setSort(ResultSort sort)
{
    model_.setSort(sort, ResultsRules::defaultAscending(sort));
    rerun();
}

void ResultsView::setAscending(bool ascending)
{
    model_.setSort(model_.sort(), ascending);
    rerun();
}

void ResultsView::loadMore() { model_.loadMore(app_); }

void ResultsView::modelChanged()
{
    // Comes first, because the content, the selection and the path bar below all read the visible
    // rows.
    visible_ = app_.display().visible(model_.rows());
    // The launch option that selects the first row once results arrive.
    const bool rowsChanged = model_.generation() != rowsSeenGeneration_ || model_.rows().size() != rowsSeenCount_;
    // Generation and row count together tell new rows from a mere change of the loading state,
    // which must not restart the timer below.
    rowsSeenGeneration_ = model_.generation();
    rowsSeenCount_ = model_.rows().size();
    if (rowsChanged && selection_.isEmpty() && !model_.rows().isEmpty() &&
        app_.defaults().boolean(QStringLiteral("AutoSelectFirst"), false)) {
        const int64_t first = model_.rows().front().id;
        // A further page within the delay restarts the wait instead of leaving two timers behind.
        app_.scheduler().cancel(autoSelectTask_);
        autoSelectTask_ = app_.scheduler().runAfter(autoSelectDelayMs, this, [this, first] {
            autoSelectTask_ = 0;
            // Checked again, since the user may have chosen a row during the delay.
            if (selection_.isEmpty())
                setSelection({first});
        });
    }
    header_->refresh();
    updateChips();
    updateContent(false);
    // A result set keeps of the selection only the rows it shows, so the
    // inspector never shows an item that is not on screen.
    if (!model_.isLoading() && !selection_.isEmpty()) {
        // Skipped while loading, when the visible rows may not be the final ones and a selection
        // could be lost for no reason. With rows 1, 2 and 3 selected and a result that shows only
        // 2 and 5, row 2 is kept.
        QSet<int64_t> kept;
        for (const CatalogRow& r : std::as_const(visible_))
            if (selection_.contains(r.id))
                kept.insert(r.id);
        if (kept != selection_) {
            selection_ = kept;
            applySelectionToView();
            selectionChanged();
            // selectionChanged() has already set the path bar and emitted updated(), so the lines
            // below would only repeat it.
            return;
        }
    }
    // The selected ids are the same, but their rows may carry new content, so the path bar is
    // given the row again.
    pathBar_->setRow(selectedRows().isEmpty() ? std::nullopt : std::optional<CatalogRow>(selectedRows().front()));
    emit updated();
}

// ---- selection ----

int64_t ResultsView::idAt(const QModelIndex& index) const
{
    // Zero stands for "no row": an invalid index, a section title or an index of a foreign model.
    // Callers test for it before they use the id.
    const CatalogRow* row = ResultRowSource::rowOf(index);
    return row ? row->id : 0;
}

void ResultsView::selectionChangedByUser(QAbstractItemView* view)
{
    // The change comes from applySelectionToView(), and selection_ already holds it.
    if (syncing_)
        return;
    // The selection is what the view selects: a plain click selects exactly
    // its row.
    QSet<int64_t> ids;
    // A selected row yields an index for each of its selected columns; the set folds them into one
    // id.
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
        if (const CatalogRow* row = ResultRowSource::rowOf(i))
            ids.insert(row->id);
    if (ids == selection_)
        return;
    selection_ = ids;
    selectionChanged();
}

QModelIndex ResultsView::firstRow(QAbstractItemView* view) const
{
    // The grouped list's first rows are its section titles: the first row
    // of the first section instead.
    QModelIndex i = view->model()->index(0, 0, view->rootIndex());
    // A valid index without an id is a section title. For a section the result is its first child;
    // for the table and the grid, the first index stands.
    if (i.isValid() && !idAt(i) && view->model()->hasChildren(i))
        i = view->model()->index(0, 0, i);
    return i;
}

void ResultsView::selectForMenu(QAbstractItemView* view, const QModelIndex& index)
{
    // A row that is already selected changes nothing, and neither does a click on empty space or a
    // section title.
    const int64_t id = idAt(index);
    if (!id || selection_.contains(id))
        return;
    // The view emits its signal within this call, so selection_ holds the clicked row before the
    // menu asks for its rows.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Every change of the selection ends here, whether made by the user, by code or by a new result.
// With several rows selected, the inspector and the path bar follow the topmost one.
void ResultsView::selectionChanged()
{
    const QList<CatalogRow> rows = selectedRows();
    app_.setInspectedItem(rows.isEmpty() ? std::nullopt : std::optional<CatalogRow>(rows.front()));
    pathBar_->setRow(rows.isEmpty() ? std::nullopt : std::optional<CatalogRow>(rows.front()));
    updateOfflineCard();
    header_->refresh();
    emit updated();
}

void ResultsView::applySelectionToView()
{
    // At most one of the three pointers is set, because updateContent() clears them all before it
    // builds a view.
    QAbstractItemView* view = table_ ? static_cast<QAbstractItemView*>(table_)
                              : grouped_ ? static_cast<QAbstractItemView*>(grouped_)
                                         : static_cast<QAbstractItemView*>(grid_);
    if (!view || !view->selectionModel())
        return;
    // Keeps selectionChangedByUser() from reading the half-applied selection back into selection_.
    syncing_ = true;
    QItemSelection sel;
    for (int64_t id : std::as_const(selection_)) {
        QModelIndex i;
        if (view == table_)
            i = tableModel_->indexOfId(id);
        else if (view == grouped_)
            i = groupedModel_->indexOfId(id);
        else
            i = gridModel_->indexOfId(id);
        // An id the model does not hold is passed over. The range runs from column 0 to the last
        // column, so the whole row is selected.
        if (i.isValid())
            sel.select(i, i.siblingAtColumn(view->model()->columnCount(i.parent()) - 1));
    }
    // An empty selection clears the view, which is wanted when nothing is selected any more.
    view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

// A click inside the selection acts on all of it; a click elsewhere acts on that one row. An
// unknown id gives an empty list, and showMenu() then opens nothing.
QList<CatalogRow> ResultsView::menuRows(int64_t clickedID) const
{
    if (selection_.contains(clickedID))
        return selectedRows();
    for (const CatalogRow& r : visible_)
        if (r.id == clickedID)
            return {r};
    return {};
}

void ResultsView::primaryAction(const QSet<int64_t>& ids)
{
    // Acts on one row however many ids are given: the first match in display order. A row with a
    // local URL is revealed; any other is put in the inspector, which is opened if it was closed.
    for (const CatalogRow& r : visible_) {
        if (!ids.contains(r.id))
            continue;
        if (app_.localURL(r)) {
            app_.reveal(r);
        } else {
            app_.setInspectedItem(r);
            if (!app_.showInspector())
                app_.setShowInspector(true);
        }
        return;
    }
}

void ResultsView::quickLookSelection()
{
    QStringList paths;
    for (const CatalogRow& r : selectedRows()) {
        // Rows in an archive are left out, and so are rows whose volume id cannot be parsed or
        // whose volume is not mounted.
        if (r.inArchive)
            continue;
        const auto volume = RegistryRecord::parseUuid(r.volumeID);
        if (!volume)
            continue;
        const auto it = app_.volumeMounts().constFind(*volume);
        if (it == app_.volumeMounts().constEnd())
            continue;
        QString mount = *it;
        // Avoids a missing or doubled slash: the mount "/Volumes/Disk" and the path "a/b.txt" give
        // "/Volumes/Disk/a/b.txt", and a mount of "/" gives "/a/b.txt".
        if (!mount.endsWith(QLatin1Char('/')))
            mount += QLatin1Char('/');
        paths << mount + r.path;
    }
    QuickLookController::shared().preview(paths);
}

// ---- keys and mouse ----

void ResultsView::keyPressEvent(QKeyEvent* event)
{
    // Escape clears the search field only in the pane that follows it and only when it holds text.
    // Otherwise the key goes on to the parent widget.
    if (event->key() == Qt::Key_Escape && spec_.isAllItems() && !app_.searchText().isEmpty()) {
        app_.setSearchText(QString());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// wireView() installs this filter on both the view and its viewport. Resizes and clicks arrive at
// the viewport, focus and keys at the view, and each test below checks which of them it has.
bool ResultsView::eventFilter(QObject* watched, QEvent* event)
{
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    // Only a change of width matters to the columns; a change of height alone would fit them again
    // for nothing.
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width())
        fitColumns();
    // A right-click inside the selection keeps it, for the menu to act on
    // all of it; on another row it selects that row, so the user sees what
    // the menu acts on.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The parent of a viewport is its view, which is how the view is found from the widget
        // that was clicked.
        if (auto* view = qobject_cast<QAbstractItemView*>(watched->parent()); view && watched == view->viewport())
            selectForMenu(view, view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        event->accept();
        // The press stops here, since the view's own handling could change the selection. The menu
        // is opened by the separate context menu request.
        return true;
    }
    // Reached with Tab or Shift+Tab and nothing chosen yet: the first row is
    // chosen, so the keys act on a row at once.
    if (event->type() == QEvent::FocusIn && (watched == table_ || watched == grouped_ || watched == grid_)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* view = static_cast<QAbstractItemView*>(watched);
        // Focus gained by a mouse click is left out, because the click selects its own row.
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && selection_.isEmpty()
            && view->selectionModel() && view->model()) {
            const QModelIndex first = firstRow(view);
            if (first.isValid())
                view->selectionModel()->setCurrentIndex(
                    first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == table_ || watched == grouped_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space without modifiers opens the preview. Returning true keeps the view from also using
        // the key for its selection.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            quickLookSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsView::showMenu(QAbstractItemView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    const int64_t id = idAt(index);
    const QList<CatalogRow> rows = id ? menuRows(id) : QList<CatalogRow>();
    // Empty space and section titles have no row, so no menu opens there.
    if (rows.isEmpty())
        return;
    QMenu* menu = ResultContextMenu::build(app_, rows, this);
    // popup() returns at once, so the menu cannot live on the stack and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(pos));
}

// Call this after setModel(): the view gets its selection model together with the model, and the
// connection below is made to that object.
void ResultsView::wireView(QAbstractItemView* view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& p) { showMenu(view, p); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, view] { selectionChangedByUser(view); });
}

// ---- content ----

void ResultsView::repaintRows()
{
    // The rows draw their dot and availability from the online set as they
    // paint: every list's viewport paints again (the list's own frame
    // updating leaves the rows as they were drawn).
    if (!contentWidget_)
        return;
    // Finds the lists nested inside the content, such as the grid in its holder. The search does
    // not include the content widget itself, which the check after the loop covers.
    for (QAbstractItemView* list : contentWidget_->findChildren<QAbstractItemView*>())
        list->viewport()->update();
    if (auto* list = qobject_cast<QAbstractItemView*>(contentWidget_))
        list->viewport()->update();
}

// The order of the checks is the order of precedence: an empty catalog beats the search help,
// which beats an error, which beats rows. For example, an idle pane shows the help even if an
// error message is still set.
ResultsView::Content ResultsView::decideContent() const
{
    if (app_.deviceBriefs().isEmpty() && app_.devices().isEmpty())
        return Content::emptyCatalog;
    if (isIdleSearch())
        return Content::help;
    if (model_.errorMessage())
        return Content::failed;
    // While a search is loading, a list without rows is shown, so "No results" does not flash up
    // before the answer is in.
    if (!visible_.isEmpty() || model_.isLoading()) {
        // Grouping applies to the table mode only; the other modes show the grid whatever the
        // grouping is.
        if (viewMode_ != ResultsViewMode::table)
            return Content::grid;
        return app_.display().groupBy() == GroupBy::none ? Content::table : Content::grouped;
    }
    return spec_.scope == ResultsScope::recents ? Content::noRecents : Content::noResults;
}

// Either refreshes the rows of the present view or replaces the view. Callers pass true when
// something the view was built from has changed, such as labels, grouping or cell size.
void ResultsView::updateContent(bool rebuild)
{
    const Content next = decideContent();
    QString message;
    if (next == Content::failed)
        message = model_.errorMessage().value_or(QString());
    else if (next == Content::noResults)
        message = effectiveText();
    // The message is compared too. Going from no match for "abc" to no match for "abcd" keeps the
    // kind of content but needs the new text on screen.
    if (!rebuild && next == content_ && contentWidget_ && message == contentMessage_) {
        // The same presentation: only its rows change, so the view keeps its
        // scroll position as pages arrive.
        if (content_ == Content::table) {
            nameDelegate_->setTwoLines(showMatchHints_ && spec_.scope == ResultsScope::search && model_.query() &&
                                       model_.query()->root);
            tableModel_->setRows(visible_);
            if (model_.generation() != hintsGeneration_) {
                // Another search may give the same rows for other reasons.
                hintsGeneration_ = model_.generation();
                tableModel_->clearHints();
            }
            // A reset of the model has cleared the view's selection, so it is laid on again from
            // selection_.
            applySelectionToView();
        } else if (content_ == Content::grid) {
            gridModel_->setRows(visible_);
            // Compares the rows loaded by the model, not the visible ones, with the total; rows
            // hidden by the display settings do not count as still to be loaded.
            gridLoadMore_->setVisible(ResultsRules::showsLoadMore(model_.rows().size(), model_.total()));
            applySelectionToView();
        } else if (content_ == Content::grouped) {
            // The grouped model cannot take new rows, so each update builds it afresh.
            updateContent(true);
        }
        return;
    }
    content_ = next;
    contentMessage_ = message;
    if (contentWidget_) {
        // The old view may be the sender of the signal that led here, so it is deleted later from
        // the event loop. Hiding it keeps it from showing beside its successor until then.
        contentWidget_->hide();
        contentWidget_->deleteLater();
    }
    // These point into the widget that is about to go. They must be null before a new one is
    // built, as the rest of the pane tells by them which view exists.
    table_ = nullptr;
    tableModel_ = nullptr;
    nameDelegate_ = nullptr;
    grouped_ = nullptr;
    groupedModel_ = nullptr;
    grid_ = nullptr;
    gridModel_ = nullptr;
    gridDelegate_ = nullptr;
    gridLoadMore_ = nullptr;
    switch (content_) {
    case Content::emptyCatalog:
        contentWidget_ = new EmptyStateView(
            QStringLiteral("externaldrive.badge.plus"), QStringLiteral("Your catalog is empty"),
            QStringLiteral("Connect a drive or disc, then add it to the catalog from the Dashboard. "
                           "Use File > Add Folder to Catalog to scan a folder."));
        break;
    case Content::help: contentWidget_ = new SearchHelpView(app_); break;
    case Content::failed:
        contentWidget_ = new EmptyStateView(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Search failed"), message);
        break;
    case Content::table: contentWidget_ = buildTable(); break;
    case Content::grouped: contentWidget_ = buildGrouped(); break;
    case Content::grid: contentWidget_ = buildGrid(); break;
    case Content::noRecents:
        contentWidget_ = new EmptyStateView(QStringLiteral("clock"), QStringLiteral("Nothing cataloged yet"),
                                            QStringLiteral("Items appear here after you scan a device."));
        break;
    case Content::noResults:
        contentWidget_ = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("No results"),
                                            QStringLiteral("Nothing matches \"") + message +
                                                QStringLiteral("\". Try fewer words, a partial name, or remove filters."));
        break;
    }
    contentLayout_->addWidget(contentWidget_);
    // A new view starts with nothing selected, so it takes over the selection of the old one.
    applySelectionToView();
}

std::optional<QString> ResultsView::hintFor(const CatalogRow& row) const
{
    // The same conditions decide whether the name cells have two lines; keep them alike, or rows
    // reserve a line that stays empty or lack the line for their hint.
    if (!showMatchHints_ || spec_.scope != ResultsScope::search || !model_.query() || !model_.query()->root)
        return std::nullopt;
    const auto brief = app_.deviceBriefs().constFind(row.deviceID);
    const std::optional<QString> label =
        brief == app_.deviceBriefs().constEnd() ? std::nullopt : std::optional<QString>(brief->label);
    return ResultsRules::matchHint(
        MatchExplainer::hints(row, *model_.query(), label, app_.calendar(), model_.patterns()));
}

// Sets up the model, the delegates, the columns and the sort indicator first and connects the
// header's signals after that, so the setup itself is not taken for the user's doing.
QWidget* ResultsView::buildTable()
{
    table_ = new QTreeView;
    table_->setRootIsDecorated(false);
    // The view measures one row and uses its height for all, which suits the name delegate, as its
    // two-line mode is switched for the whole table.
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setAlternatingRowColors(false);
    table_->setFrameShape(QFrame::NoFrame);
    tableModel_ = new ResultsTableModel(app_, table_);
    tableModel_->setHintMaker([this](const CatalogRow& row) { return hintFor(row); });
    tableModel_->setRows(visible_);
    table_->setModel(tableModel_);
    nameDelegate_ = new NameCellDelegate(app_, model_, true, table_);
    nameDelegate_->setTwoLines(showMatchHints_ && spec_.scope == ResultsScope::search && model_.query() &&
                               model_.query()->root);
    table_->setItemDelegateForColumn(int(ResultsRules::Column::name), nameDelegate_);
    table_->setItemDelegateForColumn(int(ResultsRules::Column::device),
                                     new DeviceCellDelegate(app_, QStringLiteral("Unknown"), table_));
    table_->setItemDelegateForColumn(int(ResultsRules::Column::availability), new AvailabilityCellDelegate(app_, table_));
    auto* secondary = new SecondaryTextDelegate(table_);
    for (auto c : {ResultsRules::Column::kind, ResultsRules::Column::size, ResultsRules::Column::modified,
                   ResultsRules::Column::path})
        table_->setItemDelegateForColumn(int(c), secondary);

    QHeaderView* header = table_->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(60);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    applyColumns();
    // The indicator shows the table's own sort order; none for relevance.
    if (!sortOrder_.isEmpty()) {
        if (const auto col = ResultsRules::columnForKey(sortOrder_.front().key))
            header->setSortIndicator(int(*col), sortOrder_.front().forward ? Qt::AscendingOrder : Qt::DescendingOrder);
    } else {
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // Connected after the indicator was set above, otherwise building the table would start
    // another search. From here a click runs through the model's sort() and sortRequested to
    // setSortOrder().
    connect(header, &QHeaderView::sortIndicatorChanged, tableModel_, &ResultsTableModel::sort);
    connect(tableModel_, &ResultsTableModel::sortRequested, this,
            [this](const RowSortDescriptor& d) { setSortOrder({d}); });
    auto layoutChanged = [this] {
        if (applyingColumns_ || !table_)
            return;
        const ColumnLayout layout = shownColumns();
        // Updated before the settings are told, so displayChanged() does not see the user's own
        // change as a new set of hidden columns.
        seenHiddenColumns_.clear();
        for (const auto& c : layout.columns)
            if (c.hidden)
                seenHiddenColumns_.insert(c.id);
        app_.display().columnsChanged(layout);
    };
    connect(header, &QHeaderView::sectionMoved, this, layoutChanged);
    connect(header, &QHeaderView::sectionResized, this, [this, layoutChanged](int section, int, int size) {
        if (applyingColumns_)
            return;
        const ResultsRules::ColumnInfo& info = ResultsRules::columnInfo(ResultsRules::Column(section));
        // For a column with a minimum of 120, a drag to 90 is set back to 120. That resize emits
        // this signal again, and the nested call stores 120, so the outer one returns.
        if (size < info.minWidth) {
            table_->header()->resizeSection(section, info.minWidth);
            return;
        }
        // The user's width stays; the columns left share what remains.
        userWidths_.insert(info.id, size);
        layoutChanged();
        fitColumns();
    });
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu;
        // Starts at 1, because the name column cannot be hidden and is therefore not offered.
        for (int c = 1; c < ResultsRules::columnCount; ++c) {
            const auto& info = ResultsRules::columnInfo(ResultsRules::Column(c));
            QAction* a = menu.addAction(info.title);
            a->setCheckable(true);
            a->setChecked(!table_->header()->isSectionHidden(c));
            const QString id = info.id;
            connect(a, &QAction::toggled, this, [this, id](bool on) { app_.display().setColumn(id, on); });
        }
        menu.exec(table_->header()->mapToGlobal(pos));
    });
    wireView(table_);
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const int64_t id = idAt(i);
        // Double-clicking inside the selection passes the whole selection, and primaryAction()
        // then takes its topmost row.
        primaryAction(selection_.contains(id) ? selection_ : QSet<int64_t>{id});
    });
    return table_;
}

void ResultsView::applyColumns()
{
    if (!table_)
        return;
    // The resizes and moves below emit the header's signals; the flag keeps them from being stored
    // as the user's layout.
    applyingColumns_ = true;
    QHeaderView* header = table_->header();
    std::optional<ColumnLayout> keep;
    // The present layout is worth keeping only once the table is on screen with all its columns.
    // During buildTable() it is not visible yet, so the stored layout alone counts.
    if (header->count() == ResultsRules::columnCount && table_->isVisible())
        keep = shownColumns();
    for (int c = 0; c < ResultsRules::columnCount; ++c)
        header->resizeSection(c, ResultsRules::columnInfo(ResultsRules::Column(c)).idealWidth);
    ColumnLayout layout = app_.display().loadColumns(app_.display().hiddenColumns(), keep);
    // Only the user's widths are laid on the header; the other columns are
    // fitted to the table below.
    userWidths_ = ResultsRules::userWidths(layout);
    for (ColumnLayout::Column& c : layout.columns)
        c.width = userWidths_.contains(c.id) ? std::optional(userWidths_.value(c.id)) : std::nullopt;
    // A record names only some columns; the rest keep their table places
    // rather than being pushed behind the named ones.
    for (int c = 0; c < ResultsRules::columnCount; ++c) {
        const QString id = ResultsRules::columnInfo(ResultsRules::Column(c)).id;
        const bool named = std::any_of(layout.columns.begin(), layout.columns.end(),
                                       [&](const ColumnLayout::Column& col) { return col.id == id; });
        // Inserting at the column's own number restores the table order. A record that names only
        // columns 0 and 6 grows by 1 at place 1, 2 at place 2 and so on, and ends as 0 to 6.
        if (!named)
            layout.columns.insert(std::min<qsizetype>(c, layout.columns.size()), ColumnLayout::Column{id, {}, false});
    }
    ColumnHeaderLayout::apply(layout, *header);
    // The name column is shown whatever the record says.
    header->setSectionHidden(0, false);
    seenHiddenColumns_ = app_.display().hiddenColumns();
    // Must be cleared before the call below, since fitColumns() returns at once while it is set.
    applyingColumns_ = false;
    fitColumns();
}

// Gives the columns the user has not sized the width that is left. It runs after each change of
// the viewport's width, of a column's width or of the layout.
void ResultsView::fitColumns()
{
    if (!table_ || applyingColumns_)
        return;
    QHeaderView* header = table_->header();
    int available = table_->viewport()->width();
    // The table has no width yet, or no model with its full set of columns; a later resize comes
    // back here.
    if (available <= 0 || header->count() != ResultsRules::columnCount)
        return;
    QList<int> free;
    QList<std::pair<int, int>> bounds;
    for (int c = 0; c < ResultsRules::columnCount; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const ResultsRules::ColumnInfo& info = ResultsRules::columnInfo(ResultsRules::Column(c));
        if (userWidths_.contains(info.id)) {
            // A width set by the user is taken as it is. In a viewport of 1000 with one such
            // column of 300, the others share 700.
            available -= header->sectionSize(c);
            continue;
        }
        free << c;
        bounds << std::pair(info.minWidth, info.idealWidth);
    }
    const QList<int> widths = ResultsRules::fitWidths(bounds, available);
    // Keeps these resizes from entering userWidths_, which would freeze every column at its fitted
    // width.
    applyingColumns_ = true;
    for (int i = 0; i < free.size(); ++i)
        header->resizeSection(free[i], widths[i]);
    applyingColumns_ = false;
}

// Takes order and visibility from the header but widths only from userWidths_, so fitted widths
// are not saved as if the user had set them.
ColumnLayout ResultsView::shownColumns() const
{
    ColumnLayout layout = ColumnHeaderLayout::read(*table_->header());
    for (ColumnLayout::Column& c : layout.columns)
        c.width = userWidths_.contains(c.id) ? std::optional(userWidths_.value(c.id)) : std::nullopt;
    // Marks the record as holding user widths alone, so that userWidths() need not guess by
    // comparing with the ideal ones when it is loaded again.
    layout.userWidths = true;
    return layout;
}

QWidget* ResultsView::buildGrouped()
{
    grouped_ = new QTreeView;
    grouped_->setRootIsDecorated(false);
    // Sections cannot be folded, so the one expandAll() below is enough to keep them open.
    grouped_->setItemsExpandable(false);
    grouped_->setExpandsOnDoubleClick(false);
    grouped_->setFrameShape(QFrame::NoFrame);
    grouped_->setAllColumnsShowFocus(true);
    groupedModel_ = new ResultsGroupedModel(app_, visible_, app_.display().groupBy(), grouped_);
    grouped_->setModel(groupedModel_);
    grouped_->expandAll();
    // Lets a section title run across all columns instead of being cut at the width of the name
    // column.
    for (int s = 0; s < groupedModel_->rowCount(); ++s)
        grouped_->setFirstColumnSpanned(s, {}, true);
    grouped_->setItemDelegateForColumn(0, new NameCellDelegate(app_, model_, false, grouped_));
    auto* secondary = new SecondaryTextDelegate(grouped_);
    const auto& fields = groupedModel_->fields();
    for (int c = 1; c < fields.size(); ++c) {
        if (fields.at(c) == ResultsGroupedModel::Field::device)
            grouped_->setItemDelegateForColumn(c, new DeviceCellDelegate(app_, QString(), grouped_));
        else
            grouped_->setItemDelegateForColumn(c, secondary);
    }
    QHeaderView* header = grouped_->header();
    header->setStretchLastSection(false);
    // The name takes whatever width the fixed columns leave.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < fields.size(); ++c) {
        int width = 80;
        switch (fields.at(c)) {
        case ResultsGroupedModel::Field::device: width = 150; break;
        case ResultsGroupedModel::Field::kind: width = 90; break;
        case ResultsGroupedModel::Field::size: width = 80; break;
        case ResultsGroupedModel::Field::date: width = 150; break; // the date with its time
        default: break;
        }
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        // Adds 12 to each width, so a device column of 150 becomes 162.
        header->resizeSection(c, width + 12);
    }
    // The hidden header still sets the column widths.
    header->hide();
    wireView(grouped_);
    connect(grouped_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const int64_t id = idAt(i);
        // A section title has id 0 and no action.
        if (id)
            primaryAction(selection_.contains(id) ? selection_ : QSet<int64_t>{id});
    });
    return grouped_;
}

QWidget* ResultsView::buildGrid()
{
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    // Half the spacing here, half around each cell: 12 of inset in all.
    v->setContentsMargins(ResultsRules::gridSpacing / 2, ResultsRules::gridSpacing / 2, 0, 0);
    v->setSpacing(0);
    grid_ = new QListView(holder);
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setWrapping(true);
    grid_->setFrameShape(QFrame::NoFrame);
    // A scroll bar that came and went would change the viewport's width, and with it the number of
    // columns, while rows are loading.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridModel_ = new ResultsTableModel(app_, grid_);
    gridModel_->setGridCells(true);
    gridModel_->setRows(visible_);
    grid_->setModel(gridModel_);
    // The cell side is fixed when the grid is built, so a change of view mode or icon size needs a
    // rebuild.
    const double side = ResultsViewModes::cellSide(viewMode_, gridCell(app_.display().iconSize()));
    gridDelegate_ = new GridCellDelegate(app_, side, grid_);
    grid_->setItemDelegate(gridDelegate_);
    wireView(grid_);
    v->addWidget(grid_, 1);
    gridLoadMore_ = new QPushButton(QStringLiteral("Load More"), holder);
    connect(gridLoadMore_, &QPushButton::clicked, this, &ResultsView::loadMore);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 12);
    row->addStretch(1);
    row->addWidget(gridLoadMore_);
    row->addStretch(1);
    v->addLayout(row);
    gridLoadMore_->setVisible(ResultsRules::showsLoadMore(model_.rows().size(), model_.total()));
    // A first layout with the width known so far; the viewport's resize events repeat it through
    // eventFilter().
    layoutGrid();
    return holder;
}

void ResultsView::layoutGrid()
{
    if (!grid_ || !gridDelegate_)
        return;
    const double side = gridDelegate_->side();
    // One spacing is added to the viewport's width, so a viewport of 588 is laid out as 600. The
    // lower bound of 1 below keeps the width handed on positive.
    const int width = grid_->viewport()->width() + ResultsRules::gridSpacing;
    const double column = ResultsRules::gridColumnWidth(std::max(width, 1), side);
    gridDelegate_->setColumnWidth(column);
    const int height = GridCellDelegate::cellHeight(side, grid_->font());
    // The fraction of the column width is cut off, so rounding cannot push the last cell of a row
    // onto the next line. A column of 150.7 gives a grid step of 162.
    grid_->setGridSize(QSize(int(column) + ResultsRules::gridSpacing, height + ResultsRules::gridSpacing));
}

// ---- chips, card, display ----

void ResultsView::updateChips()
{
    const bool idle = isIdleSearch();
    if (queryChips_) {
        // The chips describe a parsed query, so they need one; they are also left out for recent
        // items and while the pane is idle.
        const bool shown = model_.query() && spec_.scope != ResultsScope::recents && !idle;
        // A hidden strip is given no query, so it does not hold on to the chips of an earlier
        // search.
        if (setChipQuery_)
            setChipQuery_(shown ? model_.query() : std::nullopt);
        queryChips_->setVisible(shown);
    }
    if (filterBar_) {
        filterBar_->setVisible(app_.showFilterBar());
        filterDivider_->setVisible(app_.showFilterBar());
    }
}

void ResultsView::updateOfflineCard()
{
    const QList<CatalogRow> rows = selectedRows();
    const Device* device = nullptr;
    // The card is for one selected row whose known device is offline, and only while the inspector
    // is closed. Any other case leaves device null, which hides the holder.
    if (!app_.showInspector() && rows.size() == 1) {
        const auto id = RegistryRecord::parseUuid(rows.front().deviceID);
        if (id && !app_.onlineDeviceIDs().contains(*id))
            device = app_.device(*id);
    }
    // The card is built for one device and row, so it is replaced at each call rather than
    // updated. Deleting it also takes it out of the layout.
    delete offlineCard_;
    offlineCard_ = nullptr;
    if (device) {
        offlineCard_ = new OfflineGuidanceCard(app_, *device, rows.front(), false, offlineHolder_);
        offlineHolder_->layout()->addWidget(offlineCard_);
    }
    offlineHolder_->setVisible(device != nullptr);
}

void ResultsView::displayChanged()
{
    const DisplayPrefs& d = app_.display();
    // A new search is needed only when the default sort or its direction has changed; this
    // replaces an order the user chose in the header.
    if (d.defaultSort() != seenDefaultSort_ || d.sortAscending() != seenAscending_) {
        seenDefaultSort_ = d.defaultSort();
        seenAscending_ = d.sortAscending();
        sortOrder_ = ResultsRules::defaultSortOrder(seenDefaultSort_, seenAscending_);
        model_.applySort(sortOrder_);
        rerun();
    }
    visible_ = d.visible(model_.rows());
    pathBar_->setVisible(d.showPathBar());
    // Hidden columns can be changed on the existing header, so the table keeps its scroll
    // position. Other display changes rebuild the content below.
    if (d.hiddenColumns() != seenHiddenColumns_ && content_ == Content::table) {
        applyColumns();
        return;
    }
    updateContent(true);
}

void ResultsView::setViewMode(ResultsViewMode mode)
{
    if (mode == viewMode_)
        return;
    viewMode_ = mode;
    app_.defaults().set(QString::fromLatin1(ResultsViewModes::defaultsKey), ResultsViewModes::toRaw(mode));
    header_->refresh();
    updateContent(true);
}

void ResultsView::setShowMatchHints(bool on)
{
    if (on == showMatchHints_)
        return;
    showMatchHints_ = on;
    app_.defaults().set(QStringLiteral("showMatchHints"), on);
    // The match hints are given to the table's model alone, so the other presentations need no
    // rebuild.
    if (content_ == Content::table)
        updateContent(true);
    header_->refresh();
}

// ---- export and the wanted list ----

void ResultsView::exportRows(const QList<CatalogRow>& rows)
{
    if (rows.isEmpty())
        return;
    FileChooser chooser;
    chooser.save = true;
    chooser.suggestedName = QStringLiteral("Quillmarsh Results.csv");
    chooser.message = QStringLiteral("Choose a file name ending in .csv or .json");
    chooser.nameFilters = {QStringLiteral("*.csv"), QStringLiteral("*.json")};
    const auto chosen = app_.desktop().choose(chooser);
    // A cancelled dialog and an empty path both end the export without a message.
    if (!chosen || chosen->isEmpty() || chosen->front().isEmpty())
        return;
    const QString path = chosen->front();
    // Device labels by device id, for the export to use beside the rows.
    QHash<QString, QString> labels;
    for (auto it = app_.deviceBriefs().constBegin(); it != app_.deviceBriefs().constEnd(); ++it)
        labels.insert(it.key(), it->label);
    try {
        // "list.JSON" is written as JSON; a name with another extension, or with none, is written
        // as CSV.
        ExportService::exportRows(rows, labels, ResultsRules::exportsJson(path) ? ExportFormat::json : ExportFormat::csv,
                                  path);
    } catch (const std::exception& e) {
        app_.setAlert(AlertInfo(QStringLiteral("Export failed"), QString::fromUtf8(e.what())));
    }
}

void ResultsView::prepareAddAll()
{
    // The plan caps the number in the question: a total of 12000 offers 5000.
    const auto plan = ResultsRules::addAllPlan(model_.total());
    if (!plan.ask) {
        addAllToWanted();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Add to Wanted List"),
                                ResultsRules::addAllQuestion(plan.count), QMessageBox::NoButton, this);
    QPushButton* add = box->addButton(QStringLiteral("Add All"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // open() returns at once, so the box outlives this method and deletes itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, add](QAbstractButton* b) {
        if (b == add)
            addAllToWanted();
    });
    addAllQuestion_ = box;
    box->open();
}

void ResultsView::addAllToWanted()
{
    // Nothing has been searched yet, so there is no request to repeat.
    if (!model_.lastRequest())
        return;
    // The continuation captures the app state and not this pane, which may be closed before the
    // rows arrive.
    AppState* app = &app_;
    // The task finishes with its alert even when the pane has gone.
    app_.allSearchResults(*model_.lastRequest(), ResultsRules::addAllCap)
        .then(&app_, [app](const QList<CatalogRow>& rows) {
            // The alert gives the number addToWanted() reports, not the number of rows that were
            // fetched.
            const int added = app->addToWanted(rows);
            app->setAlert(AlertInfo(QStringLiteral("Added to Wanted List"),
                                    QLocale().toString(added) + QStringLiteral(" items were added.")));
        });
}

} // namespace qm
