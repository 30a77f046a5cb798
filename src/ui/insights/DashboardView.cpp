/*
 * Draws one scrolling page of cards and grouped rows from the app state and from a loader of
 * catalog-wide figures. Changes in the registry, the online devices, the unknown volumes, the
 * scans and the loader lead to scheduleRebuild(), which folds a burst of signals into one
 * rebuildNow() on a later turn of the event loop. rebuildNow() takes a snapshot of the devices,
 * derives the lists from it and passes both to the build methods, which delete their old rows and
 * make new ones. Rows are not updated in place, so click handlers keep ids or copies rather than
 * references into the lists.
 */
#include "DashboardView.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "ByteCountFormat.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceKind.h"
#include "EmptyStateView.h"
#include "FileAccessLinks.h"
#include "FlowLayout.h"
#include "RegistryStore.h"
#include "ScaledFont.h"
#include "ScanCoordinator.h"
#include "StatCard.h"
#include "StatusDot.h"
#include "StorageHealthCard.h"
#include "SymbolIcons.h"
#include "LinkColour.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr int cardMinWidth = 170;
constexpr int cardSpacing = 14;

// The four headline cards in as many columns of at least 170 pixels as
// the width allows.
class CardGrid final : public QWidget {
public:
    explicit CardGrid(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dashboardCards"));
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(cardSpacing);
        grid_->setVerticalSpacing(cardSpacing);
        // As narrow as one card: a narrow column gets fewer columns of
        // cards, never cards cut at its edge.
        grid_->setSizeConstraint(QLayout::SetNoConstraint);
    }
    // The width is fixed at one card whatever the grid holds now; with the hint of a four-column
    // layout the page could not shrink below four cards. The height still comes from the base
    // class.
    QSize minimumSizeHint() const override { return {cardMinWidth, QWidget::minimumSizeHint().height()}; }
    // Each column needs its card and one gap, except the last, which has no gap after it; adding
    // one gap to the width evens that out. Four cards need 4 * 170 + 3 * 14 = 722 pixels: (722 +
    // 14) / 184 is 4, while 721 gives 3. A width below one card still gives 1, so place() never
    // divides by zero.
    static int columnsFor(int width) { return std::max(1, (width + cardSpacing) / (cardMinWidth + cardSpacing)); }
    // Takes ownership of the new cards and deletes the previous ones, so a caller must not keep
    // pointers to cards it passed earlier.
    void setCards(const QList<StatCard*>& cards)
    {
        qDeleteAll(cards_);
        cards_ = cards;
        // No real layout has 0 columns, so place() can't return early here. Without this, new
        // cards at an unchanged width would never be added to the grid.
        columns_ = 0;
        place();
    }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        // The column count is capped by the number of cards, so that a wide page shares its width
        // among the cards and not with empty columns: at 980 pixels five would fit, but four cards
        // get four columns. An empty list counts as 1.
        const int columns = std::min<int>(columnsFor(width()), std::max<qsizetype>(1, cards_.size()));
        // Most resizes leave the column count as it was; the layout then stretches the cards by
        // itself and nothing needs to be placed again.
        if (columns == columns_)
            return;
        for (StatCard* card : cards_)
            grid_->removeWidget(card);
        // QGridLayout keeps columns it once had, even empty ones. Going from four columns to two,
        // the stretch left on the last two would still claim half of the width.
        for (int c = 0; c < grid_->columnCount(); ++c)
            grid_->setColumnStretch(c, 0);
        // Fills row by row: with 3 columns, card 3 goes to row 1, column 0.
        for (int i = 0; i < cards_.size(); ++i)
            grid_->addWidget(cards_[i], i / columns, i % columns);
        for (int c = 0; c < columns; ++c)
            grid_->setColumnStretch(c, 1);
        columns_ = columns;
    }

    QGridLayout* grid_;
    QList<StatCard*> cards_;
    int columns_ = 0;
};

// Empties a layout for a rebuild but keeps the layout itself. takeAt() hands over the item and not
// its widget, so both are deleted here; deleting a row widget also takes its child widgets and
// their connections with it.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        // Nested layouts are emptied first, since deleting a layout does not delete the widgets it
        // arranges.
        if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

QFont caption(const QFont& base) { return scaledFont(base, 0.85); }
QFont callout(const QFont& base, std::optional<QFont::Weight> w = std::nullopt) { return scaledFont(base, 0.95, w); }

