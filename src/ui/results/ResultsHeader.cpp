/*
 * Builds the bar of the results pane, with title, progress and summary on one side and the search,
 * sort, group, export and view controls on the other. The constructor creates the widgets once and
 * ends in refresh, which rereads the pane's model and AppState, sets what is visible and then
 * calls fitWidth to adapt the bar to its width. The Sort, Group and Export menus are refilled
 * whenever they are about to open, so their checks and enabled states match the moment. Choices
 * are passed on to ResultsView or AppState instead of being kept here. The options menu and the
 * syntax popup are made by ResultsHosting factories and are left out when none is set.
 */
#include "ResultsHeader.h"

#include "AppState.h"
#include "DisplayPrefs.h"
#include "RegistryStore.h"
#include "ResultsHosting.h"
#include "ResultsRules.h"
#include "ResultsView.h"
#include "SavedSearch.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

QToolButton* smallButton(const QString& text, const QString& symbol, const QString& help, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(SymbolIcons::icon(symbol));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setToolTip(help);
    b->setFont(scaledFont(b->font(), 0.9));
    return b;
}

QToolButton* menuButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(SymbolIcons::icon(symbol));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click anywhere on the button opens the menu, as the button has no action of its own.
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setFont(scaledFont(b->font(), 0.9));
    // The menu is a child of the button and starts empty; the owner fills it on aboutToShow.
    b->setMenu(new QMenu(b));
    return b;
}

} // namespace

