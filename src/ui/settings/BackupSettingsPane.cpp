/*
 * Builds the backup tab as one scrolled column of three groups and keeps its controls in step with
 * the backup manager. Data runs in a circle: a control's handler copies the manager's settings,
 * changes one field and passes the record to write(), and the manager's change signals call the
 * show...() methods, which read everything back from the manager. Those methods block the check
 * boxes' signals while filling them, so a redraw never counts as a user's change. Without a real
 * manager the pane shows default values, is disabled, and has none of its connections made.
 */
#include "BackupSettingsPane.h"

#include "AppState.h"
#include "BackupManager.h"
#include "Desktop.h"
#include "DisplayPrefs.h"
#include "SymbolIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace BackupPaneText {

// Only the exact count 1 drops the plural "s"; 0 would read "backups" like 2 or 5.
QString keepText(int64_t count)
{
    return QStringLiteral("Keep the newest %1 backup").arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}

// The switch has no default branch, so a value outside the three cases falls through to the empty
// string. A new frequency needs its title here, or its entry in the combo box is blank.
QString frequencyTitle(BackupSettings::Frequency frequency)
{
    switch (frequency) {
    case BackupSettings::Frequency::daily:
        return QStringLiteral("Daily");
    case BackupSettings::Frequency::weekly:
        return QStringLiteral("Weekly");
    case BackupSettings::Frequency::afterEachScan:
        return QStringLiteral("After each scan");
    }
    return {};
}

// The date is optional: an empty one means that no backup is on record, and it is tested before it
// is dereferenced.
QString lastBackupText(const BackupStatus& status)
{
    return status.lastDate ? DisplayPrefs::absoluteText(*status.lastDate) : QStringLiteral("Never");
}

} // namespace BackupPaneText

