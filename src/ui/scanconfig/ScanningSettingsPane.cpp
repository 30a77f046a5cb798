/*
 * Shows the automatic scan schedule and the global scan options, and stores each edit at once. The
 * pane keeps no copy of the schedule: a control's slot reads the whole schedule, changes one
 * member and passes it to writeSchedule, and refresh then reloads the controls with their signals
 * blocked. The schedule comes from the scan service when there is one and from the stored defaults
 * otherwise. The scan options take another path: an embedded widget edits the pane's `options_` in
 * place, and writeOptions merges the edited members into the stored defaults.
 */
#include "ScanningSettingsPane.h"

#include "AppState.h"
#include "AutoScanLink.h"
#include "AutoScanService.h"
#include "ExcludePatternLines.h"
#include "ScanConfigStyle.h"
#include "SentenceStepper.h"
#include "TimeField.h"
#include "TimesEditor.h"
#include "WeekdaysEditor.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

QString ScanningTexts::batteryThreshold(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

// Only exactly 1 takes the singular: 1 gives "Run up to 1 scan at once", 3 gives "Run up to 3
// scans at once".
QString ScanningTexts::concurrency(int scans)
{
    return QStringLiteral("Run up to ") + QString::number(scans) + QStringLiteral(" scan") +
           (scans == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" at once");
}

// Zero means no limit and gets a sentence of its own, instead of "At least 0 days". 1 gives "At
// least 1 day between ...", 7 gives "At least 7 days between ...".
QString ScanningTexts::rescanInterval(int days)
{
    if (days == 0)
        return QStringLiteral("No minimum between automatic scans of a drive");
    return QStringLiteral("At least ") + QString::number(days) + QStringLiteral(" day") +
           (days == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" between automatic scans of a drive");
}

namespace {

// Adds a titled box to the column and returns the form layout inside it, not the box, because
// callers add rows to it and refresh later hides single rows through it. The widgets belong to the
// column's parent.
QFormLayout* sectionForm(const QString& header, QVBoxLayout* column)
{
    auto* box = new QGroupBox(header);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    column->addWidget(box);
    return form;
}

// Only creates the box. The caller connects it, which lets the embedded options set the initial
// state first without triggering a write.
QCheckBox* toggle(const QString& text, const char* name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

namespace {

// The last section: three traversal switches, the archive switch and the
// exclusion list of the global options. The pattern text is its own: filled
// from the options when it is made, parsed into them at every keystroke and
// otherwise left as typed.
class ScanOptionsEmbedded : public QWidget {
public:
    // `options` is edited in place and kept by reference in the slots, so it has to outlive the
    // widget's use. `changed` is called after each edit, once the new value is in place.
    ScanOptionsEmbedded(ScanOptions& options, std::function<void()> changed, QWidget* parent = nullptr);
};

} // namespace

ScanningSettingsPane::ScanningSettingsPane(AppState& app, QWidget* parent)
    : QScrollArea(parent), app_(app), options_(ScanOptions::loadDefaults(app.defaults()))
{
    setObjectName(QStringLiteral("scanningSettingsPane"));
    // Another kind of auto-scan object has no service to offer. The pane then works on the stored
    // defaults alone and shows no status message.
    if (auto* link = dynamic_cast<AutoScanLink*>(&app_.autoScan()))
        service_ = &link->service();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    // Both build methods fetch the column back from content->layout() with a static_cast, so the
    // QVBoxLayout must already be installed on `content`, and must stay that type.
    buildSchedule(content);
    buildOptions(content);
    column->addStretch(1);
    // QScrollArea expects the widget's layout to be in place before the widget is handed over.
    setWidget(content);
    if (service_) {
        // The schedule and its status can also change outside this pane; refresh re-reads both, so
        // one slot serves both signals.
        connect(service_, &AutoScanService::scheduleChanged, this, &ScanningSettingsPane::refresh);
        connect(service_, &AutoScanService::statusMessageChanged, this, &ScanningSettingsPane::refresh);
    }
    refresh();
}

// Returns a fresh copy at each call. Slots rely on this: they change one member of the latest
// schedule and so keep what others have set meanwhile.
ScanSchedule ScanningSettingsPane::schedule() const
{
    return service_ ? service_->schedule() : ScanSchedule::load(app_.defaults());
}

// The single way out for every schedule edit. The defaults are saved even when a service holds the
// schedule, and the tick comes last so that it runs with the new schedule in both places. The
// closing refresh is needed because without a service no signal would report the change, and rows
// such as the times must appear or vanish with their switch.
void ScanningSettingsPane::writeSchedule(const ScanSchedule& schedule)
{
    if (service_)
        service_->setSchedule(schedule);
    schedule.save(app_.defaults());
    if (service_)
        service_->tick();
    refresh();
}

// Gives an editor access to one member of the schedule, built on a binding to the whole of it, so
// that its writes end in writeSchedule like those of the check boxes. The lambdas hold `this`; the
// editors made with it sit inside the pane.
template <class T>
ValueBinding<T> ScanningSettingsPane::field(T ScanSchedule::*member)
{
    ValueBinding<ScanSchedule> whole{[this] { return schedule(); },
                                     [this](const ScanSchedule& s) { writeSchedule(s); }};
    return ValueBinding<T>::member(whole, member);
}

// Creates the controls and connects them but fills in no values; the constructor's refresh does
// that. Each new control needs both a connection here and a line in refresh, or it will either not
// store its value or not show it.
void ScanningSettingsPane::buildSchedule(QWidget* content)
{
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const QFont caption = ScanConfigStyle::caption(font());
    // `member` is copied into the slot, which runs long after this helper is gone. The schedule is
    // read when the box is toggled, not when it is connected.
    auto flag = [this](QCheckBox* box, bool ScanSchedule::*member) {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            ScanSchedule s = schedule();
            s.*member = on;
            writeSchedule(s);
        });
    };
    auto number = [this](SentenceStepper* stepper, int64_t ScanSchedule::*member) {
        connect(stepper, &QSpinBox::valueChanged, this, [this, member](int v) {
            ScanSchedule s = schedule();
            s.*member = v;
            writeSchedule(s);
        });
    };

    automatic_ = sectionForm(QStringLiteral("Automatic scanning"), column);
    enabled_ = toggle(QStringLiteral("Scan connected drives on a schedule"), "scheduleEnabled");
    automatic_->addRow(enabled_);
    times_ = new TimesEditor(field(&ScanSchedule::times));
    times_->setObjectName(QStringLiteral("scheduleTimes"));
    automatic_->addRow(QStringLiteral("Times"), times_);
    days_ = new WeekdaysEditor(field(&ScanSchedule::weekdays));
    days_->setObjectName(QStringLiteral("scheduleDays"));
    automatic_->addRow(QStringLiteral("Days"), days_);
    onConnect_ = toggle(QStringLiteral("Scan a known drive when it is connected"), "scanOnConnect");
    automatic_->addRow(onConnect_);
    status_ = ScanConfigStyle::note(QString(), caption, palette());
    status_->setObjectName(QStringLiteral("scheduleStatus"));
    // The message comes from the service, and plain text keeps characters such as "<" from being
    // taken as markup.
    status_->setTextFormat(Qt::PlainText);
    automatic_->addRow(status_);
    automatic_->addRow(ScanConfigStyle::note(QStringLiteral("Only drives that are connected at the scheduled time "
                                                            "are scanned. After sleep, a missed slot is caught up "
                                                            "within 12 hours."),
                                             caption, palette()));
    flag(enabled_, &ScanSchedule::enabled);
    flag(onConnect_, &ScanSchedule::scanOnConnect);

    quiet_ = sectionForm(QStringLiteral("Quiet hours"), column);
    quietOn_ = toggle(QStringLiteral("Do not scan during quiet hours"), "quietHours");
    quiet_->addRow(quietOn_);
    // Both times and their words share one widget, so that a single setRowVisible call hides the
    // whole line.
    quietRow_ = new QWidget;
    quietRow_->setObjectName(QStringLiteral("quietRow"));
    auto* row = new QHBoxLayout(quietRow_);
    row->setContentsMargins(0, 0, 0, 0);
    quietStart_ = new TimeField(field(&ScanSchedule::quietStart));
    quietStart_->setObjectName(QStringLiteral("quietStart"));
    quietEnd_ = new TimeField(field(&ScanSchedule::quietEnd));
    quietEnd_->setObjectName(QStringLiteral("quietEnd"));
    row->addWidget(new QLabel(QStringLiteral("From")), 0, Qt::AlignVCenter);
    row->addWidget(quietStart_, 0, Qt::AlignVCenter);
    row->addWidget(new QLabel(QStringLiteral("to")), 0, Qt::AlignVCenter);
    row->addWidget(quietEnd_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    quiet_->addRow(quietRow_);
    flag(quietOn_, &ScanSchedule::quietHoursEnabled);

    power_ = sectionForm(QStringLiteral("Power and performance"), column);
    acOnly_ = toggle(QStringLiteral("Only scan on AC power"), "acOnly");
    power_->addRow(acOnly_);
    lowBattery_ = toggle(QStringLiteral("Pause scans when the battery is below"), "lowBattery");
    power_->addRow(lowBattery_);
    battery_ = new SentenceStepper(ScanningTexts::batteryThreshold, 5, 95, 5);
    battery_->setObjectName(QStringLiteral("batteryThreshold"));
    power_->addRow(battery_);
    powerSaver_ = toggle(QStringLiteral("Pause scans in power-saver mode"), "powerSaver");
    power_->addRow(powerSaver_);
    lowPriority_ =
        toggle(QStringLiteral("Low priority (lower CPU and disk priority, so the computer stays responsive)"),
               "lowPriority");
    power_->addRow(lowPriority_);
    concurrency_ = new SentenceStepper(ScanningTexts::concurrency, 1, 4, 1);
    concurrency_->setObjectName(QStringLiteral("maxConcurrentScans"));
    power_->addRow(concurrency_);
    // Zero is within the range here, and is how the user turns the minimum off.
    rescan_ = new SentenceStepper(ScanningTexts::rescanInterval, 0, 90, 1);
    rescan_->setObjectName(QStringLiteral("minRescanDays"));
    power_->addRow(rescan_);
    // These rows have no label and span the form, so a fixed policy keeps the steppers at their
    // own size instead of the width of the row.
    for (SentenceStepper* s : {battery_, concurrency_, rescan_})
        s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    flag(acOnly_, &ScanSchedule::onlyOnACPower);
    flag(lowBattery_, &ScanSchedule::pauseOnLowBattery);
    flag(powerSaver_, &ScanSchedule::pauseInLowPowerMode);
    flag(lowPriority_, &ScanSchedule::lowPriority);
    number(battery_, &ScanSchedule::batteryThresholdPercent);
    number(concurrency_, &ScanSchedule::maxConcurrentScans);
    number(rescan_, &ScanSchedule::minRescanDays);
}

// The embedded widget works directly on `options_`, which was loaded when the pane was
// constructed. The callback takes no argument because the edit is already in that member when it
// runs.
void ScanningSettingsPane::buildOptions(QWidget* content)
{
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    auto* box = new QGroupBox(QStringLiteral("Global scan options"));
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(new ScanOptionsEmbedded(options_, [this] { writeOptions(); }));
    column->addWidget(box);
}

// Starts from the defaults as stored now and replaces only the five members this pane edits, so
// capture settings saved elsewhere since the pane was made are kept. A switch added to the
// embedded widget must be copied here too, or its edit never reaches the store.
void ScanningSettingsPane::writeOptions()
{
    ScanOptions stored = ScanOptions::loadDefaults(app_.defaults());
    stored.includeHidden = options_.includeHidden;
    stored.skipPackageInternals = options_.skipPackageInternals;
    stored.excludeNodeModules = options_.excludeNodeModules;
    stored.listArchives = options_.listArchives;
    stored.excludePatterns = options_.excludePatterns;
    ScanOptions::saveDefaults(stored, app_.defaults());
}

// Takes one copy of the schedule for the boxes, steppers and row visibility, so they agree with
// each other. The scan options are not reloaded here. It may run while a write is in progress,
// when the service reports the change, so it must not write anything itself.
void ScanningSettingsPane::refresh()
{
    const ScanSchedule s = schedule();
    // Without the blocker, setChecked would emit `toggled`, and showing a stored value would save
    // the schedule, tick the service and refresh again from inside this refresh.
    auto check = [](QCheckBox* box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    // Clamps as 64-bit before narrowing: a stored 4294967297 would become 1 if cast first, but
    // shows as the maximum this way. Only the display is limited. With 8 concurrent scans stored
    // the stepper shows 4, and as its signal is blocked the 8 stays stored until the user changes
    // that stepper.
    auto step = [](SentenceStepper* stepper, int64_t v) {
        const QSignalBlocker quiet(stepper);
        stepper->setValue(int(std::clamp<int64_t>(v, stepper->minimum(), stepper->maximum())));
    };
    check(enabled_, s.enabled);
    // Hiding the row through the form takes its "Times" label along; hiding just the editor would
    // leave the label behind.
    automatic_->setRowVisible(times_, s.enabled);
    automatic_->setRowVisible(days_, s.enabled);
    times_->refresh();
    days_->refresh();
    check(onConnect_, s.scanOnConnect);
    status_->setText(service_ ? service_->statusMessage() : QString());
    // An empty message, as when there is no service, hides the label so that it takes no line.
    status_->setVisible(!status_->text().isEmpty());
    check(quietOn_, s.quietHoursEnabled);
    quiet_->setRowVisible(quietRow_, s.quietHoursEnabled);
    quietStart_->refresh();
    quietEnd_->refresh();
    check(acOnly_, s.onlyOnACPower);
    check(lowBattery_, s.pauseOnLowBattery);
    power_->setRowVisible(battery_, s.pauseOnLowBattery);
    step(battery_, s.batteryThresholdPercent);
    check(powerSaver_, s.pauseInLowPowerMode);
    check(lowPriority_, s.lowPriority);
    step(concurrency_, s.maxConcurrentScans);
    step(rescan_, s.minRescanDays);
}

// The notes were made with the palette of that moment, so a switch between light and dark has to
// recolour them.
void ScanningSettingsPane::changeEvent(QEvent* event)
{
    // A palette change can arrive during construction, before setWidget, when widget() is still
    // null.
    if (event->type() == QEvent::PaletteChange && widget())
        ScanConfigStyle::retint(widget());
    QScrollArea::changeEvent(event);
}

namespace {

ScanOptionsEmbedded::ScanOptionsEmbedded(ScanOptions& options, std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scanOptionsEmbedded"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QList<std::tuple<QString, const char*, bool ScanOptions::*>> switches = {
        {QStringLiteral("Include hidden files"), "includeHidden", &ScanOptions::includeHidden},
        {QStringLiteral("Treat packages (.app, .photoslibrary ...) as single items"), "skipPackageInternals",
         &ScanOptions::skipPackageInternals},
        {QStringLiteral("Skip node_modules folders"), "excludeNodeModules", &ScanOptions::excludeNodeModules},
        {QStringLiteral("List contents of archives"), "listArchives", &ScanOptions::listArchives},
    };
    for (const auto& [text, name, member] : switches) {
        QCheckBox* box = toggle(text, name);
        // Set before the connection below, so filling in the stored state does not count as an
        // edit and saves nothing.
        box->setChecked(options.*member);
        // `options` is captured by reference to reach the pane's own value, while `member` and
        // `changed` are copied because they end with the loop and the constructor. The option is
        // written first, since the callback saves what it finds there.
        connect(box, &QCheckBox::toggled, this, [&options, member, changed](bool on) {
            options.*member = on;
            changed();
        });
        column->addWidget(box);
    }

    auto* label = ScanConfigStyle::note(QStringLiteral("Exclude patterns (one per line, wildcards allowed)"),
                                        ScanConfigStyle::callout(font()), palette());
    column->addSpacing(4);
    column->addWidget(label);
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(QStringLiteral("excludePatterns"));
    editor->setAccessibleName(QStringLiteral("Exclude patterns"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // fontInfo() gives the size in pixels even when the font was set in points, where
    // font().pixelSize() would return -1. The lower bound of 1 is there because setPixelSize does
    // not accept zero or less.
    mono.setPixelSize(std::max(1, fontInfo().pixelSize()));
    editor->setFont(mono);
    editor->setFixedHeight(90);
    editor->setTabChangesFocus(true);
    // Filled before textChanged is connected, for the same reason as the switches: opening the
    // pane must not write.
    editor->setPlainText(options.excludePatterns.join(QLatin1Char('\n')));
    column->addWidget(editor);
    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
    restore->setObjectName(QStringLiteral("restoreDefaults"));
    restore->setFont(ScanConfigStyle::caption(font()));
    column->addWidget(restore, 0, Qt::AlignLeft);

    // Saves at each keystroke and leaves the editor's own text alone, so the cursor stays put and
    // blanks still being typed are not removed.
    connect(editor, &QPlainTextEdit::textChanged, this, [&options, editor, changed] {
        options.excludePatterns = ExcludePatternLines::trimmingSpacesAndTabs(editor->toPlainText());
        changed();
    });
    // Defaults go into the options and are saved before the editor shows them.
    connect(restore, &QPushButton::clicked, this, [&options, editor, changed] {
        options.excludePatterns = ScanOptions::defaultExcludePatterns();
        changed();
        // Replacing the text would emit textChanged, and the slot above would parse and save the
        // same list a second time.
        const QSignalBlocker quiet(editor);
        editor->setPlainText(options.excludePatterns.join(QLatin1Char('\n')));
    });
}

} // namespace

} // namespace qm
