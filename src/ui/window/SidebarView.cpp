/*
 * Shows the source list as a tree with the scan panel below it, and ties both to the app's state.
 * Selection runs two ways, from the tree into AppState and back, with syncing_ stopping one
 * direction from echoing into the other. Expansion is recorded in the model as the user toggles
 * groups and is replayed onto the tree after each model reset, because a reset makes the tree
 * forget it. Rename and remove go through window-modal dialogs that return at once, so their
 * targets are kept in members until the dialog finishes.
 */
#include "SidebarView.h"

#include "AppState.h"
#include "Device.h"
#include "MatchTotal.h"
#include "SavedSearch.h"
#include "ScaledFont.h"
#include "ScanFeed.h"
#include "ScanStatusPanel.h"
#include "SidebarModel.h"
#include "SourceListActions.h"
#include "StatusDot.h"
#include "ThemeTints.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm {

namespace {

using RowKind = SidebarModel::RowKind;

// Paints every row of the source list by its kind: headers in the secondary
// tint, rows with their symbol, the trailing count badge, and on device rows
// the busy indicator and the status dot.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int phase = 0; // of the busy indicator, in twelfths of a turn

    // Heights grow with the font: at a text height of 20 a section takes 34 pixels and another row
    // 28, while at 14 the other rows stop shrinking at 24.
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const RowKind kind = RowKind(index.data(SidebarModel::KindRole).toInt());
        const int text = QFontMetrics(opt.font).height();
        if (kind == RowKind::section)
            return {120, text + 14};
        return {120, std::max(24, text + 8)};
    }

    // Works from the right edge inwards: dot, busy arc or badge each move `right` to the left, and
    // the title gets what remains. A new trailing element has to move `right` too, or the title
    // runs under it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        // Fills text and icon from the model's display and decoration roles; the drawing below
        // reads them from opt.
        initStyleOption(&opt, index);
        const RowKind kind = RowKind(index.data(SidebarModel::KindRole).toInt());
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor secondary = ThemeTints::color(Tint::Secondary, opt.palette);
        QRect r = opt.rect.adjusted(4, 0, -8, 0);
        // Headers and the placeholder are finished here, with their own restore() to match the
        // save() above. They have no icon, badge or highlight.
        if (kind == RowKind::section || kind == RowKind::groupHeader || kind == RowKind::placeholder) {
            QFont f = kind == RowKind::section ? scaledFont(opt.font, 0.85, QFont::Bold)
                    : kind == RowKind::groupHeader ? scaledFont(opt.font, 0.9, QFont::Medium)
                                                   : scaledFont(opt.font, 0.95);
            p->setFont(f);
            p->setPen(secondary);
            // Lowering only the top edge by 6 moves the centred text down by 3, which sets a
            // section header apart from the rows above it.
            const QRect textRect = kind == RowKind::section ? r.adjusted(0, 6, 0, 0) : r;
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(opt.text, Qt::ElideRight, textRect.width()));
            p->restore();
            return;
        }
        if (selected) {
            QPainterPath bg;
            bg.addRoundedRect(QRectF(opt.rect.adjusted(0, 1, -4, -1)), 5, 5);
            // The highlight takes its muted colour while the window is not the active one.
            p->fillPath(bg, opt.palette.color(opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
                                              QPalette::Highlight));
        }
        const QColor textColor = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // Icon.
        const QRect iconRect(r.left(), r.center().y() - 8, 16, 16);
        opt.icon.paint(p, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        int right = r.right();
        if (kind == RowKind::device) {
            // The + 1 is there because QRect::right() is the last pixel inside. With right at 191
            // and a side of 8 the dot starts at 184 and covers 184 to 191.
            const QRect dot(right - StatusDot::side + 1, r.center().y() - StatusDot::side / 2, StatusDot::side,
                            StatusDot::side);
            StatusDot::paint(*p, dot, index.data(SidebarModel::OnlineRole).toBool(), opt.palette);
            right = dot.left() - 6;
            // The arc goes to the left of the dot, so the dot keeps its place when a scan or eject
            // starts or ends.
            if (index.data(SidebarModel::BusyRole).toBool()) {
                const QRect spin(right - 11, r.center().y() - 6, 12, 12);
                QPen pen(selected ? textColor : secondary, 2);
                pen.setCapStyle(Qt::RoundCap);
                p->setPen(pen);
                // Qt measures arcs in sixteenths of a degree, counter-clockwise, so the minus sign
                // makes it turn clockwise. Each phase is 30 degrees: phase 3 starts the
                // three-quarter arc at -90 degrees, which is -1440.
                p->drawArc(QRectF(spin).adjusted(1, 1, -1, -1), -phase * 30 * 16, 270 * 16);
                right = spin.left() - 6;
            }
        } else {
            const qint64 badge = index.data(SidebarModel::BadgeRole).toLongLong();
            if (badge > 0) {
                const QFont bf = scaledFont(opt.font, 0.8, QFont::DemiBold);
                const QFontMetrics bm(bf);
                // A capped total is no exact count, so it shows as a fixed text with a plus
                // instead of the number.
                const QString text = MatchTotal::isCapped(badge) ? QStringLiteral("100,000+")
                                                                 : QLocale().toString(qlonglong(badge));
                // The minimum width keeps a one-digit badge from becoming narrower than it is
                // high. With a font height of 14 the pill is 16 high and at least 18 wide.
                const int w = std::max(bm.horizontalAdvance(text) + 12, bm.height() + 4);
                const QRect pill(right - w + 1, r.center().y() - (bm.height() + 2) / 2, w, bm.height() + 2);
                QColor fill = selected ? textColor : secondary;
                fill.setAlpha(selected ? 70 : 50);
                QPainterPath path;
                path.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
                p->fillPath(path, fill);
                p->setFont(bf);
                p->setPen(selected ? textColor : opt.palette.color(QPalette::Text));
                p->drawText(pill, Qt::AlignCenter, text);
                right = pill.left() - 6;
            }
        }
        // In a very narrow sidebar the trailing elements can reach past the icon; the width then
        // stops at 0 instead of going negative.
        const QRect textRect(iconRect.right() + 7, r.top(), std::max(0, right - iconRect.right() - 7), r.height());
        p->setFont(opt.font);
        p->setPen(textColor);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
        p->restore();
    }
};

