/*
 * Assembles the main window, a toolbar with the search field above three columns, and keeps it in
 * step with AppState. User input is written to AppState, whose change signals lead back to the
 * follow methods that update the widgets; a change made elsewhere takes the same path. The toolbar
 * must exist before those signals are connected, because the handlers use its widgets. The column
 * factories are read once, during construction, so they must be registered earlier; the palette's
 * is read at each opening.
 */
#include "RootView.h"

#include "AppState.h"
#include "BannerView.h"
#include "ContentColumn.h"
#include "ContentRouter.h"
#include "Device.h"
#include "EmptyStateView.h"
#include "PreviewWindow.h"
#include "PromptDock.h"
#include "QuickLookController.h"
#include "ScreenRegistry.h"
#include "SearchSuggestions.h"
#include "SheetPresenter.h"
#include "FieldNames.h"
#include "SuggestionPopupGuard.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"
#include "WindowSizer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// A static inside a function is created on first use, so a factory can be registered from any
// static initializer, whatever the order. It starts empty, which the constructor answers with a
// placeholder.
RootView::ColumnFactory& sourceListFactory()
{
    static RootView::ColumnFactory f;
    return f;
}

RootView::ColumnFactory& inspectorFactory()
{
    static RootView::ColumnFactory f;
    return f;
}

// Looked up each time the palette is requested, so a factory registered after the window was built
// still takes effect.
RootView::PaletteFactory& paletteFactory()
{
    static RootView::PaletteFactory f;
    return f;
}

// A suggestion as one line: the title, then its detail in the secondary colour.
class SuggestionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style paints the row without text, then the two texts are drawn by hand, since a
    // standard item has one text in one colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString detail = index.data(SuggestionModel::detailRole).toString();
        // Cleared after initStyleOption(), which fills it in; otherwise the style would draw the
        // title as well, beneath the one drawn below.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(4, 0, -4, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString title = index.data(Qt::DisplayRole).toString();
        // Capped at the row's width, because a long title is elided. In a text area of 300 pixels
        // a title of 100 puts the detail 112 pixels in, with 188 left for it.
        const int titleWidth = std::min(opt.fontMetrics.horizontalAdvance(title), text.width());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, opt.fontMetrics.elidedText(title, Qt::ElideRight, text.width()));
        if (!detail.isEmpty()) {
            // The secondary colour is meant for the normal background, so a selected row uses the
            // highlight's text colour for both parts.
            painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                                     : ThemeTints::color(Tint::Secondary, opt.palette));
            const QRect rest = text.adjusted(titleWidth + 12, 0, 0, 0);
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                              opt.fontMetrics.elidedText(detail, Qt::ElideRight, rest.width()));
        }
        // The view paints its other rows with the same painter, so the pen must not leak into
        // them.
        painter->restore();
    }
};

// The search field tells AppState whether it is the active field.
class PresentedWatcher : public QObject {
public:
    // The field is the parent, so the watcher lives exactly as long as the field it filters.
    PresentedWatcher(AppState& app, QLineEdit* field) : QObject(field), app_(app) { field->installEventFilter(this); }
    // Losing the focus while the suggestion popup is open does not count as leaving the search.
    // The completer is used directly, so the field must have one before the watcher is installed.
    // Returning false lets the field handle its focus events as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            app_.setSearchPresented(true);
        else if (event->type() == QEvent::FocusOut && !static_cast<QLineEdit*>(watched)->completer()->popup()->isVisible())
            app_.setSearchPresented(false);
        return false;
    }

private:
    AppState& app_;
};

// The dim layer under the command palette: a click on it closes the palette.
class PaletteDim : public QWidget {
public:
    PaletteDim(AppState& app, QWidget* parent) : QWidget(parent), app_(app) { setObjectName(QStringLiteral("paletteDim")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 56)); // black at 22 %
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press that a child ignores is passed up to this widget too; only one on the bare dim
        // layer may close the palette.
        if (childAt(event->position().toPoint()) == nullptr)
            app_.setShowCommandPalette(false);
    }

private:
    AppState& app_;
};

// Stands in for a column whose factory is unset or returned null, so the splitter has three
// widgets in any case and index 2 is the inspector.
QWidget* placeholderColumn(const QString& symbol, const QString& title)
{
    return new EmptyStateView(symbol, title, QStringLiteral("This view is not part of this build yet."));
}