ResultsHeader::ResultsHeader(AppState& app, ResultsView& pane, QWidget* parent) : QWidget(parent), app_(app), pane_(pane)
{
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(12, 8, 12, 8);
    outer_->setSpacing(6);
    // The title and status: at the start of the controls' row, or on a line
    // of their own above it when both do not fit (see fitWidth).
    status_ = new QWidget(this);
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    row_ = new QHBoxLayout;
    row_->setSpacing(6);
    outer_->addLayout(row_);
    row_->addWidget(status_);
    // The row variable points at the status line for the first widgets and is switched to the
    // button row further down. Adding the widgets to this layout makes them children of status_,
    // so moving that one widget moves the whole status.
    QHBoxLayout* row = statusRow;

    // What the pane shows ("All Items", the tag, the smart folder), as the
    // window's title says it too.
    title_ = new QLabel(pane_.spec().title, this);
    title_->setObjectName(QStringLiteral("resultsTitle"));
    // Titles may carry text typed by the user, so characters such as < are shown as they are
    // instead of being read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(scaledFont(font(), 1.0, QFont::Bold));
    // The Minimum policy makes the size hint the smallest width, so the layout cannot squeeze the
    // title.
    title_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    title_->setVisible(!pane_.spec().title.isEmpty());
    row->addWidget(title_);
    spinner_ = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(32, 8);
    row->addWidget(spinner_);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(scaledFont(font(), 0.95));
    // The status never gives way to the buttons.
    summary_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(summary_);
    loadMore_ = new QPushButton(QStringLiteral("Load More"), this);
    loadMore_->setFont(scaledFont(font(), 0.9));
    connect(loadMore_, &QPushButton::clicked, this, [this] { pane_.loadMore(); });
    row->addWidget(loadMore_);
    row->addStretch(1);
    row = row_;
    // When fitWidth has moved the status out of this row, this stretch is what still pushes the
    // buttons to the right edge.
    row->addStretch(1);

    refine_ = smallButton(QStringLiteral("Refine"), QStringLiteral("arrow.turn.down.right"),
                          QStringLiteral("Search within these results: keep the query and add more terms"), this);
    connect(refine_, &QToolButton::clicked, this, [this] { app_.refineSearch(); });
    row->addWidget(refine_);
    sort_ = menuButton(QStringLiteral("Sort"), QStringLiteral("arrow.up.arrow.down"), this);
    connect(sort_->menu(), &QMenu::aboutToShow, this, &ResultsHeader::fillSortMenu);
    row->addWidget(sort_);
    group_ = menuButton(QStringLiteral("Group"), QStringLiteral("rectangle.3.group"), this);
    connect(group_->menu(), &QMenu::aboutToShow, this, &ResultsHeader::fillGroupMenu);
    row->addWidget(group_);
    save_ = smallButton(QStringLiteral("Save Search"), QStringLiteral("folder.badge.gearshape"),
                        QStringLiteral("Save this query as a Smart Folder"), this);
    connect(save_, &QToolButton::clicked, this, &ResultsHeader::showSaveSearch);
    row->addWidget(save_);
    // Without a factory options_ gets no widget, which is why refresh, fitWidth and shownControls
    // test it before use.
    if (const auto& make = ResultsHosting::current().optionsMenu) {
        options_ = make(app_, this);
        row->addWidget(options_);
    }
    advanced_ = smallButton(QStringLiteral("Advanced"), QStringLiteral("list.bullet.rectangle"),
                            QStringLiteral("Build a query with rules (Ctrl+Alt+F)"), this);
    connect(advanced_, &QToolButton::clicked, this, [this] {
        // The pane's query is handed over as the seed before the flag opens the advanced search,
        // so the seed is in place when the flag changes.
        app_.setAdvancedSeed(pane_.effectiveText());
        app_.setShowAdvancedSearch(true);
    });
    row->addWidget(advanced_);
    syntax_ = new QToolButton(this);
    syntax_->setIcon(SymbolIcons::icon(QStringLiteral("questionmark.circle")));
    syntax_->setAutoRaise(true);
    syntax_->setToolTip(QStringLiteral("Search syntax"));
    syntax_->setAccessibleName(QStringLiteral("Search syntax"));
    connect(syntax_, &QToolButton::clicked, this, &ResultsHeader::toggleSyntax);
    row->addWidget(syntax_);
    filters_ = smallButton(QStringLiteral("Filters"), QStringLiteral("line.3.horizontal.decrease.circle"),
                           QStringLiteral("Show or hide the filter bar"), this);
    connect(filters_, &QToolButton::clicked, this, [this] { app_.setShowFilterBar(!app_.showFilterBar()); });
    row->addWidget(filters_);
    export_ = menuButton(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), this);
    connect(export_->menu(), &QMenu::aboutToShow, this, &ResultsHeader::fillExportMenu);
    row->addWidget(export_);

    // The presentation, as one segmented control.
    auto* segments = new QWidget(this);
    auto* seg = new QHBoxLayout(segments);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(0);
    views_ = new QButtonGroup(this);
    views_->setExclusive(true);
    for (ResultsViewMode mode : ResultsViewModes::allCases()) {
        auto* b = new QToolButton(segments);
        b->setCheckable(true);
        // Icons only, so the row fits a narrow content column; the label
        // is the tooltip and the accessible name.
        b->setText(ResultsViewModes::label(mode));
        b->setToolTip(ResultsViewModes::label(mode));
        b->setAccessibleName(ResultsViewModes::label(mode));
        b->setIcon(SymbolIcons::icon(ResultsViewModes::symbol(mode)));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Every segment may grow alike, so the space of the control is shared among them.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The button's id is the numeric value of its mode; the click handler below and refresh
        // both rely on this to convert between the two.
        views_->addButton(b, int(mode));
        viewButtons_ << b;
        seg->addWidget(b);
    }
    // Qt emits idClicked for clicks but not for setChecked, so refresh can mark the current mode
    // without calling back into the pane.
    connect(views_, &QButtonGroup::idClicked, this, [this](int id) { pane_.setViewMode(ResultsViewMode(id)); });
    row->addWidget(segments);
    // Has to come last, since refresh touches nearly every widget created above.
    refresh();
}

