/*
 * Draws the duplicates screen as a view over DuplicatesModel: the user's choices go to the model
 * as calls, and its stateChanged signal brings refresh(), which copies mode, size, loading and
 * groups back into the widgets. Group rows are painted by a delegate, while member rows are
 * covered by real widgets made when the model reports inserted rows. Opening a group in the tree
 * asks the model for its members. The first load is requested when the screen is first shown, and
 * build() must run before refresh(), which writes to the widgets it creates.
 */
#include "DuplicatesView.h"

#include "AppState.h"
#include "AvailabilityText.h"
#include "DuplicatesModel.h"
#include "ElidedLabel.h"
#include "EmptyStateView.h"
#include "FlowLayout.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QButtonGroup>
#include <QEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm {

namespace {

// Returns a copy of the font resized by delta pixels; a negative delta shrinks it.
QFont smaller(QFont f, int delta)
{
    // A font carries either a pixel or a point size, and pixelSize() is -1 for the latter. Points
    // change by three quarters of delta: with -2, 13 px becomes 11 px and 10 pt becomes 8.5 pt.
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() + delta);
    else
        f.setPointSizeF(f.pointSizeF() + delta * 0.75);
    return f;
}

// The group columns: the name over its kind of match, the orange one-device
// warning, and the right-aligned figures.
class GroupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Group rows need two text lines plus 8 px, so a font height of 16 gives at least 40; member
    // rows get at least 30 for their widget. The base hint wins when it is larger.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(DuplicatesModel::IsMemberRole).toBool())
            s.setHeight(std::max(s.height(), option.fontMetrics.height() * 2 + 8));
        else
            s.setHeight(std::max(s.height(), 30));
        return s;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(DuplicatesModel::IsMemberRole).toBool())
            return; // the row's widget draws it
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The text is kept aside and then cleared with the icon, so the style draws just the
        // item's background and state; the code below places text and icon itself.
        const QString text = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QColor secondary = ThemeTints::color(Tint::Secondary, option.palette);
        const QColor primary = option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        QRect r = option.rect.adjusted(4, 0, -6, 0);
        p->save();
        if (index.column() == DuplicatesModel::NameColumn) {
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            // The 16 px icon is centred on the row, and the text starts 24 px in, which leaves a
            // gap of 8.
            const QRect iconRect(r.left(), r.center().y() - 8, 16, 16);
            icon.paint(p, iconRect);
            r.setLeft(r.left() + 24);
            const int h = option.fontMetrics.height();
            // Name and subtitle meet at the row's centre: with the centre at 20 and a font height
            // of 16, the name covers 4 to 19 and the subtitle starts at 21.
            const QRect nameRect(r.left(), r.center().y() - h, r.width(), h);
            p->setPen(primary);
            p->drawText(nameRect, Qt::AlignLeft | Qt::AlignBottom,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
            const QFont small = smaller(option.font, -2);
            p->setFont(small);
            p->setPen(secondary);
            p->drawText(QRect(r.left(), r.center().y() + 1, r.width(), h), Qt::AlignLeft | Qt::AlignTop,
                        index.data(DuplicatesModel::SubtitleRole).toString());
        } else if (index.column() == DuplicatesModel::DevicesColumn) {
            const bool warn = index.data(DuplicatesModel::WarningRole).toBool();
            // The smaller font is set before eliding, because p->fontMetrics() measures the
            // painter's current font and the cut must fit the text as drawn.
            p->setFont(smaller(option.font, -2));
            if (warn) {
                const QColor orange = ThemeTints::color(Tint::Orange, option.palette);
                // The warning sign is a glyph of the font: the symbol set has no triangle.
                p->setPen(orange);
                p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                            p->fontMetrics().elidedText(QString(QChar(0x26A0)) + QLatin1Char(' ') + text,
                                                        Qt::ElideRight, r.width()));
            } else {
                p->setPen(secondary);
                p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
            }
        } else {
            // Copies and size stay in the primary colour; the wasted figure is one step smaller
            // and secondary.
            const bool wastedColumn = index.column() == DuplicatesModel::WastedColumn;
            p->setFont(smaller(option.font, wastedColumn ? -2 : -1));
            p->setPen(wastedColumn ? secondary : primary);
            p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

// The group columns share a narrow list: the figures keep their widths
// while the name has at least half of the row, then they narrow together.
class GroupColumnsFit : public QObject {
public:
    // The ideal widths are in column order starting at DevicesColumn. The tree is the parent, so
    // this object lives as long as the tree does.
    GroupColumnsFit(QTreeView* tree, QList<int> ideal) : QObject(tree), tree_(tree), ideal_(std::move(ideal))
    {
        tree->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        // Returning false lets the viewport go on to handle its own resize.
        return false;
    }
    void fit()
    {
        const int width = tree_->viewport()->width() - tree_->indentation();
        int total = 0;
        for (int w : ideal_)
            total += w;
        // The fixed columns share half of the width. With ideals of 120, 70, 80 and 110 (380 in
        // all) and a width of 600, the scale is 300 / 380, about 0.79, giving 94, 55, 63 and 86.
        // From 760 up they keep their ideal widths; below 342 the 0.45 floor holds and the name
        // gets less than half. The max() avoids a division by zero for an empty list.
        const double scale = std::clamp(double(width / 2) / std::max(total, 1), 0.45, 1.0);
        for (int i = 0; i < ideal_.size(); ++i)
            tree_->header()->resizeSection(DuplicatesModel::DevicesColumn + i, int(ideal_.at(i) * scale));
    }

private:
    QTreeView* tree_;
    QList<int> ideal_;
};

// One member: online dot, device label, path, availability and "Info"; the
// whole row is one click target.
class MemberRow : public QWidget {
public:
    // The row is copied into row_, so later clicks don't depend on the model still holding that
    // member list. The model is kept by reference and must outlive any click handled here.
    MemberRow(AppState& app, DuplicatesModel& model, const CatalogRow& row, QWidget* parent)
        : QWidget(parent), model_(model), row_(row)
    {
        setAutoFillBackground(false);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(28, 2, 8, 2);
        layout->addWidget(new StatusDot(model.memberOnline(row), this));
        auto* device = new QLabel(model.memberDevice(row), this);
        QFont medium = smaller(font(), -1);
        medium.setWeight(QFont::Medium);
        device->setFont(medium);
        layout->addWidget(device);
        path_ = new ElidedLabel(QStringLiteral("/") + row.path, Qt::ElideMiddle, this);
        path_->setFont(smaller(font(), -1));
        QPalette p = path_->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, p));
        path_->setPalette(p);
        path_->setMinimumWidth(40);
        // Ignored drops the path's own width hint, so a long path is elided in the space left over
        // instead of pushing the availability text and the button out.
        path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(path_, 1);
        auto* availability = new AvailabilityText(app, row, this);
        availability->setFont(smaller(font(), -2));
        layout->addWidget(availability);
        info_ = new QPushButton(QStringLiteral("Info"), this);
        info_->setFont(smaller(font(), -2));
        info_->setObjectName(QStringLiteral("info"));
        layout->addWidget(info_);
        // The button accepts its own mouse press, so a click on it doesn't also run
        // mousePressEvent() below; inspect() is called once, with info set.
        connect(info_, &QPushButton::clicked, this, [this] { model_.inspect(row_, true); });
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // The path label has its own secondary colour set, which wouldn't follow a theme change,
        // so it is worked out again from this row's palette. The null check covers an event that
        // arrives before the label exists.
        if (event->type() == QEvent::PaletteChange && path_) {
            QPalette p = path_->palette();
            p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, palette()));
            path_->setPalette(p);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            model_.inspect(row_, false);
        // The base handler ignores the press, so it travels on to the parent widget after the
        // inspector call.
        QWidget::mousePressEvent(event);
    }

