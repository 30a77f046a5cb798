/*
 * Lets the user give one device its own capture profile and shows what the profile in force does
 * and is estimated to cost. The choice lives in the device's rules text: choose() writes it, and
 * refresh() derives the picker, description and cost from it and the global defaults. loadMix()
 * separately fetches the device's file mix, which refresh() feeds into the estimate. Edits are
 * saved through a DeferredRegistrySave.
 */
#include "DeviceProfileRow.h"

#include "AppState.h"
#include "CaptureProfileTexts.h"
#include "CaptureViews.h"
#include "CatalogStore.h"
#include "DeferredRegistrySave.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "ScanConfigStyle.h"
#include "WhileAlive.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

namespace {

// The picker's entries after the first ("Use global (...)", tagged "").
const QList<ScanProfile> ownProfiles = {ScanProfile::quick, ScanProfile::standard, ScanProfile::deep};

} // namespace

DeviceProfileRow::DeviceProfileRow(AppState& app, Device& device, QWidget* parent)
    : QWidget(parent), app_(app), device_(&device), save_(new DeferredRegistrySave(app, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("deviceProfilePicker"));
    picker_->addItem(QString(), QString());
    for (const ScanProfile p : ownProfiles)
        picker_->addItem(CaptureProfileTexts::title(p), ScanProfiles::toRaw(p));
    form->addRow(QStringLiteral("Capture profile"), picker_);
    column->addLayout(form);

    description_ = ScanConfigStyle::note(QString(), ScanConfigStyle::caption(font()), palette());
    description_->setObjectName(QStringLiteral("deviceProfileDescription"));
    column->addWidget(description_);

    // The estimate's sentence is the capture views' own; the row draws it in
    // the style of its other notes.
    auto* costRow = new QWidget;
    costRow->setObjectName(QStringLiteral("deviceCostLine"));
    costRow->setToolTip(QString::fromLatin1(CaptureCostLine::toolTipText));
    auto* costLine = new QHBoxLayout(costRow);
    costLine->setContentsMargins(0, 0, 0, 0);
    costLine->setSpacing(6);
    costLine->addWidget(ScanConfigStyle::symbol(QStringLiteral("gauge.with.dots.needle.33percent"), palette()), 0,
                        Qt::AlignVCenter);
    cost_ = ScanConfigStyle::note(QString(), ScanConfigStyle::caption(font()), palette());
    cost_->setObjectName(QStringLiteral("deviceCostText"));
    costLine->addWidget(cost_, 1, Qt::AlignVCenter);
    column->addWidget(costRow);

    connect(picker_, &QComboBox::activated, this, &DeviceProfileRow::choose);
    connect(&device, &Device::changed, this, &DeviceProfileRow::refresh);
    connect(&app_, &AppState::catalogRevisionChanged, this, &DeviceProfileRow::loadMix);
    refresh();
    loadMix();
}

// Runs a pending save while the row is still whole. Left to save_'s own destructor it would happen
// later, when QWidget deletes its children; that destructor now finds nothing waiting.
DeviceProfileRow::~DeviceProfileRow()
{
    save_->flush();
}

void DeviceProfileRow::refresh()
{
    if (!device_)
        return;
    const DeviceScanRules rules = DeviceScanRules::fromJson(device_->rulesJSON());
    {
        const QSignalBlocker quiet(picker_);
        picker_->setItemText(0, QStringLiteral("Use global (") +
                                    CaptureProfileTexts::title(ScanOptions::loadDefaults(app_.defaults()).profile) +
                                    QStringLiteral(")"));
        // A device without its own profile gets the tag of entry 0, so the picker shows "Use
        // global"; the description and cost below come from the effective options, so they fit
        // both cases.
        const QString tag = rules.profile ? ScanProfiles::toRaw(*rules.profile) : QString();
        picker_->setCurrentIndex(picker_->findData(tag));
    }
    const ScanOptions options = app_.effectiveOptions(*device_);
    description_->setText(CaptureProfileTexts::description(options.profile));
    cost_->setText(CaptureCostLine::text(options, mix_));
}

void DeviceProfileRow::choose(int index)
{
    if (!device_ || index < 0)
        return;
    // Starts from the device's current rules, so that setting the profile does not discard the
    // others.
    DeviceScanRules rules = DeviceScanRules::fromJson(device_->rulesJSON());
    rules.profile = ScanProfiles::fromRaw(picker_->itemData(index).toString());
    const QString json = rules.json();
    // Picking the profile already stored writes and saves nothing, unless the stored text differs
    // from its normalised form.
    if (json != device_->rulesJSON()) {
        device_->setRulesJSON(json);
        save_->changed();
    }
    refresh();
}

// Each load takes the next number, and an answer counts only if its number is still the latest: if
// load 3 starts before load 2 has answered, the result of 2 is dropped whenever it arrives. A
// failed read lands as no mix and replaces an older one.
void DeviceProfileRow::loadMix()
{
    if (!device_)
        return;
    const uint64_t load = ++mixLoad_;
    QPointer<DeviceProfileRow> self(this);
    auto landed = [self, load](std::optional<ScanCostModel::Mix> m) {
        if (!self || load != self->mixLoad_)
            return;
        // A mix of 0 files and 0 folders is turned into no mix, so an empty device is estimated
        // just as after a failed read.
        if (m && m->files + m->folders < 1)
            m.reset();
        self->mix_ = m;
        ++self->mixLoadsLanded_;
        self->refresh();
        emit self->mixLoaded();
    };
    app_.store()
        .scanMix(device_->idText())
        .then(appContext(), whileAlive(this, [landed](const ScanCostModel::Mix& m) { landed(m); }))
        .onFailed(appContext(), whileAlive(this, [landed] { landed(std::nullopt); }));
}

void DeviceProfileRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        ScanConfigStyle::retint(this);
    QWidget::changeEvent(event);
}

} // namespace qm
