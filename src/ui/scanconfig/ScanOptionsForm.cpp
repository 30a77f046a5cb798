/*
 * Builds the controls that edit one set of scan options, and the dialog that shows them before a
 * scan starts. Controls write through a shared ScanOptionsBinding, whose `changed` signal brings
 * the check boxes back in line; the pattern editor is filled only on show and on restore, so text
 * being typed is not rewritten. The sheet makes the binding from the device's effective options,
 * hands it to the form, then checks free space and asks for an item count that arrives later. The
 * flag `ended_` makes startScan and reject exclusive: whichever runs first decides, and a count
 * arriving afterwards is dropped.
 */
#include "ScanOptionsForm.h"

#include "AppState.h"
#include "CaptureViews.h"
#include "CatalogStore.h"
#include "ContentIndexSection.h"
#include "Device.h"
#include "ScaledFont.h"
#include "ScanOptionsBinding.h"
#include "ScreenFit.h"
#include "ThemeTints.h"
#include "TintedCaption.h"
#include "WhileAlive.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

// ---- form ----

ScanOptionsForm::ScanOptionsForm(ScanOptionsBinding& options, bool showMetadata, bool showTraversal,
                                 std::optional<ScanCostModel::Mix> mix, QWidget* parent)
    : QWidget(parent), options_(options)
{
    setObjectName(QStringLiteral("scanOptionsForm"));
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    // The editor and its button exist only in this branch, and the picker only in the next. With a
    // section left out its pointer stays null, which setMix, patternText and showEvent test for.
    if (showTraversal) {
        auto* section = new QGroupBox(QStringLiteral("Traversal"));
        section->setObjectName(QStringLiteral("traversalSection"));
        auto* rows = new QVBoxLayout(section);
        rows->setSpacing(6);
        // The slot outlives this helper call, so `field` is captured by value. The pair kept in
        // toggles_ lets refresh read the same member back; a box missing from that list would
        // write its option but not follow a change made elsewhere.
        auto toggle = [&](const QString& text, const char* name, bool ScanOptions::*field) {
            auto* box = new QCheckBox(text);
            box->setObjectName(QLatin1String(name));
            connect(box, &QCheckBox::toggled, this,
                    [this, field](bool on) { options_.edit([field, on](ScanOptions& o) { o.*field = on; }); });
            toggles_.append({box, field});
            rows->addWidget(box);
        };
        toggle(QStringLiteral("Include hidden files"), "includeHidden", &ScanOptions::includeHidden);
        toggle(QStringLiteral("Treat packages (.app, .photoslibrary ...) as single items"), "skipPackageInternals",
               &ScanOptions::skipPackageInternals);
        toggle(QStringLiteral("Skip node_modules folders"), "excludeNodeModules", &ScanOptions::excludeNodeModules);
        toggle(QStringLiteral("List contents of archives (zip, tar; 7z and rar need 7-Zip)"), "listArchives",
               &ScanOptions::listArchives);

        rows->addWidget(new TintedCaption(QStringLiteral("Exclude patterns (one per line, wildcards allowed)"),
                                          Tint::Secondary, 0.92));
        patterns_ = new QPlainTextEdit;
        patterns_->setObjectName(QStringLiteral("excludePatterns"));
        patterns_->setAccessibleName(QStringLiteral("Exclude patterns"));
        patterns_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        patterns_->setFixedHeight(90);
        // Tab moves to the next control; a tab typed at either end of a line would be trimmed
        // anyway.
        patterns_->setTabChangesFocus(true);
        // Parses at every edit. Adding a space after "*.tmp" or opening an empty line gives the
        // same list, so the binding sees no change and raises nothing.
        connect(patterns_, &QPlainTextEdit::textChanged, this, [this] {
            const QStringList list = readPatterns(patterns_->toPlainText());
            options_.edit([&list](ScanOptions& o) { o.excludePatterns = list; });
        });
        rows->addWidget(patterns_);
        auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
        restore->setObjectName(QStringLiteral("patternsRestoreDefaults"));
        // Inside a dialog a push button is auto-default unless told otherwise, and with the focus
        // it would take Return away from the dialog's default button.
        restore->setAutoDefault(false);
        restore->setFont(scaledFont(font(), 0.92));
        connect(restore, &QPushButton::clicked, this, &ScanOptionsForm::restoreDefaultPatterns);
        rows->addWidget(restore, 0, Qt::AlignLeft);
        form->addWidget(section);
    }

    if (showMetadata) {
        auto* capture = new QGroupBox(QStringLiteral("Capture"));
        capture->setObjectName(QStringLiteral("captureSection"));
        auto* rows = new QVBoxLayout(capture);
        // The picker and the two sections below edit the same binding, so a choice in one reaches
        // the others through it. Only the picker is kept, because setMix has to reach it later.
        picker_ = new CaptureProfilePicker(options_, mix, true);
        rows->addWidget(picker_);
        form->addWidget(capture);
        form->addWidget(new CaptureCustomSections(options_));
        form->addWidget(new ContentIndexSection(options_));
    }
    form->addStretch(1);

    // The signal reports later writes only, so the first state of the boxes needs the direct call.
    connect(&options_, &ScanOptionsBinding::changed, this, &ScanOptionsForm::refresh);
    refresh();
}