// The list the content shows: the largest visible item view in it.
QAbstractItemView* contentList(QWidget* view)
{
    if (!view)
        return nullptr;
    QAbstractItemView* best = nullptr;
    for (QAbstractItemView* v : view->findChildren<QAbstractItemView*>()) {
        // Tab order and focus need a view that can take them, and the selection needs a model.
        if (!v->isVisible() || !v->model() || v->focusPolicy() == Qt::NoFocus)
            continue;
        const QSize s = v->size();
        // Compared by area: a list of 600 by 400 wins over a side list of 200 by 600. On a tie the
        // first one found stays.
        if (!best || s.width() * s.height() > best->width() * best->height())
            best = v;
    }
    return best;
}

// Down and Tab in the search field go to the results: Down puts the first
// result under the cursor (when no suggestion list is open, which takes
// Down itself). Tab is the focus chain's own step: the results list is put
// right after the field in the window's chain, so Tab goes there in one
// step and Shift+Tab from the list comes back, and every other stop of the
// window stays on the cycle, in the same order both ways.
class SearchFieldKeys : public QObject {
public:
    // The content is a function and not a pointer, because the router replaces the view with each
    // new screen; it is asked again at every use.
    SearchFieldKeys(QLineEdit* field, std::function<QWidget*()> content)
        : QObject(field), field_(field), content_(std::move(content))
    {
        field->installEventFilter(this);
    }
    // Puts the content's list right after the field in the focus chain.
    void order()
    {
        // Without a usable list the focus chain is left as it is.
        if (QAbstractItemView* list = contentList(content_()))
            QWidget::setTabOrder(field_, list);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The list may have been shown, hidden or resized since the last time, so the order is
        // renewed when the field gains the focus and again at Tab.
        if (event->type() == QEvent::FocusIn)
            order();
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier;
        const bool tab = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        // The key itself is not consumed: the event goes on and Qt takes the step along the chain
        // just renewed.
        if (tab)
            order();
        if (!down)
            return false;
        if (field_->completer() && field_->completer()->popup()->isVisible())
            return false;
        QAbstractItemView* list = contentList(content_());
        if (!list)
            return false;
        // Before the focus: a list taking the focus makes its first row
        // current without selecting it.
        QItemSelectionModel* selection = list->selectionModel();
        // An existing selection is kept, so going back to the results does not lose the user's
        // place.
        if (selection && !selection->hasSelection()) {
            // Counted from the view's root index, since a view may show only a branch of its
            // model.
            const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
            // An empty list has no first row; it still receives the focus.
            if (first.isValid())
                selection->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        list->setFocus(Qt::TabFocusReason);
        // Consumed here, so the field does not act on Down as well.
        return true;
    }

private:
    QLineEdit* field_;
    std::function<QWidget*()> content_;
};

} // namespace

// Replaces an earlier factory. A window that already exists keeps the column it was built with.
void RootView::registerSourceList(ColumnFactory factory)
{
    sourceListFactory() = std::move(factory);
}

void RootView::registerInspector(ColumnFactory factory)
{
    inspectorFactory() = std::move(factory);
}

void RootView::registerCommandPalette(PaletteFactory factory)
{
    paletteFactory() = std::move(factory);
}

