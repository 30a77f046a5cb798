/*
 * Shows one device's catalog as a header, a breadcrumb and a content area holding an outline,
 * columns, a volume chooser or an empty state. User actions write the volume, folder, sort and
 * expansion to model_; a queued reload follows, and its rows come back through rowsArrived.
 * selection_ holds row ids and is what the outline's own selection is rebuilt from, with
 * restoring_ silencing the handlers meanwhile. outline_, tree_, columns_ and chooser_ are null
 * unless the present content is of their kind, so they are tested before use.
 */
#include "DeviceBrowserView.h"

#include "AppState.h"
#include "BreadcrumbBar.h"
#include "BrowserOutline.h"
#include "BrowserTreeModel.h"
#include "ColumnBrowserView.h"
#include "Defaults.h"
#include "ElidedLabel.h"
#include "IconsWhenNarrow.h"
#include "Device.h"
#include "DeviceKind.h"
#include "DisplayPrefs.h"
#include "EmptyStateView.h"
#include "QuickLookController.h"
#include "RegistryStore.h"
#include "ResultContextMenu.h"
#include "ScaledFont.h"
#include "ScanCoordinator.h"
#include "ActiveScan.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "VolumeChooser.h"
#include "VolumeRecord.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

using Rules = DeviceBrowserRules::Content;

DeviceBrowserView::DeviceBrowserView(AppState& app, const QUuid& deviceID, QWidget* parent)
    : QWidget(parent), app_(app), deviceID_(deviceID)
{
    setObjectName(QStringLiteral("deviceBrowser"));
    // A stored value that is missing or unknown falls back to the outline.
    mode_ = BrowserModes::fromRaw(app_.defaults().string(QString::fromLatin1(BrowserModes::defaultsKey), {}))
                .value_or(BrowserMode::outline);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Needs layout_ and mode_ to be set: the header adds itself to the first and checks the button
    // of the second.
    buildHeader();
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    layout_->addWidget(divider_);
    contentHolder_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(contentHolder_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(contentHolder_, 1);

    // The change handlers: each of these reloads.
    for (auto signal : {&BrowserModel::currentPathChanged, &BrowserModel::volumeIDChanged,
                        &BrowserModel::includeRemovedChanged}) {
        connect(&model_, signal, this, [this] {
            // The reload is only queued here, so the three refreshes below run before it, with
            // what the model holds now.
            requestReload();
            refreshBreadcrumb();
            refreshHeader();
            refreshContent();
        });
    }
    connect(&model_, &BrowserModel::rowsChanged, this, &DeviceBrowserView::rowsArrived);
    connect(&model_, &BrowserModel::loadingChanged, this, [this] { refreshContent(); });
    connect(&model_, &BrowserModel::expandedChanged, this, [this] {
        if (outline_)
            outline_->viewport()->update();
    });
    connect(&app_, &AppState::catalogRevisionChanged, this, &DeviceBrowserView::requestReload);
    connect(&app_, &AppState::pendingBrowseTargetChanged, this, &DeviceBrowserView::consumeTarget);
    for (auto signal : {&AppState::onlineDeviceIDsChanged, &AppState::ejectingDevicesChanged,
                        &AppState::volumeMountsChanged})
        connect(&app_, signal, this, &DeviceBrowserView::refreshHeader);
    // The record of this device can appear, vanish or be replaced by another object, so the device
    // is looked up again and not just redrawn.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this] { refreshDevice(); });
    connect(&app_.scans(), &ScanCoordinator::scansChanged, this, [this] {
        // New scans have to be connected before the header is drawn, or their later changes would
        // not reach it.
        watchScans();
        refreshHeader();
    });
    connect(&app_.display(), &DisplayPrefs::revisionChanged, this, [this] {
        // The display settings' default view mode writes the stored mode.
        const BrowserMode stored =
            BrowserModes::fromRaw(app_.defaults().string(QString::fromLatin1(BrowserModes::defaultsKey), {}))
                .value_or(BrowserMode::outline);
        if (stored != mode_) {
            // mode_ is set directly, because setChecked does not emit clicked: setMode does not
            // run and the value just read is not written back.
            mode_ = stored;
            (mode_ == BrowserMode::outline ? outlineButton_ : columnsButton_)->setChecked(true);
        }
        refreshBreadcrumb();
        refreshHeader();
        refreshContent();
    });
    // The platform's keys for the enclosing folder, wherever the focus is
    // inside the browser.
    auto* up = new QAction(QStringLiteral("Enclosing Folder"), this);
    up->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    up->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QAction::triggered, this, &DeviceBrowserView::goUp);
    addAction(up);
    watchScans();
    // Comes last, since it refreshes the widgets built above and relies on the connections to
    // follow the model.
    setUp();
}

