/*
 * Builds the widgets once and then refills them from the model each time it signals a change.
 * Clicks and pointer moves go straight to the model, whose signal leads back to refresh(), so the
 * widgets hold no state of their own that counts. The breadcrumb and advice rows are thrown away
 * and rebuilt, but only when their content differs or the palette changed. The first show event
 * starts the first load.
 */
#include "SpaceMapView.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "EmptyStateView.h"
#include "SpaceMapModel.h"
#include "SymbolIcons.h"
#include "LinkColour.h"
#include "ThemeTints.h"
#include "TreemapCanvas.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

namespace {

// The treemap clipped to a rounded rectangle and outlined inside it.
class RoundedFrame : public QWidget {
public:
    // The layout has no margins, so the child fills the frame and the two share the same
    // coordinates. resizeEvent() relies on this when it uses the frame's rectangle for the child's
    // mask.
    explicit RoundedFrame(QWidget* child, QWidget* parent = nullptr) : QWidget(parent), child_(child)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // A mask either shows a pixel or hides it, so it has to be made again for each new size.
        child_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Nothing is painted here, as the child covers the whole frame.
    void paintEvent(QPaintEvent*) override {}

private:
    QWidget* child_;
};

// The outline is drawn by the canvas itself, because a child widget is painted over its parent and
// would hide a line drawn by the frame.
class OutlinedCanvas : public TreemapCanvas {
public:
    using TreemapCanvas::TreemapCanvas;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The tiles come first, otherwise they would cover the outline.
        TreemapCanvas::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.25f);
        p.setPen(QPen(line, 1));
        // A pen 1 wide is centred on its path. Moving the rectangle in by 0.5 keeps the whole line
        // inside the widget, where half of it would otherwise be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Makes a label with a font delta pixels larger than the default, so 13 with -2 gives 11. A font
// set in points reports a pixel size of -1 and is left unchanged.
QLabel* caption(const QString& text, QWidget* parent, int delta = -2)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() + delta);
    label->setFont(f);
    return label;
}

void setSecondary(QLabel* label)
{
    LinkColour::followSecondary(label);
}

// Empties a layout and the layouts nested in it, leaving the outer one ready for new items. A
// layout doesn't own the widgets it arranges, so they have to be removed separately from their
// items.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A button may be clearing the row from its own click.
            w->hide();
            // Deletion waits for the event loop, which is why the widget is hidden first: it would
            // otherwise stay visible among its replacements.
            w->deleteLater();
        }
        else if (QLayout* l = item->layout())
            clearLayout(l); // the item is the layout itself, deleted below
        delete item;
    }
}

} // namespace

SpaceMapView::SpaceMapView(AppState& app, QWidget* parent) : SpaceMapView(app, new SpaceMapModel(app), parent)
{
    // The other constructor leaves ownership alone, since a model passed in belongs to the caller.
    model_->setParent(this); // made here: the screen owns it
}

SpaceMapView::SpaceMapView(AppState& app, SpaceMapModel* model, QWidget* parent)
    : QWidget(parent), app_(app), model_(model)
{
    setWindowTitle(QStringLiteral("Space Map"));
    // The widgets must exist before refresh() can run, so the signal is connected and the first
    // refresh made only after this.
    build();
    connect(model_, &SpaceMapModel::changed, this, &SpaceMapView::refresh);
    refresh();
}

