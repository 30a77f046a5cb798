/*
 * Measures the catalog's footprint on a worker thread and shows it as a row of figures, with a
 * low-space warning beneath. Until the first result arrives a busy bar stands in for the figures
 * and no warning is shown. Each result is stored, written into labels made once in the
 * constructor, and followed by a new warning check. That check also runs from the paint event, so
 * it must leave the widgets alone when nothing changed.
 */
#include "StorageHealthCard.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CatalogStore.h"
#include "DiskSpace.h"
#include "FlowLayout.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"
#include "WhileAlive.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace qm {

namespace StorageFigures {

QList<QPair<QString, QString>> figures(const CatalogFootprint& f)
{
    const auto bytes = [](int64_t n) { return ByteCountFormat::format(n); };
    // "other" is counted under Database, so the last three rows add up to the first: database 100,
    // other 5, thumbnails 30 and vectors 20 show 105, 30 and 20 under a total of 155.
    return {
        {QStringLiteral("Catalog size"), bytes(f.database + f.thumbnails + f.vectors + f.other)},
        {QStringLiteral("Free on this volume"), f.free ? bytes(*f.free) : QStringLiteral("-")},
        {QStringLiteral("Database"), bytes(f.database + f.other)},
        {QStringLiteral("Thumbnails"), bytes(f.thumbnails)},
        {QStringLiteral("Meaning vectors"), bytes(f.vectors)},
    };
}

std::optional<QString> warning(std::optional<int64_t> free, const Defaults& defaults)
{
    const std::optional<DiskSpace::Low> low = DiskSpace::check(free, 0, defaults);
    if (!low)
        return std::nullopt;
    return low->message() + QStringLiteral(" Scans and indexing pause until there is room.");
}

} // namespace StorageFigures

StorageHealthCard::StorageHealthCard(AppState& app, QWidget* parent)
    : StorageHealthCard(app, [](const QString& folder) { return DiskSpace::freeBytes(folder); }, parent)
{
}

// The free-space lookup is passed in, so the warning can be driven without a real volume; the
// other constructor supplies the DiskSpace one.
StorageHealthCard::StorageHealthCard(AppState& app, FreeSpace freeSpace, QWidget* parent)
    : QGroupBox(QStringLiteral("Catalog storage"), parent), app_(app), freeSpace_(std::move(freeSpace))
{
    setObjectName(QStringLiteral("storageHealthCard"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->setContentsMargins(4, 4, 4, 4);

    spinner_ = new QProgressBar;
    spinner_->setObjectName(QStringLiteral("storageSpinner"));
    // An empty range makes the bar run as a busy indicator, since the measurement reports no
    // progress.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(64, 10);
    column->addWidget(spinner_, 0, Qt::AlignLeft);

    figuresRow_ = new QWidget;
    figuresRow_->setObjectName(QStringLiteral("storageFigures"));
    // The figures wrap onto more lines in a narrow column.
    auto* row = new FlowLayout(18, figuresRow_);
    row->setContentsMargins(0, 0, 0, 0);
    const QFont caption = scaledFont(font(), 0.85);
    QFont value = scaledFont(font(), 0.95, QFont::Medium);
    // An empty footprint serves only to get the captions and their order; the zeros stay hidden
    // until display() replaces them.
    for (const auto& [label, text] : StorageFigures::figures(CatalogFootprint{})) {
        auto* stat = new QWidget;
        auto* stack = new QVBoxLayout(stat);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto* title = new QLabel(label);
        title->setObjectName(QStringLiteral("storageLabel"));
        title->setFont(caption);
        auto* figure = new QLabel(text);
        figure->setObjectName(QStringLiteral("storageValue"));
        figure->setFont(value);
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        stack->addWidget(title);
        stack->addWidget(figure);
        row->addWidget(stat);
        // The order of values_ must match that of figures(), because display() fills the labels by
        // position.
        values_ << figure;
    }
    figuresRow_->hide();
    column->addWidget(figuresRow_);

    warningRow_ = new QWidget;
    warningRow_->setObjectName(QStringLiteral("storageWarning"));
    auto* warn = new QHBoxLayout(warningRow_);
    warn->setContentsMargins(0, 0, 0, 0);
    warningIcon_ = new QLabel;
    warningText_ = new QLabel;
    warningText_->setObjectName(QStringLiteral("storageWarningText"));
    warningText_->setWordWrap(true);
    warningText_->setFont(scaledFont(font(), 0.95));
    warn->addWidget(warningIcon_, 0, Qt::AlignTop);
    warn->addWidget(warningText_, 1);
    warningRow_->hide();
    column->addWidget(warningRow_);
    // Needs the warning labels and the captions to exist already, so it comes after all of them
    // are built.
    applyColours();

    connect(&app_, &AppState::catalogRevisionChanged, this, &StorageHealthCard::measure);
    measure();
}

void StorageHealthCard::measure()
{
    CatalogStore* store = &app_.store();
    // The worker is given the store pointer alone and touches no widget; the continuation runs in
    // the thread of the context object, where the labels may be changed.
    QtConcurrent::run([store] {
        return store->footprint();
    }).then(appContext(), whileAlive(this, [this](const CatalogFootprint& f) {
        display(f);
        emit measured();
    }));
}

void StorageHealthCard::display(const CatalogFootprint& f)
{
    // Stored before updateWarning(), which does nothing but hide the row while there is no
    // footprint.
    footprint_ = f;
    const auto figures = StorageFigures::figures(f);
    for (int i = 0; i < values_.size(); ++i)
        values_[i]->setText(figures[i].second);
    spinner_->hide();
    figuresRow_->show();
    updateWarning();
}

void StorageHealthCard::updateWarning()
{
    std::optional<QString> text;
    if (footprint_) {
        // The folder that holds the catalog file decides which volume is asked for its free space.
        const QString folder = QFileInfo(app_.store().url()).path();
        text = StorageFigures::warning(freeSpace_ ? freeSpace_(folder) : std::nullopt, app_.defaults());
    }
    // Only a change touches the widgets, so a check from paintEvent settles.
    if (text.has_value() != warningRow_->isVisibleTo(this))
        warningRow_->setVisible(text.has_value());
    if (text && warningText_->text() != *text)
        warningText_->setText(*text);
}

void StorageHealthCard::paintEvent(QPaintEvent* event)
{
    // Runs before the base paints. Changing the row or its text asks for another paint, whose
    // check finds nothing to change, so the repainting ends.
    updateWarning();
    QGroupBox::paintEvent(event);
}

void StorageHealthCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    QGroupBox::changeEvent(event);
}

// Colours are fixed into the pixmap and the label palettes, so they are taken afresh at each
// palette change. The palettes are set on child labels, which does not send the card another
// palette change.
void StorageHealthCard::applyColours()
{
    const QColor orange = ThemeTints::color(Tint::Orange, palette());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    warningIcon_->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle.fill"), 16, orange));
    QPalette p = warningText_->palette();
    p.setColor(QPalette::WindowText, orange);
    warningText_->setPalette(p);
    // Finds the captions by the object name the constructor gave them; renaming it there would
    // leave them uncoloured.
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("storageLabel"))) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, secondary);
        label->setPalette(lp);
    }
}

} // namespace qm