RootView::RootView(AppState& app, QWidget* parent) : QMainWindow(parent), app_(app)
{
    registerScreens();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillmarsh"));
    setMinimumSize(980, 600);
    resize(1000, 680);

    buildToolbar();

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("columns"));
    // The side columns stop at their minimum width when dragged; the inspector gets an exception
    // further down.
    splitter_->setChildrenCollapsible(false);
    sourceList_ = sourceListFactory() ? sourceListFactory()(app_) : nullptr;
    if (!sourceList_)
        sourceList_ = placeholderColumn(QStringLiteral("sidebar.trailing"), QStringLiteral("Source List"));
    sourceList_->setObjectName(QStringLiteral("sourceList"));
    sourceList_->setMinimumWidth(sidebarMin);
    sourceList_->setMaximumWidth(sidebarMax);
    content_ = new ContentColumn(app_);
    content_->setMinimumWidth(contentMin);
    router_ = content_->router();
    inspector_ = inspectorFactory() ? inspectorFactory()(app_) : nullptr;
    if (!inspector_)
        inspector_ = placeholderColumn(QStringLiteral("sidebar.trailing"), QStringLiteral("Inspector"));
    inspector_->setObjectName(QStringLiteral("inspectorColumn"));
    inspector_->setMinimumWidth(inspectorMin);
    inspector_->setMaximumWidth(inspectorMax);
    splitter_->addWidget(sourceList_);
    splitter_->addWidget(content_);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 0);
    // Only the content grows with the window; the side columns keep the widths the user gave them.
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    // The three widths add up to the 1000 pixels the window was given above.
    splitter_->setSizes({sidebarIdeal, 1000 - sidebarIdeal - inspectorIdeal, inspectorIdeal});
    // The inspector may be dragged shut: that hides it the same way the button does.
    splitter_->setCollapsible(2, true);
    // The signal comes repeatedly during a drag, so the state is changed only while the inspector
    // still counts as shown. Setting sizes from code does not emit it, so followInspector() cannot
    // end up here.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        if (splitter_->sizes().value(2) == 0 && app_.showInspector())
            app_.setShowInspector(false);
    });
    setCentralWidget(splitter_);

    presenter_ = new SheetPresenter(app_, this);
    preview_ = new PreviewWindow(this);
    QuickLookController::shared().setPresenter(preview_);
    connect(&app_, &AppState::searchTextChanged, this, &RootView::followSearchText);
    connect(&app_, &AppState::searchHistoryChanged, this, &RootView::refreshSuggestions);
    connect(&app_, &AppState::showInspectorChanged, this, &RootView::followInspector);
    connect(&app_, &AppState::showCommandPaletteChanged, this, &RootView::followPalette);
    connect(&app_, &AppState::searchPresentedChanged, this, [this] {
        // Ctrl+F: the field, with the query selected to type over. Asked
        // while the field has the focus, the search is presented afresh
        // (off, then on); the field taking the focus itself (a click, the
        // focus coming back) leaves the text as it is.
        if (!app_.searchPresented()) {
            // Notes, when the search is switched off, whether the field still had the focus. Off
            // and on again with the focus inside therefore counts as a request and selects the
            // text. A click finds the flag unset and the focus already there, so nothing is
            // selected.
            reselect_ = search_->hasFocus();
            return;
        }
        const bool asked = reselect_ || !search_->hasFocus();
        // Used up by one presentation, so that a later click is not taken for a request.
        reselect_ = false;
        if (!asked)
            return;
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    // A new screen's list follows the field in the focus chain at once, for
    // Shift+Tab from it as much as for Tab from the field.
    connect(router_, &ContentRouter::viewReplaced, this,
            [this] {
                // contentList() counts only visible views, so the ordering waits for the next turn
                // of the event loop, when the new screen can be up. With keys_ as the context
                // object, the call is dropped if the field and its filter are gone by then.
                if (keys_)
                    QTimer::singleShot(0, keys_, [this] { static_cast<SearchFieldKeys*>(keys_)->order(); });
            });
    connect(router_, &ContentRouter::viewReplaced, this, &RootView::followTitle);
    // The title shows a device's label, which can change while its screen stays open.
    connect(&app_, &AppState::deviceBriefsChanged, this, &RootView::followTitle);
    // Signals report only changes, so the state AppState already holds is applied once by hand.
    followTitle();
    followInspector();
    refreshSuggestions();
    WindowSizer::install(this);
}

RootView::~RootView()
{
    // The preview is a child of this window and is destroyed after this body has run, so the
    // shared controller has to let go of it first.
    QuickLookController::shared().setPresenter(nullptr);
}

BannerView* RootView::banner() const
{
    return content_->banner();
}

void RootView::setDropHandler(std::function<void(const QStringList&)> handler)
{
    content_->setDropHandler(std::move(handler));
}

void RootView::buildToolbar()
{
    auto* bar = new QToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, bar);

    auto* addMenu = new QMenu(this);
    addMenu->setObjectName(QStringLiteral("addMenu"));
    addMenu->addAction(QStringLiteral("Add Folder to Catalog..."), this, [this] { app_.chooseFolderToCatalog(); });
    addMenu->addAction(QStringLiteral("Add Disk Image to Catalog..."), this,
                       [this] { app_.chooseDiskImageToCatalog(); });
    addMenu->addSeparator();
    addMenu->addAction(QStringLiteral("Scan Connected Drives"), this, [this] { app_.scanConnectedDrives(); });
    addButton_ = new QToolButton;
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setText(QStringLiteral("Add"));
    addButton_->setIcon(SymbolIcons::icon(QStringLiteral("plus")));
    addButton_->setToolTip(QStringLiteral("Add a folder or disk image, or scan connected drives"));
    addButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addButton_->setMenu(addMenu);
    bar->addWidget(addButton_);

    QAction* scan = bar->addAction(SymbolIcons::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Scan Connected Drives"));
    scan->setObjectName(QStringLiteral("scanConnectedAction"));
    scan->setToolTip(QStringLiteral("Rescan every connected, cataloged drive"));
    connect(scan, &QAction::triggered, this, [this] { app_.scanConnectedDrives(); });

    QAction* advanced =
        bar->addAction(SymbolIcons::icon(QStringLiteral("list.bullet.rectangle")), QStringLiteral("Advanced Search"));
    advanced->setObjectName(QStringLiteral("advancedSearchAction"));
    advanced->setToolTip(QStringLiteral("Build a query with rules (Ctrl+Alt+F)"));
    connect(advanced, &QAction::triggered, this, [this] {
        // The seed comes before the request to show, so it is in place when that change is
        // signalled.
        app_.setAdvancedSeed(app_.searchText());
        app_.setShowAdvancedSearch(true);
    });

    inspectorAction_ = bar->addAction(SymbolIcons::icon(QStringLiteral("sidebar.trailing")), QStringLiteral("Inspector"));
    inspectorAction_->setObjectName(QStringLiteral("inspectorAction"));
    inspectorAction_->setToolTip(QStringLiteral("Show or hide the inspector"));
    inspectorAction_->setCheckable(true);
    // Connected to triggered and not toggled: followInspector() sets the check mark from code,
    // which emits only the latter, so the two cannot drive each other. The click has already
    // flipped the mark; followInspector() then sets it from AppState.
    connect(inspectorAction_, &QAction::triggered, this, [this] { app_.setShowInspector(!app_.showInspector()); });

    // The expanding spacer pushes the search field to the right edge. PromptDock finds it by this
    // name and puts its folded bar over it.
    auto* spacer = new QWidget;
    spacer->setObjectName(QString::fromLatin1(PromptDock::spacerName));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search everything you own"));
    search_->setClearButtonEnabled(true);
    FieldNames::name(search_, QStringLiteral("Search"));
    search_->setMinimumWidth(300);
    // Set before textChanged is connected, so the initial text is not taken for typing.
    search_->setText(app_.searchText());
    suggestions_ = new SuggestionModel(this);
    completer_ = new QCompleter(suggestions_, this);
    // The rows are already chosen for the current text; the completer must show them as they are
    // and not filter them a second time.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The edit role is what goes into the field when a row is picked, while the delegate draws the
    // display role.
    completer_->setCompletionRole(Qt::EditRole);
    completer_->setMaxVisibleItems(SearchSuggestions::completionLimit);
    completer_->popup()->setItemDelegate(new SuggestionDelegate(completer_->popup()));
    search_->setCompleter(completer_);
    popupGuard_ = new SuggestionPopupGuard(completer_, this);
    // Comes after setCompleter(), because its event filter reads the field's completer.
    new PresentedWatcher(app_, search_);
    // Installed last, so this filter sees the field's events first. It returns false for focus
    // events, which therefore reach the watcher too.
    keys_ = new SearchFieldKeys(search_, [this] { return router_ ? router_->currentView() : nullptr; });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // When followSearchText() writes into the field the texts are already equal, which ends
        // the round trip and keeps such changes from counting as typing.
        if (text != app_.searchText()) {
            // Told before the text is stored, as storing it can lead straight to
            // refreshSuggestions(), which asks the guard whether the user closed the list.
            popupGuard_->userTyped();
            app_.setSearchText(text);
        }
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { app_.recordSearch(app_.searchText()); });
    bar->addWidget(search_);
}