void SpaceMapView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    // The body follows the width of the scroll area up to this limit, then stays at the left.
    body->setMaximumWidth(1100);
    scroll->setWidget(body);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Device"), body));
    picker_ = new QComboBox(body);
    picker_->setMaximumWidth(280);
    picker_->setMinimumWidth(160);
    picker_->setAccessibleName(QStringLiteral("Device"));
    header->addWidget(picker_);
    up_ = new QPushButton(QStringLiteral("Up"), body);
    header->addWidget(up_);
    header->addStretch(1);
    pack_ = new QPushButton(QStringLiteral("Pack into other drives…"), body);
    header->addWidget(pack_);
    column->addLayout(header);

    crumbRow_ = new QHBoxLayout;
    crumbRow_->setSpacing(4);
    column->addLayout(crumbRow_);

    loadingRow_ = new QWidget(body);
    auto* loadingLayout = new QHBoxLayout(loadingRow_);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(loadingRow_);
    // A range of 0 to 0 makes the bar show activity without a percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    loadingLayout->addWidget(busy);
    loadingLayout->addWidget(new QLabel(QStringLiteral("Measuring folders…"), loadingRow_));
    loadingLayout->addStretch(1);
    column->addWidget(loadingRow_);

    empty_ = new EmptyStateView(QStringLiteral("square.grid.3x3"), QStringLiteral("No folder sizes yet"),
                                QStringLiteral("Scan a device, then open Space Map to see where the bytes are."), body);
    empty_->setMinimumHeight(200);
    column->addWidget(empty_);

    map_ = new QWidget(body);
    auto* mapLayout = new QVBoxLayout(map_);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(16);
    canvas_ = new OutlinedCanvas(map_);
    mapLayout->addWidget(new RoundedFrame(canvas_, map_), 1);
    folderLine_ = caption(QString(), map_, -1);
    setSecondary(folderLine_);
    mapLayout->addWidget(folderLine_);
    column->addWidget(map_, 1);

    advice_ = new QGroupBox(QStringLiteral("Packing advice (read-only)"), body);
    adviceRows_ = new QVBoxLayout(advice_);
    adviceRows_->setContentsMargins(8, 8, 8, 8);
    adviceRows_->setSpacing(8);
    column->addWidget(advice_);
    column->addStretch(0);

    // activated comes only from the user's choice, not from setCurrentIndex(), so refilling the
    // picker never chooses a device. The item data is the id stored by refreshPicker().
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        model_->chooseDevice(picker_->itemData(index).toUuid());
    });
    connect(up_, &QPushButton::clicked, model_, &SpaceMapModel::up);
    connect(pack_, &QPushButton::clicked, model_, &SpaceMapModel::pack);
    connect(canvas_, &TreemapCanvas::tileEntered, model_, &SpaceMapModel::enterTile);
    connect(canvas_, &TreemapCanvas::tileLeft, model_, &SpaceMapModel::leaveTile);
    connect(canvas_, &TreemapCanvas::selectRequested, model_, &SpaceMapModel::select);
    connect(canvas_, &TreemapCanvas::openRequested, model_, &SpaceMapModel::open);
}

// folderLine_ is null until build() has made it, so a palette change that arrives earlier is
// passed over.
void SpaceMapView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The breadcrumb, folder line and advice carry colours of the palette they were built in.
    if (event->type() == QEvent::PaletteChange && !repaint_ && folderLine_) {
        // While this is set, the breadcrumb and advice are rebuilt even with the same content, and
        // a nested palette change starts no second round.
        repaint_ = true;
        setSecondary(folderLine_);
        refresh();
        repaint_ = false;
    }
}

void SpaceMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming back to the screen keeps the level and selection. Later catalog changes reach the
    // model through its own connection.
    if (!shownOnce_) {
        shownOnce_ = true;
        model_->show();
    }
}

// Brings every part in line with the model. One of the loading row, the empty state and the map is
// visible at a time, and loading wins, so the empty state doesn't show before the answer is in.
void SpaceMapView::refresh()
{
    refreshPicker();
    up_->setVisible(!model_->pathStack().isEmpty());
    pack_->setEnabled(model_->packEnabled());
    refreshBreadcrumb();

    const bool loading = model_->loading();
    const bool empty = !loading && model_->folders().isEmpty();
    loadingRow_->setVisible(loading);
    empty_->setVisible(empty);
    map_->setVisible(!loading && !empty);
    // setFolders() makes the canvas forget which tile is under the pointer. Calling it on each
    // refresh would do that right after a hover signal, and the canvas could then no longer report
    // that the pointer left the tile.
    if (canvas_->folders() != model_->folders())
        canvas_->setFolders(model_->folders());
    canvas_->setSelected(model_->selected());
    canvas_->setHover(model_->hover());
    const std::optional<QString> line = model_->folderLine();
    folderLine_->setText(line.value_or(QString()));
    folderLine_->setVisible(line.has_value());
    refreshAdvice();
}