private:
    DuplicatesModel& model_;
    CatalogRow row_;
    QLabel* path_ = nullptr;
    QPushButton* info_ = nullptr;
};

} // namespace

// The delegated constructor leaves ownership alone because a model passed to it belongs to the
// caller; the model made here gets its parent afterwards.
DuplicatesView::DuplicatesView(AppState& app, QWidget* parent) : DuplicatesView(app, new DuplicatesModel(app), parent)
{
    static_cast<QObject*>(model_)->setParent(this); // made here: the screen owns it
}

DuplicatesView::DuplicatesView(AppState& app, DuplicatesModel* model, QWidget* parent)
    : QWidget(parent), app_(app), model_(model)
{
    setWindowTitle(QStringLiteral("Duplicates"));
    // Building first also lets the tree connect to the model before this view does. Qt calls slots
    // in connection order, so the tree has handled rowsInserted by the time addMemberWidgets()
    // places widgets on the new rows.
    build();
    connect(model_, &DuplicatesModel::stateChanged, this, &DuplicatesView::refresh);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &DuplicatesView::addMemberWidgets);
    refresh();
}

void DuplicatesView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The controls and the summary wrap onto a second line in a narrow column.
    auto* headerBox = new QWidget(this);
    FlowLayout* header = FlowLayout::withMargins(headerBox, QMargins(12, 8, 12, 8), 12);
    auto* segments = new QWidget(this);
    segments->setAccessibleName(QStringLiteral("Mode"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    modes_ = new QButtonGroup(this);
    const QList<std::pair<DuplicatesModel::Mode, QString>> modeTitles = {
        {DuplicatesModel::Mode::duplicates, QStringLiteral("Duplicates")},
        {DuplicatesModel::Mode::singleDevice, QStringLiteral("On One Device Only")},
    };
    for (const auto& [mode, title] : modeTitles) {
        auto* b = new QToolButton(segments);
        b->setText(title);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setChecked(mode == model_->mode());
        // The mode's integer value is the button id, which idClicked casts back to a Mode and
        // refresh() uses to find the button.
        modes_->addButton(b, int(mode));
        segmentRow->addWidget(b);
    }
    header->addWidget(segments);
    minSize_ = new QComboBox(this);
    minSize_->setFixedWidth(130);
    minSize_->setAccessibleName(QStringLiteral("Minimum size"));
    for (const DuplicatesModel::MinSize& m : DuplicatesModel::minSizes())
        minSize_->addItem(QString::fromLatin1(m.label), qlonglong(m.bytes));
    // Sizes are stored and looked up as qlonglong so that both sides compare as the same type. A
    // size outside the list gives -1, which leaves the box without a selection.
    minSize_->setCurrentIndex(minSize_->findData(qlonglong(model_->minSize())));
    header->addWidget(minSize_);
    spinner_ = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setFixedSize(48, 10);
    spinner_->setTextVisible(false);
    header->addWidget(spinner_);
    summary_ = new QLabel(this);
    summary_->setFont(smaller(font(), -1));
    QPalette sp = summary_->palette();
    sp.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, sp));
    summary_->setPalette(sp);
    header->addWidget(summary_);
    outer->addWidget(headerBox);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    stack_ = new QStackedWidget(this);
    tree_ = new QTreeView(stack_);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setItemDelegate(new GroupDelegate(tree_));
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setFrameShape(QFrame::NoFrame);
    // Group and member rows differ in height, so the tree must measure each row rather than reuse
    // the first one's height.
    tree_->setUniformRowHeights(false);
    // Spare width belongs to the name column, so the last section must not stretch as well.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(DuplicatesModel::NameColumn, QHeaderView::Stretch);
    // The header won't size a section below its minimum; 20 leaves room for the narrowest scaled
    // column, 70 * 0.45 = 31.
    tree_->header()->setMinimumSectionSize(20);
    for (int c = DuplicatesModel::DevicesColumn; c < DuplicatesModel::ColumnCount; ++c)
        tree_->header()->setSectionResizeMode(c, QHeaderView::Fixed);
    (new GroupColumnsFit(tree_, {120, 70, 80, 110}))->fit();
    stack_->addWidget(tree_);
    outer->addWidget(stack_, 1);

    // idClicked and the combo box's activated come from user action alone. refresh() can therefore
    // set the button and the index from the model without calling back into it.
    connect(modes_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setMode(DuplicatesModel::Mode(id)); });
    connect(minSize_, &QComboBox::activated, this,
            [this](int index) { model_->setMinSize(minSize_->itemData(index).toLongLong()); });
    // The lookup by index returns null for anything that isn't a group, and such an index is
    // passed over.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const DuplicateGroup* g = model_->groupAt(index))
            model_->expand(g->id);
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const DuplicateGroup* g = model_->groupAt(index))
            model_->collapse(g->id);
    });
}