void ResultsHeader::refresh()
{
    const ResultsModel& model = pane_.model();
    const bool idle = pane_.isIdleSearch();
    const auto controls = ResultsRules::headerControls(pane_.spec(), idle, app_.searchText());
    spinner_->setVisible(model.isLoading());
    summary_->setText(pane_.summary());
    // Set after the text, because the size hint depends on it; the summary then keeps its full
    // width however crowded the row is.
    summary_->setMinimumWidth(summary_->sizeHint().width());
    // Offered according to how the number of loaded rows compares with the model's total.
    loadMore_->setVisible(ResultsRules::showsLoadMore(model.rows().size(), model.total()));
    refine_->setVisible(controls.refineSortGroup);
    sort_->setVisible(controls.refineSortGroup);
    group_->setVisible(controls.refineSortGroup);
    save_->setVisible(controls.saveSearch);
    if (options_)
        options_->setVisible(controls.searchTools);
    advanced_->setVisible(controls.searchTools);
    syntax_->setVisible(controls.searchTools);
    // The filled symbol tells the user that filters are active even while the filter bar is
    // hidden.
    filters_->setIcon(SymbolIcons::icon(app_.filters().isActive() ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                                                 : QStringLiteral("line.3.horizontal.decrease.circle")));
    for (QAbstractButton* b : std::as_const(viewButtons_)) {
        const bool on = views_->id(b) == int(pane_.viewMode());
        // In an exclusive group Qt ignores unchecking the checked button, so the old segment is
        // cleared when the new one is checked, whichever comes first in the loop.
        b->setChecked(on);
        QFont f = b->font();
        f.setBold(on); // the chosen segment reads in a dark palette too
        b->setFont(f);
    }
    // Runs after all changes to text, visibility and font, as each of them can alter the width the
    // row needs.
    fitWidth();
}

void ResultsHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is only known after a resize, so labels that were dropped can come back when the
    // window grows.
    fitWidth();
}