QStringList ScanOptionsForm::readPatterns(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Spaces and tabs only: anything else at either end is part of the pattern.
        qsizetype start = 0, end = line.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(line.at(start)))
            ++start;
        while (end > start && blank(line.at(end - 1)))
            --end;
        if (end > start)
            out << line.mid(start, end - start);
    }
    return out;
}

void ScanOptionsForm::setMix(const std::optional<ScanCostModel::Mix>& mix)
{
    if (picker_)
        picker_->setMix(mix);
}

QString ScanOptionsForm::patternText() const
{
    return patterns_ ? patterns_->toPlainText() : QString();
}

// Loads the stored patterns each time the form is shown by the program; until then the editor is
// empty. Spontaneous events come from the window system, such as restoring a minimised window, and
// are passed over so that half-typed text survives. Filling the editor also runs its textChanged
// slot, which writes only if parsing alters the stored list.
void ScanOptionsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!patterns_ || event->spontaneous())
        return;
    patterns_->setPlainText(options_.value().excludePatterns.join(QLatin1Char('\n')));
}

// The binding is written first because the editor text is then taken from it. The editor needs its
// own fill, since refresh leaves it alone.
void ScanOptionsForm::restoreDefaultPatterns()
{
    options_.edit([](ScanOptions& o) { o.excludePatterns = ScanOptions::defaultExcludePatterns(); });
    patterns_->setPlainText(options_.value().excludePatterns.join(QLatin1Char('\n')));
}

// Runs on every change, including those caused by typing patterns, so it must not touch the
// editor: joining the parsed list back would remove a space or a new line just typed.
void ScanOptionsForm::refresh()
{
    const ScanOptions& o = options_.value();
    for (const auto& [box, field] : toggles_) {
        // The box is being set to the stored value, so letting `toggled` through would only copy
        // and compare the options once more.
        const QSignalBlocker block(box);
        box->setChecked(o.*field);
    }
}

// ---- sheet ----

ScanOptionsSheet::ScanOptionsSheet(AppState& app, const ScanRequest& request, FreeSpace freeSpace, QWidget* parent)
    : QDialog(parent), app_(app), request_(request), freeSpace_(std::move(freeSpace))
{
    setObjectName(QStringLiteral("scanOptionsSheet"));
    setWindowTitle(QStringLiteral("Scan Options"));
    setFixedSize(ScreenFit::within(this, {sheetWidth, sheetHeight}));
    // Calling an empty std::function throws, so the default must be in place before checkSpace
    // runs at the end of the constructor.
    if (!freeSpace_)
        freeSpace_ = [](const QString& path) { return DiskSpace::freeBytes(path); };

    // The device's own rules (and the schedule's low priority) on top of the
    // global defaults; a device that is gone leaves the defaults.
    const Device* device = app_.device(request_.deviceID);
    // Made before the form, which keeps a reference to it, and owned by the sheet. Edits stay in
    // this copy until startScan or saveAsDefault passes it on.
    options_ = new ScanOptionsBinding(device ? app_.effectiveOptions(*device) : ScanOptions::loadDefaults(app_.defaults()),
                                      this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget;
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(20, 20, 20, 0);
    lines->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Scan \"") + (device ? device->label() : QStringLiteral("device")) +
                             QStringLiteral("\""));
    title->setObjectName(QStringLiteral("scanSheetTitle"));
    title->setFont(scaledFont(font(), 1.3, QFont::DemiBold));
    title->setWordWrap(true);
    lines->addWidget(title);
    auto* subtitle = new TintedCaption(
        request_.subpath.isEmpty()
            ? QStringLiteral("Whole volume - incremental: unchanged files are skipped, removed files are kept as history.")
            : QStringLiteral("Folder: /") + request_.subpath,
        Tint::Secondary, 0.92);
    subtitle->setObjectName(QStringLiteral("scanSheetSubtitle"));
    lines->addWidget(subtitle);
    stack->addWidget(header);

    warning_ = new QWidget;
    warning_->setObjectName(QStringLiteral("scanSheetWarning"));
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(20, 8, 20, 0);
    warningRow->setSpacing(6);
    auto* triangle = new TintedSymbol(QStringLiteral("exclamationmark.triangle.fill"), 14, Tint::Orange);
    warningRow->addWidget(triangle, 0, Qt::AlignTop);
    warningText_ = new TintedCaption(QString(), Tint::Orange, 0.92);
    warningText_->setObjectName(QStringLiteral("scanSheetWarningText"));
    warningRow->addWidget(warningText_, 1);
    stack->addWidget(warning_);

    // `mix_` is still empty here; loadMix hands the counts over when they arrive.
    form_ = new ScanOptionsForm(*options_, true, true, mix_);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scanSheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(20, 12, 20, 0);
    innerLayout->addWidget(form_);
    scroll->setWidget(inner);
    stack->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    auto* save = new QPushButton(QStringLiteral("Save as Default"));
    save->setObjectName(QStringLiteral("saveAsDefault"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &ScanOptionsSheet::saveAsDefault);
    buttons->addWidget(save);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ScanOptionsSheet::reject);
    buttons->addWidget(cancel);
    auto* start = new QPushButton(QStringLiteral("Start Scan"));
    start->setObjectName(QStringLiteral("startScan"));
    // Return starts the scan; the other two buttons give up auto-default so that focus on them
    // does not change this.
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, &ScanOptionsSheet::startScan);
    buttons->addWidget(start);
    stack->addLayout(buttons);

    checkSpace();
    loadMix();
}

