/*
 * Edits one device's scanning rules in a form whose changes go straight to the device. A control's
 * signal decodes the stored text with rules(), changes one field and hands the whole value to
 * write(), which stores it and starts the delayed save. Device::changed then brings every control
 * but the pattern text back in line through refresh(), whether the change came from here or from
 * another view. No copy of the rules is held between these steps, so an edit starts from what was
 * last stored. The controls exist only when the device was found at construction.
 */
#include "DeviceRulesEditor.h"

#include "AppState.h"
#include "DeferredRegistrySave.h"
#include "Device.h"
#include "DeviceCaptureCoverage.h"
#include "DeviceProfileRow.h"
#include "ExcludePatternLines.h"
#include "ScanConfigStyle.h"
#include "SentenceStepper.h"
#include "TimesEditor.h"
#include "TriStatePicker.h"
#include "WeekdaysEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

// Only 1 takes the singular: 1 reads "At least 1 day between automatic scans", while 0 and 7 both
// read "days". The interval stepper is given this function to word its value.
QString DeviceRulesTexts::rescanInterval(int days)
{
    return QStringLiteral("At least ") + QString::number(days) + QStringLiteral(" day") +
           (days == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" between automatic scans");
}

namespace {

QGroupBox* section(const QString& header, QWidget* parent)
{
    auto* box = new QGroupBox(header, parent);
    return box;
}

QFormLayout* formIn(QGroupBox* box)
{
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

} // namespace

DeviceRulesEditor::DeviceRulesEditor(AppState& app, const QUuid& deviceId, QWidget* parent)
    : QWidget(parent), app_(app), deviceId_(deviceId), device_(app.device(deviceId)),
      save_(new DeferredRegistrySave(app, this))
{
    setObjectName(QStringLiteral("deviceRulesEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // For an unknown device the widget stays an empty column: ignored_ remains null, which is what
    // refresh() tests before touching any control.
    if (!device_)
        return;
    build();
    // Connected after build() because refresh() tests ignored_ alone, the first control made, and
    // then uses all the others. The handlers in build() never show or hide rows themselves; that
    // is left to refresh() on this signal.
    connect(device_, &Device::changed, this, &DeviceRulesEditor::refresh);
    refresh();
}

DeviceRulesEditor::~DeviceRulesEditor()
{
    // save_ is a child object, destroyed only later by the base class, so it can still write out a
    // change whose delay has not run out.
    save_->flush();
}

// Decoded afresh on each call rather than cached, so a handler that changes one field keeps
// whatever another view has stored in the rest.
DeviceScanRules DeviceRulesEditor::rules() const
{
    return device_ ? DeviceScanRules::fromJson(device_->rulesJSON()) : DeviceScanRules{};
}

// The one way rules reach the device. The comparison is on the encoded text: a call that changes
// nothing neither touches the device nor restarts the save, which lets reset() and patternsTyped()
// write the same value twice without effect.
void DeviceRulesEditor::write(const DeviceScanRules& rules)
{
    if (!device_)
        return;
    const QString json = rules.json();
    if (json == device_->rulesJSON())
        return;
    device_->setRulesJSON(json);
    save_->changed();
}

// Ties a sub-editor to a single field of the rules by way of the whole value, so its edits also
// pass through write(). The lambdas hold `this`, so a binding must not outlive the editor; the
// widgets given one sit in this editor's layouts and go with it.
template <class T>
ValueBinding<T> DeviceRulesEditor::field(T DeviceScanRules::*member)
{
    ValueBinding<DeviceScanRules> whole{[this] { return rules(); }, [this](const DeviceScanRules& r) { write(r); }};
    return ValueBinding<T>::member(whole, member);
}

void DeviceRulesEditor::build()
{
    // The cast relies on the constructor having installed a QVBoxLayout on this widget before
    // calling build().
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QFont caption = ScanConfigStyle::caption(font());

    // 1. Whether the device takes part at all.
    auto* first = section(QString(), this);
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setSpacing(4);
    ignored_ = new QCheckBox(QStringLiteral("Ignore this device entirely"));
    ignored_->setObjectName(QStringLiteral("ignored"));
    firstColumn->addWidget(ignored_);
    firstColumn->addWidget(ScanConfigStyle::note(QStringLiteral("An ignored device never triggers prompts, "
                                                                "notifications or automatic scans. You can still "
                                                                "scan it by hand."),
                                                 caption, palette()));
    firstColumn->addSpacing(4);
    allowed_ = new QCheckBox(QStringLiteral("Allow scanning"));
    allowed_->setObjectName(QStringLiteral("allowScanning"));
    firstColumn->addWidget(allowed_);
    firstColumn->addWidget(ScanConfigStyle::note(
        QStringLiteral("Turn off to block every scan of this device, including manual ones."), caption, palette()));
    column->addWidget(first);

    // 2. Automatic scanning.
    auto* second = section(QStringLiteral("Automatic scanning"), this);
    // Kept as a member because refresh() shows and hides rows of this form by the widget in them.
    automatic_ = formIn(second);
    onConnect_ = new QComboBox;
    onConnect_->setObjectName(QStringLiteral("onConnect"));
    // Each item carries its enum value as data, and both the handler and refresh() go by that
    // data, never by position. Items can be reordered or reworded without changing what is stored.
    onConnect_->addItem(QStringLiteral("Use global setting"), int(DeviceScanRules::ConnectAction::inherit));
    onConnect_->addItem(QStringLiteral("Scan automatically"), int(DeviceScanRules::ConnectAction::scan));
    onConnect_->addItem(QStringLiteral("Ask me"), int(DeviceScanRules::ConnectAction::ask));
    onConnect_->addItem(QStringLiteral("Do nothing"), int(DeviceScanRules::ConnectAction::never));
    automatic_->addRow(QStringLiteral("When connected"), onConnect_);
    schedule_ = new QComboBox;
    schedule_->setObjectName(QStringLiteral("scheduleMode"));
    schedule_->addItem(QStringLiteral("Use global schedule"), int(DeviceScanRules::ScheduleMode::inherit));
    schedule_->addItem(QStringLiteral("Never scan on a schedule"), int(DeviceScanRules::ScheduleMode::disabled));
    schedule_->addItem(QStringLiteral("Custom schedule"), int(DeviceScanRules::ScheduleMode::custom));
    automatic_->addRow(QStringLiteral("Schedule"), schedule_);
    times_ = new TimesEditor(field(&DeviceScanRules::customTimes));
    times_->setObjectName(QStringLiteral("customTimes"));
    automatic_->addRow(QStringLiteral("Times"), times_);
    timesRow_ = times_;
    days_ = new WeekdaysEditor(field(&DeviceScanRules::customWeekdays));
    days_->setObjectName(QStringLiteral("customWeekdays"));
    automatic_->addRow(QStringLiteral("Days"), days_);
    daysRow_ = days_;
    ownInterval_ = new QCheckBox(QStringLiteral("Own minimum rescan interval"));
    ownInterval_->setObjectName(QStringLiteral("ownInterval"));
    automatic_->addRow(ownInterval_);
    interval_ = new SentenceStepper(DeviceRulesTexts::rescanInterval, 0, 365, 1);
    interval_->setObjectName(QStringLiteral("rescanInterval"));
    automatic_->addRow(interval_);
    column->addWidget(second);

    // 3. The capture profile; 4. what was captured so far.
    auto* third = section(QStringLiteral("Capture for this device"), this);
    auto* thirdColumn = new QVBoxLayout(third);
    // Dereferencing device_ relies on the constructor's check. The widgets made here without a
    // parent get one when their layout takes them in.
    profile_ = new DeviceProfileRow(app_, *device_);
    thirdColumn->addWidget(profile_);
    column->addWidget(third);
    coverage_ = new DeviceCaptureCoverage(app_, *device_);
    column->addWidget(coverage_);

    // 5. Scan options.
    auto* fifth = section(QStringLiteral("Scan options for this device"), this);
    auto* options = formIn(fifth);
    hash_ = new QComboBox;
    hash_->setObjectName(QStringLiteral("hashMode"));
    hash_->addItem(QStringLiteral("Use global setting"), QString());
    hash_->addItem(QStringLiteral("Do not compute"), HashModes::toRaw(HashMode::none));
    hash_->addItem(QStringLiteral("Fast partial hash (first and last MB)"), HashModes::toRaw(HashMode::partial));
    hash_->addItem(QStringLiteral("Full SHA-256"), HashModes::toRaw(HashMode::full));
    options->addRow(QStringLiteral("Content hash"), hash_);
    // Pairs each title with the rules field it edits. The fields are optional, so unset is a third
    // state beside on and off. A further switch needs only an entry here, since refresh() goes
    // through switches_.
    const QList<std::pair<QString, std::optional<bool> DeviceScanRules::*>> switches = {
        {QStringLiteral("Extract metadata"), &DeviceScanRules::extractMetadata},
        {QStringLiteral("Generate thumbnails"), &DeviceScanRules::generateThumbnails},
        {QStringLiteral("Index file contents"), &DeviceScanRules::indexContent},
        {QStringLiteral("Label photos (object detector)"), &DeviceScanRules::classifyImages},
        {QStringLiteral("Search by meaning"), &DeviceScanRules::semanticSearch},
    };
    for (const auto& [title, member] : switches) {
        auto* picker = new TriStatePicker(title, field(member));
        picker->setObjectName(QStringLiteral("triState"));
        options->addRow(title, picker);
        switches_.append(picker);
    }
    auto* patternBlock = new QWidget;
    auto* patternColumn = new QVBoxLayout(patternBlock);
    patternColumn->setContentsMargins(0, 4, 0, 0);
    patternColumn->setSpacing(4);
    patternColumn->addWidget(ScanConfigStyle::note(QStringLiteral("Extra exclude patterns (one per line)"),
                                                   ScanConfigStyle::callout(font()), palette()));
    patterns_ = new QPlainTextEdit;
    patterns_->setObjectName(QStringLiteral("extraPatterns"));
    patterns_->setAccessibleName(QStringLiteral("Extra exclude patterns"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font has a size of its own, so the form's real pixel size is put on it.
    // QFont refuses a pixel size of zero or less, hence the floor of 1.
    mono.setPixelSize(std::max(1, fontInfo().pixelSize()));
    patterns_->setFont(mono);
    patterns_->setFixedHeight(70);
    patterns_->setTabChangesFocus(true);
    patternColumn->addWidget(patterns_);
    options->addRow(patternBlock);
    column->addWidget(fifth);

    // 6. Reset.
    auto* sixth = section(QString(), this);
    auto* sixthColumn = new QVBoxLayout(sixth);
    reset_ = new QPushButton(QStringLiteral("Reset Rules for This Device"));
    reset_->setObjectName(QStringLiteral("resetRules"));
    sixthColumn->addWidget(reset_, 0, Qt::AlignLeft);
    column->addWidget(sixth);
    column->addStretch(1);

    // toggled also fires when code sets the box, which is why refresh() blocks signals around
    // setChecked(). The combo boxes use activated, which only a user's choice raises.
    connect(ignored_, &QCheckBox::toggled, this, [this](bool on) {
        DeviceScanRules r = rules();
        r.ignored = on;
        write(r);
    });
    connect(allowed_, &QCheckBox::toggled, this, [this](bool on) {
        DeviceScanRules r = rules();
        r.allowScanning = on;
        write(r);
    });
    connect(onConnect_, &QComboBox::activated, this, [this](int index) {
        DeviceScanRules r = rules();
        r.onConnect = DeviceScanRules::ConnectAction(onConnect_->itemData(index).toInt());
        write(r);
    });
    connect(schedule_, &QComboBox::activated, this, [this](int index) {
        DeviceScanRules r = rules();
        r.scheduleMode = DeviceScanRules::ScheduleMode(schedule_->itemData(index).toInt());
        write(r);
    });
    connect(ownInterval_, &QCheckBox::toggled, this, [this](bool on) {
        DeviceScanRules r = rules();
        // Ticking the box starts from 7 days; clearing it removes the value altogether, and
        // refresh() then hides the stepper.
        if (on)
            r.minRescanDays = 7;
        else
            r.minRescanDays.reset();
        write(r);
    });
    // A value of 0 is stored as 0, which still counts as an interval of the device's own; only
    // clearing the box above makes it unset.
    connect(interval_, &QSpinBox::valueChanged, this, [this](int days) {
        DeviceScanRules r = rules();
        r.minRescanDays = days;
        write(r);
    });
    connect(hash_, &QComboBox::activated, this, [this](int index) {
        DeviceScanRules r = rules();
        r.hashMode = HashModes::fromRaw(hash_->itemData(index).toString());
        write(r);
    });
    connect(reset_, &QPushButton::clicked, this, &DeviceRulesEditor::reset);

    // The pattern text as the rules hold it, written back once (as every
    // later change of the text is).
    const QString loaded = rules().excludePatterns.join(QLatin1Char('\n'));
    patterns_->setPlainText(loaded);
    if (!loaded.isEmpty())
        patternsTyped();
    // Connected after the text is filled in, so loading does not itself run the parser. The direct
    // call above does so once for non-empty text: a stored " *.tmp" becomes "*.tmp" in the rules
    // while the box keeps its space.
    connect(patterns_, &QPlainTextEdit::textChanged, this, &DeviceRulesEditor::patternsTyped);
}

// The parsed list goes to the rules but never back into the box, which would move the cursor
// during typing. Adding a line break after "*.tmp" yields the same list, so write() stops there.
void DeviceRulesEditor::patternsTyped()
{
    DeviceScanRules r = rules();
    r.excludePatterns = ExcludePatternLines::trimmingHorizontalSpace(patterns_->toPlainText());
    write(r);
}

void DeviceRulesEditor::reset()
{
    // The defaults clear the stored patterns, but refresh() leaves the box alone, so it is emptied
    // separately. Were the old text left in it, the next keystroke would parse it back into the
    // rules. Emptying it may call patternsTyped(), which then finds nothing to change.
    write(DeviceScanRules{});
    patterns_->setPlainText(QString());
}

void DeviceRulesEditor::refresh()
{
    if (!device_ || !ignored_)
        return;
    const DeviceScanRules r = rules();
    auto check = [](QCheckBox* box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    auto pick = [](QComboBox* combo, const QVariant& data) {
        const QSignalBlocker quiet(combo);
        // findData() gives -1 for a value not among the items, and the combo box then shows no
        // choice instead of a wrong one.
        combo->setCurrentIndex(combo->findData(data));
    };
    check(ignored_, r.ignored);
    check(allowed_, r.allowScanning);
    pick(onConnect_, int(r.onConnect));
    pick(schedule_, int(r.scheduleMode));
    const bool custom = r.scheduleMode == DeviceScanRules::ScheduleMode::custom;
    automatic_->setRowVisible(timesRow_, custom);
    automatic_->setRowVisible(daysRow_, custom);
    times_->refresh();
    days_->refresh();
    // The blocked signal matters most here. If another view stores 30 days while this box is
    // clear, an unblocked tick would run the toggled handler and replace the 30 with 7.
    check(ownInterval_, r.minRescanDays.has_value());
    automatic_->setRowVisible(interval_, r.minRescanDays.has_value());
    if (r.minRescanDays) {
        const QSignalBlocker quiet(interval_);
        // Clamped as a 64-bit number before narrowing to int, to the stepper's own range. A stored
        // 400 shows as 365, and with signals blocked the 400 stays stored until the user edits.
        interval_->setValue(int(std::clamp<int64_t>(*r.minRescanDays, 0, 365)));
    }
    pick(hash_, r.hashMode ? HashModes::toRaw(*r.hashMode) : QString());
    for (TriStatePicker* p : switches_)
        p->refresh();
    // Enabled as soon as a single field differs from the defaults.
    reset_->setEnabled(r != DeviceScanRules{});
}

void DeviceRulesEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        ScanConfigStyle::retint(this);
    QWidget::changeEvent(event);
}

} // namespace qm