// Makes a wrapping label without a parent; the layout it is added to gives it one. With no colour
// it keeps the inherited text colour. A given colour is fixed in the label's own palette, so a
// theme change needs a new label, which changeEvent() brings about.
QLabel* label(const QString& text, const QFont& font, std::optional<QColor> colour = std::nullopt)
{
    auto* l = new QLabel(text);
    l->setFont(font);
    l->setWordWrap(true);
    if (colour) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, *colour);
        l->setPalette(p);
    }
    return l;
}

// The fixed width keeps the text of neighbouring rows aligned, whatever the shape of each symbol.
// The tint is painted into the pixmap and does not follow later palette changes.
QLabel* symbol(const QString& name, const QColor& colour, int width = 22, int size = 18)
{
    auto* l = new QLabel;
    l->setPixmap(SymbolIcons::tinted(name, size, colour));
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

QPushButton* linkButton(const QString& text, const QPalette& palette)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("linkButton"));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    Q_UNUSED(palette);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    LinkColour::follow(b);
    // Maximum stops the button from growing past its text, so the empty part of a row is not
    // clickable.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

// The layout is installed on the box and owned by it; the build methods keep the returned pointer
// and refill it on each rebuild.
QVBoxLayout* boxColumn(QGroupBox* box, int spacing)
{
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(spacing);
    return column;
}

} // namespace

DashboardView::DashboardView(AppState& app, QWidget* parent)
    : DashboardView(app, std::make_shared<CatalogDashboardSource>(app.store()), parent)
{
}

// Builds the fixed frame of the page once; the rows inside the boxes come from rebuildNow(). The
// clock and the loader are set up before the first load and drawing, because both may need them.
DashboardView::DashboardView(AppState& app, std::shared_ptr<DashboardSource> source, QWidget* parent)
    : QWidget(parent), app_(app), calendar_(calendarMonthsBack())
{
    setObjectName(QStringLiteral("dashboard"));
    setWindowTitle(QStringLiteral("Dashboard"));
    // Read through a function so that each derivation sees the current time and setClock() can
    // replace it.
    now_ = [this] { return app_.scheduler().now(); };
    // The callback hands the loader two things keyed by the same id text: the label of each
    // device, and the ids of the devices that lists() finds stale. It captures this, which holds
    // because the view owns the loader.
    loader_ = std::make_unique<DashboardLoader>(
        std::move(source),
        [this] {
            // The labels and stale devices as they are when the report is asked.
            QHash<QString, QString> labels;
            QSet<QString> stale;
            const QList<DashboardDevice> all = devices();
            for (const DashboardDevice& d : all)
                labels.insert(d.idText, d.label);
            const DashboardLists l = lists();
            for (const DashboardDevice& d : l.stale)
                stale.insert(d.idText);
            return std::pair{labels, stale};
        });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the viewport width constant. If it came and went with the page
    // height, the width would change with it and the cards could wrap differently.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page narrows to the column (cards and figures wrap); it scrolls
    // only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 24, 24, 24);
    auto* columnWidget = new QWidget;
    columnWidget->setObjectName(QStringLiteral("dashboardColumn"));
    // Up to 980 pixels the column takes the full width inside the margins; beyond that the surplus
    // goes to the stretch after it, so the column stays at the left edge.
    columnWidget->setMaximumWidth(980);
    row->addWidget(columnWidget, 1);
    row->addStretch(0);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    scroll->setWidget(content);

    // Held as a plain QWidget pointer in the header, because CardGrid exists in this source file
    // alone; buildCards() casts it back.
    cards_ = new CardGrid;
    column->addWidget(cards_);
    column->addWidget(new StorageHealthCard(app_));

    unknownBox_ = new QGroupBox(QStringLiteral("Connected but not in the catalog"));
    unknownBox_->setObjectName(QStringLiteral("unknownVolumesBox"));
    unknownRows_ = boxColumn(unknownBox_, 8);
    column->addWidget(unknownBox_);

    onlineBox_ = new QGroupBox(QStringLiteral("Online now"));
    onlineBox_->setObjectName(QStringLiteral("onlineBox"));
    onlineRows_ = boxColumn(onlineBox_, 8);
    column->addWidget(onlineBox_);

    attentionBox_ = new QGroupBox(QStringLiteral("Needs attention"));
    attentionBox_->setObjectName(QStringLiteral("attentionBox"));
    attentionRows_ = boxColumn(attentionBox_, 12);
    column->addWidget(attentionBox_);

    auto* bytesBox = new QGroupBox(QStringLiteral("Where the bytes are"));
    bytesBox->setObjectName(QStringLiteral("bytesBox"));
    auto* bytes = boxColumn(bytesBox, 8);
    QLabel* spaceMapNote = label(QStringLiteral("Open Space Map for a treemap of folder sizes and read-only packing "
                                                "advice into other drives."),
                                 caption(font()));
    LinkColour::followSecondary(spaceMapNote);
    bytes->addWidget(spaceMapNote);
    auto* spaceMap = new QPushButton(QStringLiteral("Open Space Map"));
    spaceMap->setObjectName(QStringLiteral("openSpaceMap"));
    connect(spaceMap, &QPushButton::clicked, this,
            [this] { app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::spaceMap)); });
    bytes->addWidget(spaceMap, 0, Qt::AlignLeft);
    column->addWidget(bytesBox);

    riskBox_ = new QGroupBox(QStringLiteral("What if this drive dies?"));
    riskBox_->setObjectName(QStringLiteral("riskBox"));
    riskRows_ = boxColumn(riskBox_, 10);
    column->addWidget(riskBox_);

    emptyState_ = new EmptyStateView(
        QStringLiteral("externaldrive.badge.plus"), QStringLiteral("No devices yet"),
        QStringLiteral("Connect a drive, disc or network share and add it to the catalog. You can also use "
                       "File > Add Folder to Catalog."));
    emptyState_->setObjectName(QStringLiteral("noDevices"));
    emptyState_->setFixedHeight(220);
    column->addWidget(emptyState_);
    // Takes up the spare height, so that boxes on a short page keep their natural size at the top.
    column->addStretch(1);

    connect(&app_.container(), &RegistryStore::recordsChanged, this, &DashboardView::scheduleRebuild);
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, &DashboardView::scheduleRebuild);
    connect(&app_, &AppState::unknownVolumesChanged, this, &DashboardView::scheduleRebuild);
    // The set of scans has changed, so new ones must be connected before their own progress can
    // cause a rebuild.
    connect(&app_.scans(), &ScanCoordinator::scansChanged, this, [this] {
        watchScans();
        scheduleRebuild();
    });
    connect(loader_.get(), &DashboardLoader::changed, this, &DashboardView::scheduleRebuild);
    // A new catalog revision starts a load and not a rebuild; the page is redrawn when the loader
    // reports a change.
    connect(&app_, &AppState::catalogRevisionChanged, loader_.get(), &DashboardLoader::load);
    watchScans();
    // Loading starts before the first drawing, so that drawing already reads the loader's state
    // after the request. A rebuild scheduled by a signal in between is absorbed, since
    // rebuildNow() clears the pending flag.
    loader_->load();
    rebuildNow();
}