void ResultsHeader::fitWidth()
{
    // In a narrow content column the text buttons show their symbols only
    // (their names stay as tooltips) before anything is cut: first Export
    // and the options menu, then, only when the labels still do not fit,
    // the rest.
    QList<QToolButton*> first{export_};
    // The hosted options menu is a text button too; left out, it was
    // squeezed under its own width and its name ran over its symbol.
    if (auto* options = qobject_cast<QToolButton*>(options_))
        first << options;
    // Hidden buttons may stay in this list: a layout gives them no room, so changing their style
    // does not affect the fit.
    const QList<QToolButton*> labelled{refine_, sort_, group_, save_, advanced_, filters_};
    const auto iconsOnly = [](const QList<QToolButton*>& buttons, bool on) {
        for (QToolButton* b : buttons) {
            // A button with a help text keeps it; only one without a tooltip, such as Sort, gets
            // its own label, as it would otherwise be nameless once reduced to a symbol.
            if (on && b->toolTip().isEmpty())
                b->setToolTip(b->text());
            b->setToolButtonStyle(on ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        }
    };
    const auto statusInRow = [this](bool inRow) {
        // Leaves the layouts alone when the status is already where it should be; indexOf returns
        // -1 when it is not in the row.
        if ((row_->indexOf(status_) >= 0) == inRow)
            return;
        if (inRow) {
            outer_->removeWidget(status_);
            row_->insertWidget(0, status_);
        } else {
            row_->removeWidget(status_);
            outer_->insertWidget(0, status_);
        }
    };
    // The row is a layout inside the header's: its measure is kept until
    // it is told that its buttons changed.
    const auto fits = [this] {
        row_->invalidate();
        outer_->invalidate();
        // Compares the width the whole header would like, margins included, with the width it has.
        return outer_->sizeHint().width() <= width();
    };
    // Each pass starts from the roomiest arrangement and gives up one thing at a time, so the
    // result depends on the width and not on the previous state. If everything in one row needs
    // 900 pixels and the buttons alone need 760, a header of 800 puts the status on its own line
    // and keeps all labels.
    iconsOnly(first, false);
    iconsOnly(labelled, false);
    statusInRow(true);
    if (fits())
        return;
    // The labels come before the status sharing their row.
    statusInRow(false);
    if (fits())
        return;
    // Export and the options menu give up their labels first; the others follow only if that is
    // not enough.
    iconsOnly(first, true);
    if (fits())
        return;
    // The last step is not measured, because there is nothing left to shorten.
    iconsOnly(labelled, true);
}

QStringList ResultsHeader::shownControls() const
{
    QStringList out;
    auto add = [&](QWidget* w, const QString& name) {
        // Tests isHidden rather than isVisible, so the answer is right even when the header's
        // window has not been shown yet.
        if (w && !w->isHidden())
            out << name;
    };
    add(title_, QStringLiteral("title"));
    add(spinner_, QStringLiteral("progress"));
    add(summary_, QStringLiteral("summary"));
    add(loadMore_, QStringLiteral("Load More"));
    add(refine_, QStringLiteral("Refine"));
    add(sort_, QStringLiteral("Sort"));
    add(group_, QStringLiteral("Group"));
    add(save_, QStringLiteral("Save Search"));
    add(options_, QStringLiteral("Options"));
    add(advanced_, QStringLiteral("Advanced"));
    add(syntax_, QStringLiteral("Syntax"));
    add(filters_, QStringLiteral("Filters"));
    add(export_, QStringLiteral("Export"));
    // The view segments are never hidden by this class, so they are listed without a test.
    out << QStringLiteral("View");
    return out;
}

void ResultsHeader::fillSortMenu()
{
    QMenu* menu = sort_->menu();
    menu->clear();
    menu->addSection(QStringLiteral("Sort By"));
    // The group makes the sort choices exclude each other; Ascending stays outside it and toggles
    // on its own.
    auto* group = new QActionGroup(menu);
    const ResultsModel& model = pane_.model();
    for (const auto& choice : ResultsRules::sortChoices()) {
        QAction* a = menu->addAction(choice.label);
        a->setCheckable(true);
        a->setChecked(model.sort() == choice.sort);
        group->addAction(a);
        // Copied so the handler keeps its own value after the loop has moved on.
        const ResultSort sort = choice.sort;
        connect(a, &QAction::triggered, this, [this, sort] { pane_.setSort(sort); });
    }
    menu->addSeparator();
    QAction* asc = menu->addAction(QStringLiteral("Ascending"));
    asc->setCheckable(true);
    asc->setChecked(model.ascending());
    // Connected after setChecked, so that filling the menu does not itself report a change to the
    // pane.
    connect(asc, &QAction::toggled, this, [this](bool on) { pane_.setAscending(on); });
}

void ResultsHeader::fillGroupMenu()
{
    QMenu* menu = group_->menu();
    menu->clear();
    menu->addSection(QStringLiteral("Group By"));
    auto* group = new QActionGroup(menu);
    for (GroupBy by : allCases<GroupBy>()) {
        QString label = toRaw(by);
        // The raw name is shown with a capital first letter; this relies on no raw name being
        // empty.
        label[0] = label[0].toUpper();
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(app_.display().groupBy() == by);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, by] { app_.display().setGroupBy(by); });
    }
}

void ResultsHeader::fillExportMenu()
{
    QMenu* menu = export_->menu();
    menu->clear();
    const ResultsModel& model = pane_.model();
    // Selection items are enabled from the state at opening, while their handlers fetch the rows
    // again at the click.
    const bool selected = !pane_.selection().isEmpty();
    QAction* all = menu->addAction(QStringLiteral("Export Results..."));
    // Export is enabled by the rows loaded so far, whereas adding all results below goes by the
    // model's total.
    all->setEnabled(!model.rows().isEmpty());
    connect(all, &QAction::triggered, this, [this] { pane_.exportRows(pane_.model().rows()); });
    QAction* some = menu->addAction(QStringLiteral("Export Selection..."));
    some->setEnabled(selected);
    connect(some, &QAction::triggered, this, [this] { pane_.exportRows(pane_.selectedRows()); });
    menu->addSeparator();
    QAction* want = menu->addAction(QStringLiteral("Add Selection to Wanted List"));
    want->setEnabled(selected);
    connect(want, &QAction::triggered, this, [this] { app_.addToWanted(pane_.selectedRows()); });
    QAction* wantAll = menu->addAction(QStringLiteral("Add All Results to Wanted List..."));
    wantAll->setEnabled(model.total() > 0);
    connect(wantAll, &QAction::triggered, this, [this] { pane_.prepareAddAll(); });
    menu->addSeparator();
    QAction* hints = menu->addAction(QStringLiteral("Show Why Each Result Matched"));
    hints->setCheckable(true);
    hints->setChecked(pane_.showMatchHints());
    connect(hints, &QAction::toggled, this, [this](bool on) { pane_.setShowMatchHints(on); });
}