void DuplicatesView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Same reasoning as in MemberRow: the summary's explicit colour has to be derived again when
    // the palette changes, and an event may come before build() has made the label.
    if (event->type() == QEvent::PaletteChange && summary_) {
        QPalette p = summary_->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, palette()));
        summary_->setPalette(p);
    }
}

void DuplicatesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the screen reappears, so the flag limits this request to
    // the first one.
    if (!shownOnce_) {
        shownOnce_ = true;
        model_->reloadIfNeeded();
    }
}

// Brings all widgets in line with the model; it can run any number of times, as it reads state and
// asks for no load.
void DuplicatesView::refresh()
{
    const bool dup = model_->mode() == DuplicatesModel::Mode::duplicates;
    if (QAbstractButton* b = modes_->button(int(model_->mode())))
        b->setChecked(true);
    minSize_->setCurrentIndex(minSize_->findData(qlonglong(model_->minSize())));
    spinner_->setVisible(model_->loading());
    summary_->setText(model_->summary());
    // The figure is shown in duplicates mode only; the stretching name column takes the freed
    // width.
    tree_->setColumnHidden(DuplicatesModel::WastedColumn, !dup);

    // While a load runs the tree stays in front even without groups, so "nothing found" appears
    // only once loading is over.
    const bool empty = model_->groups().isEmpty() && !model_->loading();
    const QString symbol = dup ? QStringLiteral("square.on.square") : QStringLiteral("shield");
    // The symbol tells which mode the placeholder was built for. It is replaced when the mode
    // differs and reused on other state changes, such as loading going on and off.
    if (!empty_ || empty_->symbol() != symbol) {
        if (empty_) {
            stack_->removeWidget(empty_);
            // Deletion waits for the event loop, while empty_ is pointed at the new view right
            // away.
            empty_->deleteLater();
        }
        empty_ = dup ? new EmptyStateView(symbol, QStringLiteral("No duplicates found"),
                                          QStringLiteral("Files are grouped by content hash when hashes were "
                                                         "computed, otherwise by name and size. Enable hashing in "
                                                         "Settings > Metadata for exact results."),
                                          stack_)
                     : new EmptyStateView(symbol, QStringLiteral("Nothing to show"),
                                          QStringLiteral("Items that exist on only one device are a single point "
                                                         "of failure."),
                                          stack_);
        stack_->addWidget(empty_);
    }
    stack_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : tree_);
}

void DuplicatesView::addMemberWidgets(const QModelIndex& parent, int first, int last)
{
    // An invalid parent means top-level group rows, which the delegate paints without a widget.
    if (!parent.isValid())
        return;
    for (int r = first; r <= last; ++r) {
        const QModelIndex index = model_->index(r, 0, parent);
        if (const CatalogRow* row = model_->memberAt(index)) {
            // Spanning makes the first cell as wide as the row; otherwise the widget would be
            // confined to the name column.
            tree_->setFirstColumnSpanned(r, parent, true);
            // The tree takes ownership of the widget.
            tree_->setIndexWidget(index, new MemberRow(app_, *model_, *row, tree_));
        }
    }
}

} // namespace qm