void RootView::followSearchText()
{
    // Setting even the same text would move the cursor to the end, which would disturb typing in
    // the middle of a word.
    if (search_->text() != app_.searchText())
        search_->setText(app_.searchText());
    refreshSuggestions();
    // Text that arrives before the window was first shown fills the field but does not switch the
    // screen.
    if (!appeared_)
        return;
    const auto& selection = app_.sidebarSelection();
    // The selection may be empty. When the search screen is already selected it is left alone, so
    // further letters do not select it anew.
    if (SearchSuggestions::selectsSearch(app_.searchText())
        && (!selection || selection->kind != SidebarItem::Kind::search))
        app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
}

void RootView::refreshSuggestions()
{
    // Moving through the open list writes the highlighted row into the
    // field; that is no new text to complete.
    const QModelIndex current = completer_->popup()->currentIndex();
    // If "pho" is typed and the user moves down to a row "photos", the field and then AppState
    // hold "photos". Stopping here keeps the open rows in place under the cursor instead of
    // replacing them with the matches for "photos".
    if (completer_->popup()->isVisible() && current.isValid()
        && current.data(Qt::EditRole).toString() == app_.searchText())
        return;
    // Renewed even without the focus, so the rows fit the text when the field is entered next.
    suggestions_->setRows(SearchSuggestions::rows(app_.searchText(), app_.suggestionContext(),
                                                  app_.searchHistory()));
    // The popup is left alone while the user works elsewhere or after the user closed it.
    if (!search_->hasFocus() || popupGuard_->closedByUser())
        return;
    // An open popup does not vanish by itself when its rows run out, so it is hidden explicitly.
    if (suggestions_->rowCount() > 0)
        completer_->complete();
    else
        completer_->popup()->hide();
}