// The selected row's highlight is the delegate's rounded one alone, without
// the style's block under the indentation.
class SidebarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == QStyle::SH_ItemView_ShowDecorationSelected)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

SidebarView::SidebarView(AppState& app, ScanFeed* feed, QWidget* parent) : QWidget(parent), app_(app)
{
    setObjectName(QStringLiteral("sidebarView"));
    // A feed passed in stays the caller's and must outlive this view. Without one the view makes
    // its own and owns it as a child.
    feed_ = feed ? feed : new CoordinatorFeed(app_.scans(), this);
    model_ = new SidebarModel(app_, *feed_, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tree_ = new QTreeView;
    tree_->setObjectName(QStringLiteral("sidebarTree"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(12);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Needed for customContextMenuRequested, which opens the menu further down; with the default
    // policy the signal is not sent.
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setExpandsOnDoubleClick(false);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->setItemDelegate(new SidebarDelegate(tree_));
    // QWidget::setStyle() does not take ownership, so the style needs a parent of its own.
    auto* style = new SidebarStyle;
    style->setParent(this); // outlives the tree, which goes first
    tree_->setStyle(style);
    // setModel() creates the tree's selection model and its reset handling. The connections to
    // selectionModel() and modelReset below have to come after it: our reset slot then runs once
    // the tree has done its own clearing.
    tree_->setModel(model_);
    layout->addWidget(tree_, 1);
    panel_ = new ScanStatusPanel(app_, *feed_);
    layout->addWidget(panel_);

    spinner_ = new QTimer(this);
    // Twelve steps of 80 ms make one turn of the busy arc in just under a second.
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        // The cast holds only while the tree's delegate is the SidebarDelegate set above.
        auto* d = static_cast<SidebarDelegate*>(tree_->itemDelegate());
        d->phase = (d->phase + 1) % 12;
        tree_->viewport()->update();
    });
    connect(model_, &SidebarModel::anyBusyChanged, this, [this](bool busy) {
        if (busy)
            spinner_->start();
        else
            spinner_->stop();
    });
    // The model was built before anyBusyChanged was connected, so a scan already running has to be
    // picked up here.
    if (model_->anyBusy())
        spinner_->start();

    // A reset leaves the tree collapsed and without a selection. Groups are opened first and then
    // the highlight is put back.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyExpansion();
        followSelection();
    });
    // applyExpansion() triggers this as well; it then writes back the value it has just read,
    // which changes nothing.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (model_->kindAt(index) == RowKind::groupHeader)
            if (auto group = DeviceGroups::fromRaw(index.data(SidebarModel::GroupRole).toString()))
                model_->setGroupExpanded(*group, true);
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        // The section is opened again on the next turn of the event loop, after the tree has
        // finished collapsing it. The persistent index covers a model reset in between: it turns
        // invalid and expand() ignores it.
        if (model_->kindAt(index) == RowKind::section) {
            // Sections always stay open.
            QTimer::singleShot(0, tree_, [this, i = QPersistentModelIndex(index)] { tree_->expand(i); });
            return;
        }
        if (auto group = DeviceGroups::fromRaw(index.data(SidebarModel::GroupRole).toString()))
            model_->setGroupExpanded(*group, false);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::selectionMade);
    connect(&app_, &AppState::sidebarSelectionChanged, this, &SidebarView::followSelection);
    connect(tree_, &QWidget::customContextMenuRequested, this, &SidebarView::showContextMenu);
    // Smart folder counts depend on the catalog's content, so they are requested again with each
    // revision. The model listens for smartFolderBadgesChanged to bring new counts into its rows.
    connect(&app_, &AppState::catalogRevisionChanged, this, [this] { app_.refreshSmartFolderBadges(); });

    // The model's first build sent no reset, so the starting expansion and selection are applied
    // by hand.
    applyExpansion();
    followSelection();
}