DeviceBrowserView::~DeviceBrowserView() = default;

void DeviceBrowserView::setDeviceID(const QUuid& deviceID)
{
    if (deviceID == deviceID_)
        return;
    // The widget is reused for the new device; setUp clears what belonged to the old one.
    deviceID_ = deviceID;
    setUp();
}

Device* DeviceBrowserView::device() const
{
    return app_.device(deviceID_);
}

QString DeviceBrowserView::deviceText() const
{
    return RegistryRecord::uuidText(deviceID_);
}

QList<BrowserRow> DeviceBrowserView::visibleRows() const
{
    return DeviceBrowserRules::visibleRows(model_.rows(), app_.display().showHidden());
}

// ---- the start task, the pending target and reloads ----

void DeviceBrowserView::setUp()
{
    // Nothing of the device shown before stays selected or inspected.
    setSelection({});
    revealID_.reset();
    // Needed besides setSelection({}), which returns early when selection_ is already empty and
    // would leave the inspector as it was.
    app_.setInspectedItem(std::nullopt);
    model_.setExpanded({});
    model_.setCurrentPath(QString());
    const Device* d = device();
    // A device with exactly one volume opens straight in it; otherwise the volume stays unset and
    // the chooser is shown.
    model_.setVolumeID(d ? DeviceBrowserRules::singleVolumeID(*d) : std::nullopt);
    // Runs after the defaults above, so that a waiting target replaces the volume and folder they
    // chose.
    consumeTarget();
    // Asked for outright instead of relying on the model's signals; reloadPosted_ merges it with a
    // reload that those have already queued.
    requestReload();
    refreshDevice();
}

void DeviceBrowserView::consumeTarget()
{
    const std::optional<CatalogRow> target = app_.pendingBrowseTarget();
    if (!target || target->deviceID != deviceText())
        return; // a browser of that device takes it
    // Cleared before the model is touched: if the change signal leads back into this method, it
    // finds no target and returns. The local target is a copy and stays usable.
    app_.setPendingBrowseTarget(std::nullopt);
    model_.setVolumeID(target->volumeID);
    model_.setCurrentPath(target->parent);
    model_.setExpanded({});
    // The item is shown although its folder is still loading.
    selection_ = {target->id};
    // Remembered until a listing contains the row, as the folder may not have been read yet.
    revealID_ = target->id;
    app_.setInspectedItem(*target);
    // Selects the row now if the tree already holds it; otherwise rowsArrived does so after the
    // listing.
    restoreOutlineState();
}

void DeviceBrowserView::requestReload()
{
    // Several changes in one turn of the event loop share a reload: a jump that sets both volume
    // and folder lists once, with the final values.
    if (reloadPosted_)
        return;
    reloadPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reload, so that a change made while it starts can queue another
            // one.
            reloadPosted_ = false;
            // Device and id are read when the call runs, not when it was queued, so a switch of
            // device in between loads the new one, and a device that is gone loads nothing.
            if (device())
                model_.reload(app_, deviceText());
        },
        Qt::QueuedConnection);
}

