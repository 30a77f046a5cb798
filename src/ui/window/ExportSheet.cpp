/*
 * Lets the user tick devices and choose a format, then writes the export on a worker thread. The
 * set selected_ holds the ticked device IDs: rebuildRows() draws the list from it, and the list's
 * itemChanged handler writes the user's ticks back. startExport() asks for a path, copies the
 * chosen devices into plain values and passes them to an ExportSheetRun, which sends counts to the
 * sheet while that exists and handles the outcome itself.
 */
#include "ExportSheet.h"

#include "AppState.h"
#include "Desktop.h"
#include "Device.h"
#include "DeviceExportInfo.h"
#include "DeviceKind.h"
#include "ExportService.h"
#include "RegistryStore.h"
#include "SQLiteError.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace qm {

namespace {

constexpr int sheetWidth = 440;
constexpr int listHeight = 200;

QString grouped(int64_t n)
{
    // The default locale sets the separators: in US English 1234567 reads "1,234,567", so a row
    // may read "Backup (1,234,567 items)".
    return QLocale().toString(qlonglong(n));
}

} // namespace

namespace ExportSheetTexts {

QString rowLabel(const QString& label, int64_t itemCount)
{
    return label + QStringLiteral(" (") + grouped(itemCount) + QStringLiteral(" items)");
}

QString progressText(int64_t count)
{
    return QStringLiteral("Exported ") + grouped(count) + QStringLiteral(" items...");
}

QString suggestedName(ExportFormat format)
{
    return QStringLiteral("Quillmarsh Export.") + (format == ExportFormat::json ? QStringLiteral("json") : QStringLiteral("csv"));
}

QString nameFilter(ExportFormat format)
{
    return format == ExportFormat::json ? QStringLiteral("JSON (*.json)") : QStringLiteral("CSV (*.csv)");
}

QString rowSymbol(const QString& kindRaw)
{
    // A kind that fromRaw() does not recognise gets the symbol of "other".
    return DeviceKinds::symbolName(DeviceKinds::fromRaw(kindRaw).value_or(DeviceKind::other));
}

} // namespace ExportSheetTexts

// One export from start to end. It belongs to the application state, not to
// the sheet, so that closing the sheet neither stops the export nor loses
// its outcome: the file is revealed, or the alert raised, all the same.
struct ExportSheetRun : QObject {
    ExportSheetRun(AppState& app, ExportSheet* sheet, QString path) : QObject(&app), app(app), sheet(sheet), path(std::move(path))
    {
    }

    void start(const QList<DeviceExportInfo>& devices, ExportFormat format)
    {
        const CatalogStore& store = app.store();
        // Only this object is named from the worker; it lives until the
        // export's end has been handled, after every report it was sent.
        ExportSheetRun* self = this;
        const QString destination = path;
        // Connected before setFuture(), so that even an export that ends at once is noticed.
        QObject::connect(&watcher, &QFutureWatcher<int64_t>::finished, this, [this] { finished(); });
        // The devices, format and path are copied into the task, but the store is captured by
        // reference and must outlive the export.
        watcher.setFuture(QtConcurrent::run([devices, &store, format, destination, self] {
            return ExportService::exportCatalog(devices, store, format, destination, [self](int64_t n) {
                // The progress callback runs on the worker. The queued call carries the count over
                // to this object's thread, where widgets may be touched.
                QMetaObject::invokeMethod(self, [self, n] { self->reported(n); }, Qt::QueuedConnection);
            });
        }));
    }

    void reported(int64_t n)
    {
        // The QPointer turns null when the sheet is destroyed, and later counts are then dropped.
        if (sheet)
            sheet->setCount(n);
    }