void SpaceMapView::refreshPicker()
{
    // Clearing and refilling moves the current index several times, and none of these moves should
    // be signalled.
    const QSignalBlocker block(picker_);
    picker_->clear();
    for (const Device* d : model_->devices())
        picker_->addItem(d->label(), d->id());
    const Device* shown = model_->device();
    // Without a device, -1 leaves the picker with nothing chosen.
    picker_->setCurrentIndex(shown ? picker_->findData(shown->id()) : -1);
}

void SpaceMapView::refreshBreadcrumb()
{
    const QStringList titles = model_->breadcrumb();
    // Buttons carry only their title and position, so a row with the same titles is still right.
    // The first call finds no buttons and builds them.
    if (titles == crumbTitles_ && !crumbs_.isEmpty() && !repaint_)
        return;
    crumbTitles_ = titles;
    clearLayout(crumbRow_);
    crumbs_.clear();
    QFont f = font();
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() - 1);
    for (int i = 0; i < titles.size(); ++i) {
        if (i > 0) {
            auto* slash = new QLabel(QStringLiteral("/"), this);
            slash->setFont(f);
            QPalette p = slash->palette();
            QColor c = ThemeTints::color(Tint::Secondary, p);
            c.setAlphaF(0.6f);
            p.setColor(QPalette::WindowText, c);
            slash->setPalette(p);
            crumbRow_->addWidget(slash);
        }
        auto* button = new QPushButton(titles[i], this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(f);
        LinkColour::follow(button);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 2px; }"));
        // The device button at 0 becomes -1, which clears the path. Button 2 becomes 1, which
        // keeps the first two folders.
        const int position = i - 1;
        connect(button, &QPushButton::clicked, model_, [this, position] { model_->goTo(position); });
        crumbRow_->addWidget(button);
        crumbs_ << button;
    }
    // The stretch is an item of the row too and was removed with the rest, so each rebuild adds it
    // again.
    crumbRow_->addStretch(1);
}

void SpaceMapView::refreshAdvice()
{
    const std::optional<PackPlan>& plan = model_->packPlan();
    advice_->setVisible(plan.has_value());
    // Most refreshes come from hover or selection and leave the plan as it was, so its rows can
    // stay.
    if (plan == shownPlan_ && !repaint_)
        return;
    shownPlan_ = plan;
    clearLayout(adviceRows_);
    if (!plan)
        return;
    auto* intro = caption(QStringLiteral("First-fit decreasing of top-level folders into free space on other drives. "
                                         "Quillmarsh never moves files."),
                          advice_);
    intro->setWordWrap(true);
    setSecondary(intro);
    adviceRows_->addWidget(intro);
    if (plan->assignments.isEmpty() && plan->leftover.isEmpty())
        adviceRows_->addWidget(new QLabel(QStringLiteral("Nothing to pack."), advice_));
    for (const PackAssignment& a : plan->assignments) {
        // The labels belong to advice_ and not to this row, so clearLayout() has to go into the
        // nested layout to remove them.
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(a.folder.name, advice_);
        QFont bold = name->font();
        bold.setWeight(QFont::Medium);
        name->setFont(bold);
        row->addWidget(name);
        auto* size = caption(ByteCountFormat::format(a.folder.bytes), advice_);
        setSecondary(size);
        row->addWidget(size);
        auto* arrow = new QLabel(QString(QChar(0x2192)), advice_);
        setSecondary(arrow);
        row->addWidget(arrow);
        row->addWidget(new QLabel(a.destinationLabel, advice_));
        row->addStretch(1);
        adviceRows_->addLayout(row);
    }
    if (!plan->leftover.isEmpty()) {
        auto* title = caption(SpaceMapModel::leftoverTitle(*plan), advice_);
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Orange, p));
        title->setPalette(p);
        adviceRows_->addWidget(title);
        // The title adds up all leftover folders but the list is capped: with 15 left over, the
        // size covers 15 and 12 lines follow.
        for (const QString& line : SpaceMapModel::leftoverLines(*plan))
            adviceRows_->addWidget(caption(line, advice_));
    }
}

} // namespace qm