void DashboardView::setClock(std::function<QDateTime()> now, MonthsBack calendar)
{
    now_ = std::move(now);
    calendar_ = std::move(calendar);
    rebuildNow();
}

// Copies the registry's devices into plain values, so that the lists and the rows made from them
// do not depend on Device objects staying alive.
QList<DashboardDevice> DashboardView::devices() const
{
    QList<DashboardDevice> out;
    for (const Device* d : app_.devices())
        out << DashboardDevice::of(*d);
    return out;
}

// Read from the defaults each time. Nothing here listens for a change of the setting, so a new
// value shows at the next rebuild.
int DashboardView::staleMonths() const
{
    return int(app_.defaults().integer(Dashboard::staleMonthsKey, Dashboard::defaultStaleMonths));
}

int DashboardView::notScannedDays() const
{
    return int(app_.defaults().integer(Dashboard::notScannedDaysKey, Dashboard::defaultNotScannedDays));
}

// Derives from a fresh snapshot of the devices. rebuildNow() makes the same call itself, because
// it needs that snapshot for the cards, the risk rows and the empty state as well.
DashboardLists DashboardView::lists() const
{
    return Dashboard::derive(devices(), app_.onlineDeviceIDs(), now_(), calendar_, staleMonths(), notScannedDays());
}

void DashboardView::watchScans()
{
    // A scan that starts, pauses or ends swaps the spinner and "Rescan".
    for (ActiveScan* scan : app_.scans().scans())
        connect(scan, &ActiveScan::changed, this, &DashboardView::scheduleRebuild, Qt::UniqueConnection);
}