void DeviceBrowserView::rowsArrived()
{
    // A new listing keeps of the selection only the rows it lists, so the
    // inspector never shows an item that is not on screen.
    if (!selection_.isEmpty()) {
        // With 3 and 8 selected and a listing that holds 3 and 5, only 3 stays. The inspector is
        // written only if the set shrank.
        QSet<int64_t> kept;
        for (const BrowserRow& r : model_.rows())
            if (selection_.contains(r.row.id))
                kept.insert(r.row.id);
        if (kept != selection_) {
            selection_ = kept;
            app_.setInspectedItem(DeviceBrowserRules::firstSelected(model_.rows(), selection_));
        }
    }
    if (tree_ && outline_) {
        // The scroll position is read before the tree is refreshed and put back once the expansion
        // is restored, because the range depends on the expanded rows. A pending reveal comes
        // last, so its scrolling wins.
        const int scroll = outline_->verticalScrollBar()->value();
        // While this is set, selection changes caused by the refresh are not taken for the user's;
        // otherwise they could empty selection_ before it is restored.
        restoring_ = true;
        tree_->refresh();
        restoring_ = false;
        restoreOutlineState();
        outline_->verticalScrollBar()->setValue(scroll);
        revealTarget();
    }
    // The first rows after an empty state build the outline here, and buildOutline then restores
    // and reveals by itself.
    refreshContent();
}

// Scrolls to the target once and then forgets it, so later reloads leave the user's position
// alone. Until the row is in the tree, revealID_ stays set for the next attempt.
void DeviceBrowserView::revealTarget()
{
    if (!revealID_ || !tree_ || !outline_)
        return;
    if (const QModelIndex target = tree_->indexOfId(*revealID_); target.isValid()) {
        outline_->scrollTo(target, QAbstractItemView::PositionAtCenter);
        revealID_.reset();
    }
}

// Carries the model's expansion and selection_ over to the outline, after a refresh of the tree, a
// change of selection_ from code or the making of a new outline.
void DeviceBrowserView::restoreOutlineState()
{
    if (!tree_ || !outline_)
        return;
    // The earlier value is put back at the end, so a call made while restoring_ is already set
    // does not clear it too soon.
    const bool was = restoring_;
    restoring_ = true;
    const QList<BrowserRow>& rows = tree_->visibleRows();
    // setExpanded makes the view emit expanded; restoring_ keeps that from toggling the folder in
    // the model.
    for (const BrowserRow& r : rows)
        if (r.row.isContainer() && model_.expanded().contains(r.row.path))
            outline_->setExpanded(tree_->indexOfId(r.row.id), true);
    QItemSelection selected;
    for (int64_t id : selection_) {
        const QModelIndex i = tree_->indexOfId(id);
        // The range runs from column 0 to column 3, because selectedRows(0) reports a row only
        // when all its columns are selected.
        if (i.isValid())
            selected.select(i, i.siblingAtColumn(DeviceBrowserRules::columnCount - 1));
    }
    // Ids without a row in the tree, such as hidden items, stay in selection_ but are not selected
    // in the view.
    outline_->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    restoring_ = was;
}

// ---- selection, actions ----

void DeviceBrowserView::setSelection(const QSet<int64_t>& ids)
{
    if (ids == selection_)
        return;
    selection_ = ids;
    // With several ids the inspector gets the first one in listing order; an empty set clears it.
    app_.setInspectedItem(DeviceBrowserRules::firstSelected(model_.rows(), selection_));
    restoreOutlineState();
}

// The way back from the view to selection_. The set is replaced by what the outline has selected,
// so ids that have no row there are dropped at the user's next change.
void DeviceBrowserView::outlineSelectionChanged()
{
    if (restoring_ || !outline_)
        return;
    QSet<int64_t> ids;
    for (const QModelIndex& i : outline_->selectionModel()->selectedRows(0))
        if (const BrowserRow* r = tree_->rowAt(i))
            ids.insert(r->row.id);
    if (ids == selection_)
        return;
    selection_ = ids;
    app_.setInspectedItem(DeviceBrowserRules::firstSelected(model_.rows(), selection_));
}