bool SidebarView::isAnimating() const
{
    return spinner_->isActive();
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    app_.refreshSmartFolderBadges();
}

void SidebarView::applyExpansion()
{
    for (int s = 0; s < model_->rowCount(); ++s) {
        const QModelIndex section = model_->index(s, 0);
        tree_->expand(section);
        for (int g = 0; g < model_->rowCount(section); ++g) {
            const QModelIndex child = model_->index(g, 0, section);
            // Library rows, smart folders, tags and the placeholder have nothing below them to
            // expand.
            if (model_->kindAt(child) != RowKind::groupHeader)
                continue;
            const auto group = DeviceGroups::fromRaw(child.data(SidebarModel::GroupRole).toString());
            tree_->setExpanded(child, group && model_->isGroupExpanded(*group));
        }
    }
}

// Brings the tree's highlight in line with AppState. It runs at start, after a reset, when the
// app's selection changes and after a click that selected nothing.
void SidebarView::followSelection()
{
    if (syncing_)
        return;
    // Changing the selection calls selectionMade() before setCurrentIndex() returns. The flag
    // makes that call return early, so the value is not written back to AppState.
    syncing_ = true;
    const std::optional<SidebarItem>& wanted = app_.sidebarSelection();
    const QModelIndex at = wanted ? model_->indexOf(*wanted) : QModelIndex();
    // A value without a row, such as a smart folder that is gone, only clears the highlight;
    // AppState keeps the value.
    if (at.isValid())
        tree_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    else
        tree_->selectionModel()->clearSelection();
    syncing_ = false;
}

void SidebarView::selectionMade()
{
    // The change came from followSelection(), not from the user.
    if (syncing_)
        return;
    const QModelIndexList picked = tree_->selectionModel()->selectedIndexes();
    if (picked.isEmpty()) {
        // A click on a header clears the view's selection, not the user's:
        // the highlight goes back to what is selected.
        QTimer::singleShot(0, this, &SidebarView::followSelection);
        return;
    }
    if (const std::optional<SidebarItem> item = model_->selectionAt(picked.first())) {
        // The tree already shows the new row, so the sidebarSelectionChanged that may follow need
        // not reach it again.
        syncing_ = true;
        app_.setSidebarSelection(*item);
        syncing_ = false;
    }
}