// Three signals in one turn set the flag once and cause one rebuild. The delay also means that a
// click which leads to a change has returned before its button is deleted.
void DashboardView::scheduleRebuild()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // rebuildNow() may have been called directly in the meantime; it has then cleared the
        // flag, and a second drawing would repeat the same work.
        if (rebuildPending_)
            rebuildNow();
    });
}

void DashboardView::rebuildNow()
{
    // Cleared first, so that a change signalled while the rows are being built schedules another
    // rebuild and is not lost.
    rebuildPending_ = false;
    // The new rows show one turn after they are made: until then the page
    // keeps its height, so the scroll bar keeps the user's place instead of
    // running back to the top each time a scan ends.
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("dashboardScroll"));
    if (QWidget* page = scroll ? scroll->widget() : nullptr; page && page->isVisible()) {
        page->setMinimumHeight(page->height());
        const int place = scroll->verticalScrollBar()->value();
        // The page is the context object, so the callback is dropped if the page is destroyed
        // first. The height is released before the position is restored; a page that became
        // shorter limits the position to its new range.
        QTimer::singleShot(0, page, [page, scroll, place] {
            page->setMinimumHeight(0);
            scroll->verticalScrollBar()->setValue(place);
        });
    }
    // One snapshot serves all the sections, so the device count on the card, the lists and the
    // empty state agree with each other.
    const QList<DashboardDevice> all = devices();
    const DashboardLists l =
        Dashboard::derive(all, app_.onlineDeviceIDs(), now_(), calendar_, staleMonths(), notScannedDays());
    buildCards(all, l);
    buildUnknown();
    buildOnline(l);
    buildAttention(l);
    buildRisk(all);
    emptyState_->setVisible(all.isEmpty());
}

void DashboardView::changeEvent(QEvent* event)
{
    // Tints are painted into pixmaps and fixed in label palettes when rows are made, so new
    // colours need new rows.
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
    QWidget::changeEvent(event);
}

// Makes four new cards each time. They have no parent until setCards() places them in the grid and
// takes ownership. The fourth card gets both the figure and the loading flag, so its text can tell
// a missing figure from one on its way.
void DashboardView::buildCards(const QList<DashboardDevice>& all, const DashboardLists& l)
{
    const auto& single = loader_->single();
    QList<StatCard*> cards{
        new StatCard(QStringLiteral("Devices"), Dashboard::count(all.size()), QStringLiteral("externaldrive"),
                     QString::number(l.online.size()) + QStringLiteral(" online now")),
        new StatCard(QStringLiteral("Cataloged Items"), Dashboard::count(l.totalItems), QStringLiteral("doc.on.doc"),
                     QStringLiteral("files and folders")),
        new StatCard(QStringLiteral("Total Size"), ByteCountFormat::format(l.totalBytes),
                     QStringLiteral("internaldrive"), QStringLiteral("across all devices")),
        new StatCard(QStringLiteral("Single Copies"), Dashboard::singleCardValue(single, loader_->loadingSingle()),
                     QStringLiteral("exclamationmark.shield"), Dashboard::singleCardDetail(single)),
    };
    static_cast<CardGrid*>(cards_)->setCards(cards);
}

void DashboardView::buildUnknown()
{
    // Cleared even when no volume is left, since hiding the box alone would keep the old rows and
    // their handlers.
    clear(unknownRows_);
    const QList<DetectedVolume>& volumes = app_.unknownVolumes();
    unknownBox_->setVisible(!volumes.isEmpty());
    const QColor orange = ThemeTints::color(Tint::Orange, palette());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    for (const DetectedVolume& v : volumes) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unknownVolumeRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(symbol(DeviceKinds::symbolName(v.kind), palette().color(QPalette::WindowText), 22, 20), 0,
                     Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(label(v.name, scaledFont(font(), 1.0, QFont::Medium)));
        // The second line shows either the volume's details or, in orange with a lock, the reason
        // it can't be read fully; never both.
        if (!v.accessIssue) {
            text->addWidget(label(Dashboard::volumeDetail(v), caption(font()), secondary));
        } else {
            auto* issue = new QHBoxLayout;
            issue->setSpacing(4);
            issue->addWidget(symbol(QStringLiteral("lock.shield"), orange, 16, 14));
            QLabel* line = label(FileAccessLinks::issueText(*v.accessIssue), caption(font()), orange);
            line->setObjectName(QStringLiteral("accessIssue"));
            issue->addWidget(line, 1);
            text->addLayout(issue);
        }
        h->addLayout(text, 1);
        if (v.accessIssue)
            if (QWidget* menu = FileAccessLinks::makeMenu(row))
                h->addWidget(menu);
        auto* add = new QPushButton(QStringLiteral("Add to Catalog..."));
        add->setObjectName(QStringLiteral("addToCatalog"));
        // Compares an optional with a value: no issue at all differs from denied, so the button is
        // enabled. Any other issue leaves it enabled too; denied alone disables it.
        add->setEnabled(v.accessIssue != VolumeAccessIssue::denied);
        // The volume is captured by value, because the button outlives this loop and the app's
        // list may have changed by the time of the click.
        connect(add, &QPushButton::clicked, this, [this, v] { app_.setNewVolumePrompt(v); });
        h->addWidget(add);
        unknownRows_->addWidget(row);
    }
}