void DeviceBrowserView::sortBy(DeviceBrowserRules::Column column, bool ascending)
{
    model_.setAscending(ascending);
    model_.setSort(DeviceBrowserRules::sortFor(column));
    // Asked for here because the constructor connects no reload to a change of the sort.
    requestReload();
}

// Entering a folder only changes the model; the reload and the breadcrumb follow from its signal.
// The expanded folders are forgotten, as they belong to the folder being left.
void DeviceBrowserView::primaryAction(const QSet<int64_t>& ids)
{
    const DeviceBrowserRules::PrimaryAction action = DeviceBrowserRules::primaryAction(app_, model_.rows(), ids);
    switch (action.kind) {
    case DeviceBrowserRules::PrimaryAction::Kind::enter:
        model_.setCurrentPath(action.row.path);
        model_.setExpanded({});
        break;
    case DeviceBrowserRules::PrimaryAction::Kind::open: app_.open(action.row); break;
    case DeviceBrowserRules::PrimaryAction::Kind::none: break;
    }
}

void DeviceBrowserView::quickLookSelection()
{
    const QStringList paths = DeviceBrowserRules::quickLookPaths(model_.rows(), selection_, app_.volumeMounts());
    // A handler that has been set takes the paths in place of the shared controller. An empty list
    // is passed on as well.
    if (quickLook_)
        quickLook_(paths);
    else
        QuickLookController::shared().preview(paths);
}

void DeviceBrowserView::goToRoot()
{
    const Device* d = device();
    // For a device with one volume this is the top of that volume; for others the volume is
    // cleared, which brings the chooser back.
    model_.setVolumeID(d ? DeviceBrowserRules::singleVolumeID(*d) : std::nullopt);
    model_.setCurrentPath(QString());
    model_.setExpanded({});
}

void DeviceBrowserView::goToVolume()
{
    model_.setCurrentPath(QString());
    model_.setExpanded({});
}

void DeviceBrowserView::goTo(const QString& path)
{
    model_.setCurrentPath(path);
    model_.setExpanded({});
}

void DeviceBrowserView::goUp()
{
    const QString path = model_.currentPath();
    // "Photos/2024" goes up to "Photos", and "Photos" to the empty path of the volume's top. From
    // there only a device that does not have exactly one volume has a further step, to the
    // chooser.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        goTo(pieces.mid(0, pieces.size() - 1).join(QLatin1Char('/')));
    else if (const Device* d = device(); d && model_.volumeID() && !DeviceBrowserRules::singleVolumeID(*d))
        goToRoot();
}