namespace {

// Plain text is forced because QLabel otherwise guesses the format and could render a value as
// markup. The label has no parent yet; the layout it is put into takes it over.
QLabel* valueLabel(const QString& objectName)
{
    auto* l = new QLabel;
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// The cast yields null when the application's backup service is another class than BackupManager.
// Each show...() method therefore tests manager_, while write() and showInFileManager() do not:
// they are reached only through connections made after the null check further down.
BackupSettingsPane::BackupSettingsPane(AppState& app, QWidget* parent)
    : QScrollArea(parent), app_(app), manager_(dynamic_cast<BackupManager*>(&app.backups()))
{
    setObjectName(QStringLiteral("backupSettingsPane"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    // Automatic backup.
    QGroupBox* automatic = PaneFormKit::section(QStringLiteral("Automatic backup"), QStringLiteral("automaticSection"));
    QBoxLayout* rows = PaneFormKit::rows(automatic);
    enabled_ = new QCheckBox(QStringLiteral("Back up the catalog automatically"));
    enabled_->setObjectName(QStringLiteral("enabled"));
    rows->addWidget(enabled_);
    frequency_ = new QComboBox;
    frequency_->setObjectName(QStringLiteral("frequency"));
    frequency_->setAccessibleName(QStringLiteral("Backup frequency"));
    // Each entry carries the raw value as its item data. showSettings() finds the entry by that
    // value and the activated handler turns it back into a frequency, so neither depends on the
    // order or the wording of the entries.
    for (BackupSettings::Frequency f : BackupSettings::allFrequencies())
        frequency_->addItem(BackupPaneText::frequencyTitle(f), BackupSettings::toRaw(f));
    frequency_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* frequencyLine = new QWidget;
    auto* fl = new QHBoxLayout(frequencyLine);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(frequency_);
    fl->addStretch(1);
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Frequency"), frequencyLine));
    // The stepper goes from 1 to 100 in steps of 1 and gets its wording from keepText(), so the
    // sentence itself shows the number.
    keep_ = new PaneStepper(keepMinimum, keepMaximum, 1, [](int n) { return BackupPaneText::keepText(n); });
    keep_->setObjectName(QStringLiteral("keep"));
    rows->addWidget(keep_);
    compress_ = new QCheckBox(QStringLiteral("Compress backups (LZFSE, smaller, slower to restore)"));
    compress_->setObjectName(QStringLiteral("compress"));
    rows->addWidget(compress_);
    thumbnails_ = new QCheckBox(QStringLiteral("Include thumbnails (larger)"));
    thumbnails_->setObjectName(QStringLiteral("includeThumbnails"));
    rows->addWidget(thumbnails_);
    column->addWidget(automatic);

    // Destination.
    QGroupBox* destination = PaneFormKit::section(QStringLiteral("Destination"), QStringLiteral("destinationSection"));
    rows = PaneFormKit::rows(destination);
    folder_ = new PaneElidedLabel(2);
    folder_->setObjectName(QStringLiteral("folder"));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Folder"), folder_, Qt::AlignTop));
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Choose Folder..."));
    choose->setObjectName(QStringLiteral("chooseFolder"));
    useDefault_ = new QPushButton(QStringLiteral("Use Default"));
    useDefault_->setObjectName(QStringLiteral("useDefault"));
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"));
    show->setObjectName(QStringLiteral("showDestination"));
    buttons->addWidget(choose);
    buttons->addWidget(useDefault_);
    buttons->addWidget(show);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    QLabel* note = PaneFormKit::caption(
        QStringLiteral("Backups are consistent snapshots (SQLite VACUUM INTO), so they are safe to take while a scan is "
                       "running. Choose a different drive for real protection."),
        font());
    tints_.add(note, Tint::Secondary);
    rows->addWidget(note);
    column->addWidget(destination);

    // Status.
    QGroupBox* status = PaneFormKit::section(QStringLiteral("Status"), QStringLiteral("statusSection"));
    rows = PaneFormKit::rows(status);
    lastBackup_ = valueLabel(QStringLiteral("lastBackup"));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Last backup"), lastBackup_));
    location_ = new PaneElidedLabel(1);
    location_->setObjectName(QStringLiteral("location"));
    locationRow_ = PaneFormKit::labelledRow(QStringLiteral("Location"), location_);
    rows->addWidget(locationRow_);
    // Icon and message share one container widget, so showStatus() can hide the whole failure line
    // with a single call.
    failureRow_ = new QWidget;
    failureRow_->setObjectName(QStringLiteral("failureRow"));
    auto* failureLine = new QHBoxLayout(failureRow_);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureIcon_ = new QLabel;
    failure_ = new QLabel;
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLine->addWidget(failureIcon_, 0, Qt::AlignTop);
    failureLine->addWidget(failure_, 1);
    tints_.add(failure_, Tint::Orange);
    rows->addWidget(failureRow_);
    count_ = valueLabel(QStringLiteral("backupCount"));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Backups in folder"), count_));
    auto* actions = new QHBoxLayout;
    backUp_ = new QPushButton;
    backUp_->setObjectName(QStringLiteral("backUpNow"));
    auto* restore = new QPushButton(QStringLiteral("Restore from Backup..."));
    restore->setObjectName(QStringLiteral("restore"));
    spinner_ = new QProgressBar;
    spinner_->setObjectName(QStringLiteral("backupSpinner"));
    // An equal minimum and maximum of 0 turns a QProgressBar into a busy indicator without a
    // percentage. It is shown only while a backup runs.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(60, 10);
    actions->addWidget(backUp_);
    actions->addWidget(restore);
    actions->addWidget(spinner_);
    actions->addStretch(1);
    rows->addLayout(actions);
    QLabel* restoreNote = PaneFormKit::caption(
        QStringLiteral("Restoring quits and relaunches Quillmarsh. Your current catalog is kept as "
                       "\"Quillmarsh-PreRestore-...\" in the Backups folder."),
        font());
    tints_.add(restoreNote, Tint::Secondary);
    rows->addWidget(restoreNote);
    column->addWidget(status);
    column->addStretch(1);
    setWidget(content);
    // Applied once all labels are registered with their tints; changeEvent() repeats it when the
    // palette changes.
    tints_.apply(palette());

    if (!manager_) {
        // Only a stand-in for the backup service runs (in some tests): there
        // is nothing to show or change.
        content->setEnabled(false);
        // With no manager this fills the controls from a default-constructed BackupSettings. The
        // early return comes before the connections, so no handler can reach the null pointer.
        showSettings();
        return;
    }

    // Like the handlers below, this starts from the manager's current record and not from the
    // other controls. Only the one field changes, and whatever else was set in the meantime is
    // kept.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        BackupSettings s = manager_->settings();
        s.enabled = on;
        write(s);
    });
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex(), so
    // filling the box never lands here.
    connect(frequency_, &QComboBox::activated, this, [this](int index) {
        BackupSettings s = manager_->settings();
        // A raw value that matches no frequency leaves the stored one as it was; the record is
        // still written.
        if (const auto f = BackupSettings::frequencyFromRaw(frequency_->itemData(index).toString()))
            s.frequency = *f;
        write(s);
    });
    connect(keep_, &PaneStepper::valueChanged, this, [this](int n) {
        BackupSettings s = manager_->settings();
        s.keep = n;
        write(s);
    });
    connect(compress_, &QCheckBox::toggled, this, [this](bool on) {
        BackupSettings s = manager_->settings();
        s.compress = on;
        write(s);
    });
    connect(thumbnails_, &QCheckBox::toggled, this, [this](bool on) {
        BackupSettings s = manager_->settings();
        s.includeThumbnails = on;
        write(s);
    });
    connect(choose, &QPushButton::clicked, manager_, &BackupManager::chooseDestination);
    connect(useDefault_, &QPushButton::clicked, manager_, &BackupManager::useDefaultDestination);
    connect(show, &QPushButton::clicked, this, &BackupSettingsPane::showInFileManager);
    // The pane returns at once; the manager records the outcome.
    connect(backUp_, &QPushButton::clicked, this, [this] { manager_->backUpNow(true); });
    connect(restore, &QPushButton::clicked, manager_, &BackupManager::chooseAndRestore);

    // The destination is part of the settings record, so a settings change redraws the folder text
    // as well as the controls.
    connect(manager_, &BackupManager::settingsChanged, this, [this] {
        showSettings();
        showDestination();
    });
    // The status and the list of existing backups share one redraw, because showStatus() fills
    // both the last result and the count.
    connect(manager_, &BackupManager::statusChanged, this, &BackupSettingsPane::showStatus);
    connect(manager_, &BackupManager::existingChanged, this, &BackupSettingsPane::showStatus);
    connect(manager_, &BackupManager::isRunningChanged, this, &BackupSettingsPane::showRunning);
    // The signals report later changes only, so the first contents are drawn by hand.
    showSettings();
    showDestination();
    showStatus();
    showRunning();
}

// The manager gets the record before the folder is listed again, so that the listing follows the
// new settings. The record is also saved to the application's defaults here. Needs a non-null
// manager_.
void BackupSettingsPane::write(const BackupSettings& settings)
{
    manager_->setSettings(settings);
    settings.save(app_.defaults());
    manager_->refreshExisting();
}

void BackupSettingsPane::showSettings()
{
    const BackupSettings s = manager_ ? manager_->settings() : BackupSettings{};
    // setChecked() sends toggled for changes made in code too. Without the blockers, a redraw
    // after a change from elsewhere would run the handlers and write the record while the controls
    // are only half filled.
    const QSignalBlocker b1(enabled_), b2(frequency_), b3(compress_), b4(thumbnails_);
    enabled_->setChecked(s.enabled);
    frequency_->setCurrentIndex(frequency_->findData(BackupSettings::toRaw(s.frequency)));
    // Switching automatic backups off keeps every other choice; only the
    // frequency has no meaning then.
    frequency_->setEnabled(s.enabled);
    keep_->setValue(int(s.keep));
    compress_->setChecked(s.compress);
    thumbnails_->setChecked(s.includeThumbnails);
    // There is something to go back from only while a destination path is stored; an empty path
    // already stands for the default folder.
    useDefault_->setEnabled(!s.destinationPath.isEmpty());
}

// The full text goes to an eliding label, which may shorten what is seen. Without a manager the
// fixed default description takes its place.
void BackupSettingsPane::showDestination()
{
    folder_->setFullText(manager_ ? manager_->destinationDescription()
                                  : QString::fromLatin1(BackupManager::defaultDescription));
}

// Redraws the whole status group from one copy of the status. An error and an earlier backup are
// independent fields: after a failed attempt the date and location can still be shown above the
// failure line.
void BackupSettingsPane::showStatus()
{
    const BackupStatus s = manager_ ? manager_->status() : BackupStatus{};
    lastBackup_->setText(BackupPaneText::lastBackupText(s));
    // The location row needs both the date and the path. If either is empty the row disappears,
    // label included, so no blank value is left behind.
    locationRow_->setVisible(s.lastDate && s.lastPath);
    location_->setFullText(s.lastPath.value_or(QString()));
    failureRow_->setVisible(s.lastError.has_value());
    failure_->setText(QStringLiteral("Last attempt failed: ") + s.lastError.value_or(QString()));
    // The colour is painted into the pixmap, so unlike the label tints it has to be made anew
    // after a palette change; that is why changeEvent() calls this method.
    failureIcon_->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"), 16,
                                                ThemeTints::color(Tint::Orange, palette())));
    count_->setText(QString::number(manager_ ? manager_->existing().size() : 0));
}

// The button is disabled during a run, so a second click cannot ask for another backup. Text,
// enabled state and spinner all follow the same flag.
void BackupSettingsPane::showRunning()
{
    const bool running = manager_ && manager_->isRunning();
    backUp_->setText(running ? QStringLiteral("Backing Up...") : QStringLiteral("Back Up Now"));
    backUp_->setEnabled(!running);
    spinner_->setVisible(running);
}

// The destination is asked for at each click, so a folder chosen a moment ago is the one that
// opens. mkpath() also creates missing parent folders and succeeds when the folder already exists.
void BackupSettingsPane::showInFileManager()
{
    const QString folder = manager_->destination();
    // A folder that cannot be made is still asked for: the file manager says
    // what is there.
    QDir().mkpath(folder);
    app_.desktop().reveal({folder});
}

// Files in the destination can come and go while the pane is hidden, so each showing asks for a
// new listing. The count is then redrawn through existingChanged.
void BackupSettingsPane::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (manager_)
        manager_->refreshExisting();
}

// The event goes to the base class first. Only a palette change needs more work: the label tints
// and the failure icon are both derived from the palette.
void BackupSettingsPane::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tints_.apply(palette());
        showStatus();
    }
}

} // namespace qm