    void finished()
    {
        std::optional<QString> failure;
        try {
            // result() rethrows on this thread whatever the worker threw, which is how a failure
            // gets here. The returned count is not used.
            watcher.future().result();
        } catch (const SQLiteError& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (failure) {
            // After a failure the sheet stays open with Export enabled again, so the user can
            // retry; only success closes it.
            if (sheet)
                sheet->setWorking(false);
            app.setAlert(AlertInfo(QStringLiteral("Export failed"), *failure));
        } else {
            if (sheet)
                sheet->dialog_.accept();
            app.desktop().reveal({path});
        }
        // This runs inside a signal of the watcher, which is a member, so deleting the run at once
        // would destroy the watcher while it is still emitting.
        deleteLater();
    }

    AppState& app;
    QPointer<ExportSheet> sheet;
    QString path;
    QFutureWatcher<int64_t> watcher;
};

// The sheet installs itself in a new layout on the dialog, so the dialog must come without one.
ExportSheet::ExportSheet(AppState& app, QDialog& dialog) : QWidget(&dialog), app_(app), dialog_(dialog)
{
    setObjectName(QStringLiteral("exportSheet"));
    dialog.setWindowTitle(QStringLiteral("Export Catalog"));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Export Catalog"));
    title->setObjectName(QStringLiteral("exportTitle"));
    title->setFont(scaledFont(font(), 1.3, QFont::DemiBold));
    layout->addWidget(title);

    callout_ = new QLabel(QStringLiteral("Choose the devices to export. Import accepts JSON exports."));
    callout_->setObjectName(QStringLiteral("exportCallout"));
    callout_->setWordWrap(true);
    callout_->setFont(scaledFont(font(), 0.92));
    layout->addWidget(callout_);

    auto* choice = new QHBoxLayout;
    choice->setSpacing(8);
    auto* all = new QPushButton(QStringLiteral("Select All"));
    all->setObjectName(QStringLiteral("selectAll"));
    auto* none = new QPushButton(QStringLiteral("Select None"));
    none->setObjectName(QStringLiteral("selectNone"));
    for (QPushButton* b : {all, none}) {
        // Push buttons in a dialog are auto-default by default and would take over Enter when
        // focused. Turning that off leaves Enter to Export.
        b->setAutoDefault(false);
        b->setFont(scaledFont(font(), 0.92));
        choice->addWidget(b);
    }
    choice->addStretch();
    layout->addLayout(choice);
    connect(all, &QPushButton::clicked, this, &ExportSheet::selectAll);
    connect(none, &QPushButton::clicked, this, &ExportSheet::selectNone);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("exportDevices"));
    list_->setFixedHeight(listHeight);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setIconSize(QSize(16, 16));
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // rebuildRows() fills items that are already in the list, so storing a device ID fires
        // this signal while the box is still unticked. Without the guard the ID would be removed
        // from selected_, and the row would then come out unticked.
        if (rebuilding_)
            return;
        const QUuid id = item->data(deviceIDRole).toUuid();
        if (item->checkState() == Qt::Checked)
            selected_.insert(id);
        else
            selected_.remove(id);
        refreshState();
    });

    auto* formatRow = new QHBoxLayout;
    formatRow->setSpacing(8);
    formatRow->addWidget(new QLabel(QStringLiteral("Format")));
    auto* segments = new QButtonGroup(this);
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    for (ExportFormat f : ExportFormats::all()) {
        auto* b = new QToolButton;
        b->setText(f == ExportFormat::json ? QStringLiteral("JSON") : QStringLiteral("CSV"));
        b->setObjectName(f == ExportFormat::json ? QStringLiteral("formatJSON") : QStringLiteral("formatCSV"));
        b->setCheckable(true);
        b->setMinimumWidth(64);
        segments->addButton(b);
        segmentRow->addWidget(b);
        (f == ExportFormat::json ? json_ : csv_) = b;
        // In the exclusive group one click toggles two buttons: the one losing the check only
        // drops its bold font, and the one gaining it sets format_.
        connect(b, &QToolButton::toggled, this, [this, f, b](bool on) {
            QFont bold = b->font();
            bold.setBold(on); // the chosen segment reads in a dark palette too
            b->setFont(bold);
            if (on)
                format_ = f;
        });
    }
    segments->setExclusive(true);
    // Checked only after the handlers are connected, so that the toggled handler sets format_ and
    // the bold font for the initial choice too.
    csv_->setChecked(true);
    formatRow->addLayout(segmentRow);
    formatRow->addStretch();
    layout->addLayout(formatRow);

    progressRow_ = new QWidget;
    progressRow_->setObjectName(QStringLiteral("exportProgress"));
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 12);
    progress->addWidget(spinner, 0, Qt::AlignVCenter);
    progressText_ = new QLabel(ExportSheetTexts::progressText(0));
    progressText_->setObjectName(QStringLiteral("exportProgressText"));
    progress->addWidget(progressText_, 1, Qt::AlignVCenter);
    progressRow_->hide();
    layout->addWidget(progressRow_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("exportCancel"));
    cancel->setAutoDefault(false);
    export_ = new QPushButton(QStringLiteral("Export..."));
    export_->setObjectName(QStringLiteral("exportStart"));
    export_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(export_);
    layout->addLayout(buttons);
    // Escape rejects the dialog as every dialog does.
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, &ExportSheet::startExport);

    // Ticks survive the rebuild because they live in selected_. A device added while the sheet is
    // open appears unticked, as its ID is not in the set.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::device)
            rebuildRows();
    });
    rebuildRows();
    // A fresh sheet exports every device unless narrowed.
    selectAll();
    retint();
    dialog.adjustSize();
}