void ResultsHeader::showSaveSearch()
{
    auto* dialog = new QDialog(this);
    // The dialog deletes itself on closing. It must live on the heap, because open returns at once
    // while the dialog is still showing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Save as Smart Folder"));
    dialog->setObjectName(QStringLiteral("saveSearchAlert"));
    auto* v = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Save as Smart Folder"), dialog);
    title->setFont(scaledFont(font(), 1.0, QFont::Bold));
    v->addWidget(title);
    auto* message = new QLabel(QStringLiteral("Saves the current query \"") + pane_.effectiveText() +
                                   QStringLiteral("\" in the sidebar."),
                               dialog);
    // The query is the user's own text and is shown literally, without being taken for markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    v->addWidget(message);
    auto* name = new QLineEdit(dialog);
    name->setPlaceholderText(QStringLiteral("Name"));
    v->addWidget(name);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    // The dialog is the context object, so the handler and the name field it reads cannot outlive
    // each other.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, name] {
        saveSearch(name->text());
        dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    v->addWidget(buttons);
    dialog->open();
}

void ResultsHeader::saveSearch(const QString& name)
{
    // The query is trimmed before the test, so one made only of blanks counts as empty. An empty
    // name or query inserts nothing.
    const QString query = ResultsRules::trimBlanks(pane_.effectiveText());
    if (name.isEmpty() || query.isEmpty())
        return;
    app_.container().insert(new SavedSearch(name, query));
    // The insert is in memory until save succeeds; a failure is reported through the application's
    // alert.
    if (!app_.container().save())
        app_.setAlert(AlertInfo(QString::fromLatin1(AppState::saveFailedTitle),
                                QStringLiteral("The smart folder could not be saved.")));
}

void ResultsHeader::toggleSyntax()
{
    // A popup still open means this call is meant to close it, so the button works as a toggle.
    if (syntaxPopup_) {
        syntaxPopup_->close();
        return;
    }
    const auto& make = ResultsHosting::current().syntaxView;
    if (!make)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(popup);
    v->setContentsMargins(0, 0, 0, 0);
    // The hosted view keeps the closing callback and could call it after the popup has deleted
    // itself; the guarded pointer is null by then and the call does nothing.
    QPointer<QFrame> guard(popup);
    v->addWidget(make(app_, [guard] {
        if (guard)
            guard->close();
    }, 600, 560, popup));
    // The same 600 by 560 is passed to the factory above, and half of the width is used to place
    // the popup, so these numbers change together.
    popup->resize(600, 560);
    // Centres the popup under the button. With a button 24 wide the left edge lies at 12 - 300 =
    // -288 from the button's own left, converted to screen coordinates because a popup is a
    // top-level window.
    const QPoint below = syntax_->mapToGlobal(QPoint(syntax_->width() / 2 - 300, syntax_->height()));
    popup->move(below);
    syntaxPopup_ = popup;
    // Closing deletes the popup, also when a click outside closes it. Resetting the pointer lets
    // the next click build a new one instead of using a dead object.
    connect(popup, &QObject::destroyed, this, [this] { syntaxPopup_ = nullptr; });
    popup->show();
}

} // namespace qm