// Needs no window, only the state and the route. A device that is no longer known falls through to
// the route's own title.
QString RootView::contentTitle(AppState& app, const ContentRoute& route)
{
    if (route.screen == ContentRoute::Screen::missingSmartFolder)
        return QStringLiteral("Smart Folder not found");
    if (route.screen == ContentRoute::Screen::deviceBrowser)
        if (const Device* d = app.device(route.deviceID))
            return d->label();
    return route.title;
}

void RootView::followTitle()
{
    const QString title = contentTitle(app_, router_->currentRoute());
    // A screen titled "Recents" gives "Recents - Quillmarsh"; an empty title leaves the plain name
    // without a dash.
    setWindowTitle(title.isEmpty() ? QStringLiteral("Quillmarsh") : title + QStringLiteral(" - Quillmarsh"));
}

void RootView::followInspector()
{
    const bool shown = app_.showInspector();
    inspectorAction_->setChecked(shown);
    inspector_->setVisible(shown);
    // An inspector that was dragged shut keeps a width of zero, and making it visible would not
    // bring it back. Its ideal width is taken from the content: with an ideal of 260, sizes of
    // 220, 780 and 0 become 220, 520 and 260.
    if (shown && splitter_->sizes().value(2) == 0) {
        QList<int> sizes = splitter_->sizes();
        // Kept from going negative when the content is narrower than the inspector's ideal width.
        sizes[1] = std::max(0, sizes[1] - inspectorIdeal);
        sizes[2] = inspectorIdeal;
        splitter_->setSizes(sizes);
    }
}

void RootView::followPalette()
{
    // The request to close often comes from inside the overlay, from its mouse press or the
    // palette's callback, so it is deleted only once control is back in the event loop. The
    // pointer is cleared at once, and a new request in the same turn builds a new overlay.
    if (!app_.showCommandPalette()) {
        if (paletteOverlay_)
            paletteOverlay_->deleteLater();
        paletteOverlay_ = nullptr;
        return;
    }
    if (paletteOverlay_)
        return;
    // Closing re-enters this method through the change signal; it finds no overlay then and
    // returns.
    if (!paletteFactory()) {
        // Nothing to show yet: the request is answered by closing it.
        app_.setShowCommandPalette(false);
        return;
    }
    auto* dim = new PaletteDim(app_, this);
    auto* layout = new QVBoxLayout(dim);
    // If the factory returns null the dim layer appears alone, and a click on it still closes it.
    if (QWidget* palette = paletteFactory()(app_, [this] { app_.setShowCommandPalette(false); }))
        layout->addWidget(palette, 0, Qt::AlignCenter);
    // The overlay is a child of the window outside every layout, so its geometry is set by hand,
    // here and at each resize. Raising it covers the toolbar as well.
    dim->setGeometry(rect());
    dim->show();
    dim->raise();
    paletteOverlay_ = dim;
}

// Runs again whenever a hidden window comes back; appeared_ limits the start-up step to the first
// time.
void RootView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (appeared_)
        return;
    // Set before the presenter is told, so that a search text changed by what it starts can
    // already switch the screen.
    appeared_ = true;
    presenter_->windowAppeared();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (paletteOverlay_)
        paletteOverlay_->setGeometry(rect());
}

} // namespace qm