void ExportSheet::rebuildRows()
{
    rebuilding_ = true;
    list_->clear();
    for (const Device* d : app_.devices()) {
        auto* item = new QListWidgetItem(ExportSheetTexts::rowLabel(d->label(), d->itemCount()), list_);
        const QString symbol = ExportSheetTexts::rowSymbol(d->kindRaw());
        item->setIcon(SymbolIcons::icon(symbol));
        item->setData(symbolRole, symbol);
        item->setData(deviceIDRole, d->id());
        // Leaving out the selectable flag makes the check box the row's only state.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(selected_.contains(d->id()) ? Qt::Checked : Qt::Unchecked);
    }
    rebuilding_ = false;
    refreshState();
}

// Changes the set and lets rebuildRows() derive the ticks from it, so the button state is
// refreshed once and not per row.
void ExportSheet::selectAll()
{
    selected_.clear();
    for (const Device* d : app_.devices())
        selected_.insert(d->id());
    rebuildRows();
}

void ExportSheet::selectNone()
{
    selected_.clear();
    rebuildRows();
}

// Goes through the button so that its toggled handler updates format_ and the font. If that format
// is already checked, nothing is emitted and nothing changes.
void ExportSheet::setFormat(ExportFormat format)
{
    (format == ExportFormat::json ? json_ : csv_)->setChecked(true);
}

void ExportSheet::refreshState()
{
    // Export needs at least one ticked device and no export under way, so this has to run after
    // either of the two changes.
    export_->setEnabled(!selected_.isEmpty() && !working_);
}

// The list and the format buttons stay usable meanwhile. Changing them does not affect the running
// export, which has its own copies.
void ExportSheet::setWorking(bool working)
{
    working_ = working;
    progressRow_->setVisible(working);
    refreshState();
}

void ExportSheet::setCount(int64_t count)
{
    count_ = count;
    progressText_->setText(ExportSheetTexts::progressText(count));
    emit countChanged(count);
}

void ExportSheet::startExport()
{
    if (selected_.isEmpty() || working_)
        return;
    // Read once before the chooser opens, so that the suggested name, the filter and the written
    // format agree.
    const ExportFormat format = format_;
    FileChooser chooser;
    chooser.save = true;
    chooser.suggestedName = ExportSheetTexts::suggestedName(format);
    chooser.nameFilters = {ExportSheetTexts::nameFilter(format)};
    const std::optional<QStringList> chosen = app_.desktop().choose(chooser);
    // Backing out of the chooser leaves the sheet as it was, since the working state has not been
    // set yet.
    if (!chosen || chosen->isEmpty() || chosen->front().isEmpty())
        return;
    // Snapshots in the list's order, taken here: only plain values and the
    // catalog cross to the worker.
    QList<DeviceExportInfo> devices;
    // Filtering the current devices through selected_ also passes over an ID whose device has
    // since gone.
    for (const Device* d : app_.devices())
        if (selected_.contains(d->id()))
            devices.append(DeviceExportInfo::from(*d));
    // Clears the count a failed earlier attempt may have left, before the progress row becomes
    // visible.
    setCount(0);
    setWorking(true);
    // No pointer is kept, because the run is owned by the application state and deletes itself
    // when finished.
    auto* run = new ExportSheetRun(app_, this, chosen->front());
    run->start(devices, format);
}

// A colour set explicitly on the label no longer follows the theme, so it is derived anew from the
// sheet's palette at each palette change.
void ExportSheet::retint()
{
    QPalette p = callout_->palette();
    p.setColor(QPalette::WindowText, ThemeTints::caption(palette()));
    callout_->setPalette(p);
}

void ExportSheet::changeEvent(QEvent* event)
{
    // Setting the label's palette notifies the label and not this sheet, so retint() does not
    // trigger itself.
    if (event->type() == QEvent::PaletteChange)
        retint();
    QWidget::changeEvent(event);
}

} // namespace qm