const ScanOptions& ScanOptionsSheet::options() const
{
    return options_->value();
}

// Measures the volume of the folder that holds the catalog, not the device to be scanned. It runs
// once, from the constructor, so the warning does not follow later changes in free space.
void ScanOptionsSheet::checkSpace()
{
    // A warning only: the scan itself waits for room.
    const QString folder = QFileInfo(app_.store().url()).absolutePath();
    low_ = DiskSpace::check(freeSpace_(folder), 0, app_.defaults());
    warning_->setVisible(low_.has_value());
    if (low_)
        warningText_->setText(low_->message() + QStringLiteral(" The scan will pause until there is room."));
}

// Looks the device up again by its ID and leaves quietly if it is gone. The count finishes later,
// when the sheet may already be closed or destroyed, hence the whileAlive wrapper around a
// callback that uses `this`.
void ScanOptionsSheet::loadMix()
{
    const Device* device = app_.device(request_.deviceID);
    if (!device)
        return;
    // A device never scanned counts nothing, and the line then speaks of a
    // typical drive; a failed count is not worth a message either.
    app_.store()
        .scanMix(device->idText())
        .then(appContext(),
            whileAlive(this,
                [this](const ScanCostModel::Mix& mix) {
                    // An ended sheet can still exist, so being alive is not enough.
                    if (ended_ || mix.files + mix.folders <= 0)
                        return;
                    // Stored before the signal, so a slot on mixLoaded that calls mix() gets the
                    // new counts.
                    mix_ = mix;
                    form_->setMix(mix);
                    emit mixLoaded();
                }))
        .onFailed([] {});
}

// Leaves the sheet open and `ended_` untouched: Start Scan or Cancel still has to follow.
void ScanOptionsSheet::saveAsDefault()
{
    // Exactly as shown, the device's rules and the forced low priority included.
    ScanOptions::saveDefaults(options_->value(), app_.defaults());
}

void ScanOptionsSheet::startScan()
{
    if (ended_)
        return;
    // Set before the scan is requested, so a second click or a reject arriving during that call
    // finds the sheet ended and cannot start twice or run the clean-up of a scan under way.
    ended_ = true;
    // The clean-up goes with the scan; a device gone meanwhile starts nothing.
    app_.startRequestedScan(request_, options_->value());
    QDialog::accept();
}

void ScanOptionsSheet::reject()
{
    // Once ended, a second way out (Escape after Cancel, the frame of the
    // window that hosts the sheet) does nothing more.
    if (ended_)
        return;
    ended_ = true;
    // Tests both the holder and the function in it, as either may be empty. The clean-up runs
    // before QDialog::reject, so it is done by the time `rejected` is emitted.
    if (request_.cleanup && *request_.cleanup)
        (*request_.cleanup)();
    QDialog::reject();
}

} // namespace qm