void SidebarView::showContextMenu(const QPoint& viewportPos)
{
    const QModelIndex index = tree_->indexAt(viewportPos);
    QList<SourceMenuEntry> entries;
    // The menu stays open while the event loop runs, and the record may be deleted meanwhile.
    // QPointer then turns null and the chosen action does nothing. A row is of one kind, so at
    // most one of the two is set; on empty space both are null and no menu opens.
    QPointer<Device> device = model_->deviceAt(index);
    QPointer<SavedSearch> search = model_->savedSearchAt(index);
    if (device)
        entries = SourceListActions::deviceMenu(app_, *feed_, *device);
    else if (search)
        entries = SourceListActions::smartFolderMenu(*search);
    else
        return;
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sourceListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SourceMenuEntry& e : entries) {
        if (e.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.text);
        a->setEnabled(e.enabled);
        a->setCheckable(e.checkable);
        a->setChecked(e.checked);
        a->setProperty("destructive", e.destructive);
        // Copied because `e` refers to the local list, which is gone by the time the user picks an
        // entry.
        const SourceMenuEntry::Action action = e.action;
        connect(a, &QAction::triggered, this, [this, device, search, action] {
            using A = SourceMenuEntry::Action;
            // Rename and remove first need an answer from the user and open a dialog; the other
            // device actions run at once.
            if (device) {
                if (action == A::rename)
                    openRename(*device);
                else if (action == A::remove)
                    openRemove(*device);
                else
                    SourceListActions::runDeviceAction(app_, *device, action);
            } else if (search) {
                SourceListActions::runSmartFolderAction(app_, *search, action);
            }
        });
    }
    menu_ = menu;
    // popup() returns immediately, unlike exec(). The position is relative to the viewport and is
    // mapped from there, not from the tree.
    menu->popup(tree_->viewport()->mapToGlobal(viewportPos));
}

void SidebarView::openRename(Device& device)
{
    // renameText_ starts with the current label and follows the field, so pressing Rename without
    // typing submits the same label.
    renameText_ = device.label();
    renameTarget_ = &device;
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("renameDevice"));
    dialog->setWindowTitle(QStringLiteral("Rename Device"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(renameText_);
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(QStringLiteral("Name"));
    field->setMinimumWidth(260);
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* rename = new QPushButton(QStringLiteral("Rename"));
    // An auto-default button becomes the default when it has the focus. Taking Cancel out of that
    // leaves the Enter key with Rename.
    cancel->setAutoDefault(false);
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    layout->addLayout(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { renameText_ = t; });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(rename, &QPushButton::clicked, dialog, [this, dialog] {
        // The rename has to come before accept(), which emits finished at once and so clears
        // renameTarget_.
        if (renameTarget_)
            SourceListActions::rename(app_, *renameTarget_, renameText_);
        dialog->accept();
    });
    // Runs however the dialog is closed, including Cancel, Escape and the window's close button.
    connect(dialog, &QDialog::finished, this, [this] { renameTarget_ = nullptr; });
    renameDialog_ = dialog;
    dialog->open();
    field->setFocus();
}

void SidebarView::openRemove(Device& device)
{
    removeTarget_ = &device;
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("removeDevice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(SourceListActions::removalTitle(&device));
    box->setInformativeText(SourceListActions::removalMessage(&device));
    QPushButton* remove = box->addButton(QStringLiteral("Remove from Catalog"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter and Escape both lead to Cancel, so removing a device takes a deliberate choice of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The box closes before a button's own signal would reach us: the
    // button that closed it decides.
    connect(box, &QDialog::finished, this, [this, box, remove] {
        // Closing with Escape counts as a click on the escape button, so clickedButton() is then
        // Cancel and the device stays.
        if (box->clickedButton() == remove && removeTarget_)
            app_.removeDevice(removeTarget_);
        removeTarget_ = nullptr;
    });
    removeDialog_ = box;
    box->open();
}

} // namespace qm