void DeviceBrowserView::showMenu(const QPoint& pos)
{
    if (!outline_)
        return;
    const BrowserRow* clicked = tree_->rowAt(outline_->indexAt(pos));
    if (!clicked)
        return;
    const QSet<int64_t> ids = selection_.contains(clicked->row.id) ? selection_ : QSet<int64_t>{clicked->row.id};
    QList<CatalogRow> rows;
    // Collected from the visible rows, so the menu gets its items in listing order and a selected
    // row that is hidden now is left out.
    for (const BrowserRow& r : visibleRows())
        if (ids.contains(r.row.id))
            rows.append(r.row);
    QMenu* menu = ResultContextMenu::build(app_, rows, this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(outline_->viewport()->mapToGlobal(pos));
}

bool DeviceBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse presses go to the viewport and key presses to the outline itself, which is why
    // buildOutline installs this filter on both. The comparison with outline_ also ignores a
    // replaced outline that still awaits deletion.
    if (outline_ && watched == outline_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A right-click never changes the selection: the menu acts on the
        // clicked row alone when it lies outside it.
        event->accept();
        return true;
    }
    if (outline_ && watched == outline_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            quickLookSelection();
            return true; // always handled
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- header ----

void DeviceBrowserView::buildHeader()
{
    headerBlock_ = new QWidget(this);
    auto* block = new QVBoxLayout(headerBlock_);
    block->setContentsMargins(12, 8, 12, 8);
    block->setSpacing(6);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    kindIcon_ = new QLabel(headerBlock_);
    title->addWidget(kindIcon_, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    label_ = new ElidedLabel(QString(), Qt::ElideRight, headerBlock_);
    label_->setFont(scaledFont(font(), 1.0, QFont::Bold));
    dot_ = new StatusDot(false, headerBlock_);
    onlineText_ = new QLabel(headerBlock_);
    onlineText_->setFont(scaledFont(font(), 0.85));
    onlineText_->setForegroundRole(QPalette::PlaceholderText);
    nameRow->addWidget(label_);
    nameRow->addWidget(dot_, 0, Qt::AlignVCenter);
    nameRow->addWidget(onlineText_);
    nameRow->addStretch(1);
    summary_ = new QLabel(headerBlock_);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    summary_->setFont(scaledFont(font(), 0.85));
    summary_->setForegroundRole(QPalette::PlaceholderText);
    names->addLayout(nameRow);
    names->addWidget(summary_);
    title->addLayout(names, 1);

    // The mode picker: two segments, 160 wide together.
    auto* modes = new QWidget(headerBlock_);
    modes->setAccessibleName(QStringLiteral("Browse mode"));
    auto* segments = new QHBoxLayout(modes);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->setExclusive(true);
    auto segment = [&](const QString& text, const QString& symbol, BrowserMode m) {
        auto* b = new QToolButton(modes);
        b->setText(text);
        b->setIcon(SymbolIcons::icon(symbol));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        b->setChecked(mode_ == m);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        modeGroup_->addButton(b);
        segments->addWidget(b);
        // Connected to clicked and not toggled, so only a press by the user stores a mode, not a
        // button checked from code.
        connect(b, &QToolButton::clicked, this, [this, m] { setMode(m); });
        return b;
    };
    outlineButton_ = segment(QStringLiteral("Outline"), QStringLiteral("list.bullet.indent"), BrowserMode::outline);
    columnsButton_ = segment(QStringLiteral("Columns"), QStringLiteral("rectangle.split.3x1"), BrowserMode::columns);
    title->addWidget(modes, 0, Qt::AlignVCenter);

    removed_ = new QCheckBox(QStringLiteral("Removed"), headerBlock_);
    removed_->setToolTip(QStringLiteral("Show items removed since the last scan"));
    // toggled fires for changes made from code too, so refreshHeader blocks the box's signals when
    // it copies the model's value into it.
    connect(removed_, &QCheckBox::toggled, this, [this](bool on) { model_.setIncludeRemoved(on); });
    title->addWidget(removed_);

    spinner_ = new QProgressBar(headerBlock_);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(36, 10);
    scanState_ = new QLabel(headerBlock_);
    scanState_->setFont(scaledFont(font(), 0.85));
    scanState_->setForegroundRole(QPalette::PlaceholderText);
    title->addWidget(spinner_, 0, Qt::AlignVCenter);
    title->addWidget(scanState_);

    auto tool = [&](const QString& text, const QString& symbol) {
        auto* b = new QToolButton(headerBlock_);
        b->setText(text);
        b->setIcon(SymbolIcons::icon(symbol));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        title->addWidget(b);
        return b;
    };
    rescan_ = tool(QStringLiteral("Rescan"), QStringLiteral("arrow.clockwise"));
    connect(rescan_, &QToolButton::clicked, this, [this] {
        // Looked up at the click, since the record may have gone after the button was drawn; then
        // nothing happens.
        if (Device* d = device())
            app_.requestScan(*d, nullptr, QString(), false);
    });
    eject_ = tool(QStringLiteral("Eject"), QStringLiteral("eject"));
    eject_->setToolTip(QStringLiteral("Stops any scan of this drive, closes Quillmarsh's files on it, then ejects it"));
    connect(eject_, &QToolButton::clicked, this, [this] {
        if (Device* d = device())
            app_.eject(*d, false);
    });
    info_ = tool(QStringLiteral("Get Info"), QStringLiteral("info.circle"));
    connect(info_, &QToolButton::clicked, this, [this] { app_.setDeviceInfoID(deviceID_); });
    block->addLayout(title);
    narrow_ = new IconsWhenNarrow(headerBlock_, title, {outlineButton_, columnsButton_, rescan_, eject_, info_});

    breadcrumb_ = new BreadcrumbBar([this] { goToRoot(); }, [this] { goToVolume(); },
                                    [this](const QString& path) { goTo(path); }, headerBlock_);
    block->addWidget(breadcrumb_);
    layout_->addWidget(headerBlock_);
}

void DeviceBrowserView::setMode(BrowserMode mode)
{
    (mode == BrowserMode::outline ? outlineButton_ : columnsButton_)->setChecked(true);
    if (mode == mode_)
        return;
    mode_ = mode;
    // Stored only on a real change; the next browser reads it in its constructor and starts in
    // this mode.
    app_.defaults().set(QString::fromLatin1(BrowserModes::defaultsKey), BrowserModes::toRaw(mode));
    refreshContent();
}

void DeviceBrowserView::watchScans()
{
    // Connection handles are kept instead of scan pointers, so a scan that has been destroyed is
    // not touched; disconnecting its handle does nothing.
    for (const QMetaObject::Connection& c : scanConnections_)
        disconnect(c);
    scanConnections_.clear();
    for (ActiveScan* s : app_.scans().scans())
        scanConnections_.append(connect(s, &ActiveScan::changed, this, &DeviceBrowserView::refreshHeader));
}

void DeviceBrowserView::refreshDevice()
{
    Device* d = device();
    // The connection moves only when the Device object differs. Connecting on each call would add
    // another handler each time and repeat the refreshes for one change.
    if (d != watched_) {
        if (watched_)
            disconnect(watched_, nullptr, this, nullptr);
        watched_ = d;
        if (d) {
            connect(d, &RegistryRecord::changed, this, [this] {
                refreshHeader();
                refreshBreadcrumb();
                refreshContent();
            });
        }
    }
    refreshHeader();
    refreshBreadcrumb();
    refreshContent();
}

QWidget* DeviceBrowserView::contentWidget() const
{
    return content_;
}

BrowserOutline* DeviceBrowserView::outline() const
{
    return outline_;
}

BrowserTreeModel* DeviceBrowserView::outlineModel() const
{
    return tree_;
}

ColumnBrowserView* DeviceBrowserView::columns() const
{
    return columns_;
}

VolumeChooser* DeviceBrowserView::chooser() const
{
    return chooser_;
}

QString DeviceBrowserView::headerSummary() const
{
    // Turns the non-breaking spaces that refreshHeader puts in back into plain ones.
    return QString(summary_->text()).replace(QChar(0x00A0), QLatin1Char(' '));
}

QString DeviceBrowserView::scanStateText() const
{
    // isVisibleTo asks whether the label would show if this widget did, so the answer is also
    // right before the window is on screen.
    return scanState_->isVisibleTo(const_cast<DeviceBrowserView*>(this)) ? scanState_->text() : QString();
}

QAbstractButton* DeviceBrowserView::rescanButton() const
{
    return rescan_;
}

QAbstractButton* DeviceBrowserView::ejectButton() const
{
    return eject_;
}

QAbstractButton* DeviceBrowserView::infoButton() const
{
    return info_;
}

void DeviceBrowserView::refreshHeader()
{
    const Device* d = device();
    // Without a device the header and divider are hidden and the rest is skipped; the content area
    // then says that the device was not found.
    headerBlock_->setVisible(d != nullptr);
    divider_->setVisible(d != nullptr);
    if (!d)
        return;
    setWindowTitle(d->label());
    // The icon's side is taken from the font's height, so it grows with the text size.
    const int side = QFontMetrics(scaledFont(font(), 1.4)).height();
    kindIcon_->setPixmap(SymbolIcons::icon(DeviceKinds::symbolName(d->kind())).pixmap(side, side));
    label_->setFullText(d->label());
    const bool online = app_.onlineDeviceIDs().contains(d->id());
    dot_->setOnline(online);
    onlineText_->setText(StatusDot::label(online));
    // Too narrow for one line, the summary breaks between its parts only,
    // so no part (the date of the last scan) is cut.
    QStringList parts = DeviceBrowserRules::summaryLine(*d).split(QStringLiteral(" - "));
    for (QString& part : parts)
        part.replace(QLatin1Char(' '), QChar(0x00A0));
    // The only plain space left is the one after each joining hyphen, so a line can wrap there and
    // the hyphen stays at its end.
    summary_->setText(parts.join(QStringLiteral("\u00A0- ")));

    const DeviceBrowserRules::ScanBadge badge = DeviceBrowserRules::scanBadge(app_.scans().scans(), d->id());
    const bool busy = badge != DeviceBrowserRules::ScanBadge::none;
    spinner_->setVisible(busy);
    scanState_->setVisible(busy);
    scanState_->setText(DeviceBrowserRules::scanBadgeText(badge));
    // Takes turns with the spinner and its text: while a scan is queued, running or paused, the
    // button is not there to ask for another.
    rescan_->setVisible(!busy);
    rescan_->setEnabled(online);
    rescan_->setToolTip(online ? QStringLiteral("Incremental rescan") : QStringLiteral("Connect the device to rescan"));
    eject_->setVisible(app_.canEject(*d));
    eject_->setEnabled(!app_.ejectingDevices().contains(d->id()));
    // Without the blocker, setChecked would emit toggled and write to the model from within a
    // refresh.
    const QSignalBlocker block(removed_);
    removed_->setChecked(model_.includeRemoved());
    // Done last, because the texts and visibility set above change the width the header row needs.
    narrow_->refit();
}

void DeviceBrowserView::refreshBreadcrumb()
{
    const Device* d = device();
    breadcrumb_->setVisible(d && app_.display().showPathBar());
    if (d)
        breadcrumb_->setState(*d, model_.volumeID(), model_.currentPath());
}

// ---- content ----

void DeviceBrowserView::refreshContent(bool rebuild)
{
    const Rules state = DeviceBrowserRules::content(device(), model_);
    const int64_t revision = app_.display().revision();
    // Mode and display revision count only while rows are shown. Switching to columns in an empty
    // folder keeps the empty state, and the next listing with rows builds the columns.
    const bool same = content_ && state == shown_ &&
                      (state != Rules::rows || (mode_ == shownMode_ && revision == shownRevision_));
    if (same && !rebuild) {
        // The chooser is kept but given the device again, as its record may have changed.
        if (state == Rules::chooser && chooser_)
            if (Device* d = device())
                chooser_->setDevice(*d);
        return;
    }
    if (content_) {
        // A click in the old content may have led here: it goes at the next turn.
        content_->hide();
        content_->deleteLater();
    }
    shown_ = state;
    shownMode_ = mode_;
    shownRevision_ = revision;
    content_ = buildContent(state);
    contentLayout_->addWidget(content_);
    content_->show();
    // Sent last, when the accessors already return the new widgets.
    emit contentChanged();
}

QWidget* DeviceBrowserView::buildContent(Rules state)
{
    // Cleared first, because the old widgets live on until the event loop deletes them and must no
    // longer be taken for the current ones.
    outline_ = nullptr;
    tree_ = nullptr;
    columns_ = nullptr;
    chooser_ = nullptr;
    Device* d = device();
    switch (state) {
    case Rules::chooser: {
        // Choosing a volume only sets it in the model; the signal for that leads to
        // refreshContent, which replaces the chooser while its callback is still running.
        chooser_ = new VolumeChooser([this](VolumeRecord& v) { model_.setVolumeID(v.idText()); }, contentHolder_);
        if (d)
            chooser_->setDevice(*d);
        return chooser_;
    }
    case Rules::rows:
        if (mode_ == BrowserMode::columns && d) {
            columns_ = new ColumnBrowserView(app_, *d, model_, contentHolder_);
            return columns_;
        }
        return buildOutline();
    case Rules::notFound:
    case Rules::notScanned:
    case Rules::emptyFolder: break;
    }
    // Only the text for a device not yet scanned depends on this.
    const bool online = d && app_.onlineDeviceIDs().contains(d->id());
    const DeviceBrowserRules::EmptyTexts texts = DeviceBrowserRules::emptyTexts(state, online);
    return new EmptyStateView(texts.symbol, texts.title, texts.message, contentHolder_);
}

QWidget* DeviceBrowserView::buildOutline()
{
    auto* tree = new BrowserTreeModel(model_, app_.display());
    auto* outline = new BrowserOutline(app_, *tree, contentHolder_);
    // The outline takes the tree by reference, so the tree is made first and handed over
    // afterwards; one deletion of the outline then removes both.
    tree->setParent(outline);
    tree_ = tree;
    outline_ = outline;
    // The header shows a restored sort only once a sort has been requested in this browser.
    // Signals are blocked because the header could pass the restored indicator on as a new
    // request.
    if (const std::optional<DeviceBrowserRules::Column> c = DeviceBrowserRules::columnFor(model_.sort());
        c && sorted_) {
        const QSignalBlocker block(outline->header());
        outline->header()->setSortIndicator(int(*c), model_.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    connect(tree, &BrowserTreeModel::sortRequested, this, [this](int column, Qt::SortOrder order) {
        // Qt uses column -1 for no sorting; such a request is ignored and the present order stays.
        if (column < 0 || column >= DeviceBrowserRules::columnCount)
            return;
        sorted_ = true;
        sortBy(DeviceBrowserRules::Column(column), order == Qt::AscendingOrder);
    });
    auto toggleAt = [this](const QModelIndex& index, bool open) {
        if (restoring_ || !tree_)
            return;
        const BrowserRow* r = tree_->rowAt(index);
        // open is the state the view has just reached. If the model agrees there is nothing to do,
        // and a toggle would flip it the wrong way.
        if (!r || model_.expanded().contains(r->row.path) == open)
            return;
        model_.toggle(*r, app_, deviceText());
    };
    connect(outline, &QTreeView::expanded, this, [toggleAt](const QModelIndex& i) { toggleAt(i, true); });
    connect(outline, &QTreeView::collapsed, this, [toggleAt](const QModelIndex& i) { toggleAt(i, false); });
    connect(outline, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const BrowserRow* r = tree_ ? tree_->rowAt(i) : nullptr;
        // A double-click inside the selection passes on the whole selection, one outside it only
        // the clicked row.
        if (r)
            primaryAction(selection_.contains(r->row.id) ? selection_ : QSet<int64_t>{r->row.id});
    });
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DeviceBrowserView::outlineSelectionChanged);
    connect(outline, &QWidget::customContextMenuRequested, this, &DeviceBrowserView::showMenu);
    outline->installEventFilter(this);
    outline->viewport()->installEventFilter(this);
    // Needs outline_ and tree_ to be set. Rows that arrived before this outline existed get their
    // expansion, selection and pending reveal here.
    restoreOutlineState();
    revealTarget();
    return outline;
}

} // namespace qm