void DashboardView::buildOnline(const DashboardLists& l)
{
    clear(onlineRows_);
    onlineBox_->setVisible(!l.online.isEmpty());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    for (const DashboardDevice& d : l.online) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("onlineRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new StatusDot(true));
        QPushButton* name = linkButton(d.label, palette());
        connect(name, &QPushButton::clicked, this, [this, id = d.id] { app_.setSidebarSelection(SidebarItem::device(id)); });
        h->addWidget(name);
        QLabel* when = label(Dashboard::scannedText(d.lastScanned), caption(font()), secondary);
        // label() turns wrapping on; here the text stays on one line beside the name, and the
        // stretch after it takes the spare width.
        when->setWordWrap(false);
        h->addWidget(when);
        h->addStretch(1);
        // While a scan of this device is in the queue a spinner stands in place of the button, so
        // the row offers no second scan. watchScans() brings the rebuild that swaps them back.
        if (Dashboard::isScanning(app_.scans().scans(), d.id)) {
            auto* spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("scanSpinner"));
            // An equal minimum and maximum of 0 make QProgressBar show a busy animation without a
            // percentage.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(48, 10);
            h->addWidget(spinner);
        } else {
            auto* rescan = new QPushButton(QStringLiteral("Rescan"));
            rescan->setObjectName(QStringLiteral("rescan"));
            connect(rescan, &QPushButton::clicked, this, [this, id = d.id] {
                // The device is looked up at the time of the click: it may have left the registry
                // since the row was made, and then nothing happens.
                if (Device* device = app_.device(id))
                    app_.requestScan(*device, nullptr, QString(), false);
            });
            h->addWidget(rescan);
        }
        onlineRows_->addWidget(row);
    }
}

void DashboardView::buildAttention(const DashboardLists& l)
{
    clear(attentionRows_);
    const QColor orange = ThemeTints::color(Tint::Orange, palette());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    // The position in this array is the row number r, which also picks the symbol, the title, the
    // empty text and the object name. Its order must match the one the Dashboard functions use for
    // r, and its length the loop bound.
    const QList<DashboardDevice>* rows[] = {&l.notScanned, &l.unverifiedRisk, &l.stale, &l.seenOnce};
    for (int r = 0; r < 4; ++r) {
        const QList<DashboardDevice>& list = *rows[r];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("attentionRow%1").arg(r));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setAlignment(Qt::AlignTop);
        // A row stays visible with an empty list, but in the secondary colour and with a text in
        // place of the chips; orange marks rows that hold devices.
        h->addWidget(symbol(Dashboard::attentionSymbol(r), list.isEmpty() ? secondary : orange), 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(label(Dashboard::attentionTitle(r, staleMonths(), notScannedDays()),
                                callout(font(), QFont::Medium)));
        if (list.isEmpty()) {
            column->addWidget(label(Dashboard::attentionEmptyText(r), callout(font()), secondary));
        } else {
            auto* chips = new QWidget;
            chips->setObjectName(QStringLiteral("attentionChips"));
            auto* flow = new FlowLayout(6, chips);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const DashboardDevice& d : list) {
                auto* chip = new QToolButton;
                chip->setObjectName(QStringLiteral("attentionChip"));
                chip->setText(d.label);
                // A kind text that fromRaw() does not know falls back to the symbol for other
                // devices. The symbol is requested at 28, twice the icon size of 14 set next.
                chip->setIcon(QIcon(SymbolIcons::tinted(
                    DeviceKinds::symbolName(DeviceKinds::fromRaw(d.kindRaw).value_or(DeviceKind::other)), 28,
                    palette().color(QPalette::ButtonText))));
                chip->setIconSize(QSize(14, 14));
                chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                chip->setFont(callout(font()));
                connect(chip, &QToolButton::clicked, this,
                        [this, id = d.id] { app_.setSidebarSelection(SidebarItem::device(id)); });
                flow->addWidget(chip);
            }
            column->addWidget(chips);
        }
        h->addLayout(column, 1);
        attentionRows_->addWidget(row);
    }

    // The single copies, in the same shape.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("singleCopiesRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(symbol(QStringLiteral("exclamationmark.shield"), orange), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(QStringLiteral("Items with a single copy"), callout(font(), QFont::Medium)));
    // The text is given both the figure and the loading flag, so this row can be drawn before a
    // figure has arrived.
    QLabel* text = label(Dashboard::singleRowText(loader_->single(), loader_->loadingSingle()), callout(font()),
                         secondary);
    text->setObjectName(QStringLiteral("singleCopiesText"));
    column->addWidget(text);
    // The link appears once the loader holds a figure. Until then the text stands alone, and the
    // loader's change signal redraws the row.
    if (loader_->single()) {
        QPushButton* review = linkButton(QStringLiteral("Review in Duplicates"), palette());
        review->setObjectName(QStringLiteral("reviewDuplicates"));
        connect(review, &QPushButton::clicked, this,
                [this] { app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::duplicates)); });
        column->addWidget(review, 0, Qt::AlignLeft);
    }
    h->addLayout(column, 1);
    attentionRows_->addWidget(row);
}

void DashboardView::buildRisk(const QList<DashboardDevice>& all)
{
    clear(riskRows_);
    const QColor orange = ThemeTints::color(Tint::Orange, palette());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    riskRows_->addWidget(label(QStringLiteral("Files with no copy on another device would be lost. Confidence is "
                                              "highest when Standard or Deep scans stored a fingerprint."),
                               caption(font()), secondary));
    const QList<DeviceRisk> entries = Dashboard::riskRows(loader_->risk());
    if (entries.isEmpty()) {
        QLabel* placeholder = label(Dashboard::riskPlaceholder(loader_->loadingSingle()), callout(font()), secondary);
        placeholder->setObjectName(QStringLiteral("riskPlaceholder"));
        riskRows_->addWidget(placeholder);
        // Without entries there is nothing to simulate, so the simulation line at the end is
        // skipped as well.
        return;
    }
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font set in points, and setPixelSize() needs a positive value, so 11
    // is used in that case.
    digits.setPixelSize(caption(font()).pixelSize() > 0 ? caption(font()).pixelSize() : 11);
    for (const DeviceRisk& entry : entries) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("riskRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QPushButton* name = linkButton(entry.label, palette());
        // Risk entries carry the device id as text. The sidebar needs a QUuid made from it, while
        // simulate() below takes the text as it is.
        connect(name, &QPushButton::clicked, this, [this, id = entry.deviceID] {
            app_.setSidebarSelection(SidebarItem::device(QUuid(id)));
        });
        h->addWidget(name);
        h->addStretch(1);
        // One file without another copy is enough for orange; at 0 the figure stays in the
        // secondary colour. The fixed-width digits make figures in different rows easy to compare.
        QLabel* figure = label(Dashboard::riskFigure(entry), digits, entry.uniqueFiles >= 1 ? orange : secondary);
        figure->setObjectName(QStringLiteral("riskFigure"));
        figure->setWordWrap(false);
        h->addWidget(figure);
        auto* simulate = new QPushButton(QStringLiteral("Simulate"));
        simulate->setObjectName(QStringLiteral("simulate"));
        simulate->setFont(caption(font()));
        connect(simulate, &QPushButton::clicked, this, [this, id = entry.deviceID] { loader_->simulate(id); });
        h->addWidget(simulate);
        riskRows_->addWidget(row);
    }
    // The line is drawn from the loader's last pick and its result, so it survives rebuilds that
    // have other causes. An empty optional means there is no line to show.
    if (const auto line = Dashboard::simulationLine(loader_->lossPick(), loader_->loss(), all)) {
        QLabel* text = label(*line, callout(font()), orange);
        text->setObjectName(QStringLiteral("simulationLine"));
        riskRows_->addWidget(text);
    }
}

} // namespace qm
