#include "DeviceProfileRow.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CaptureProfileTexts.h"
#include "CatalogStore.h"
#include "DeferredRegistrySave.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "ScanConfigStyle.h"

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

// The drive the estimate assumes when the device has nothing catalogued.
ScanCostModel::Mix typicalMix()
{
    ScanCostModel::Mix m;
    m.files = 85000;
    m.folders = 15000;
    m.images = 20000;
    m.screenshots = 1500;
    m.videos = 1500;
    m.audio = 4000;
    m.pdfs = 4000;
    m.textFiles = 12000;
    m.archives = 800;
    return m;
}

} // namespace

QString DeviceProfileTexts::costLine(const ScanOptions& options, const std::optional<ScanCostModel::Mix>& mix,
                                     const QLocale& locale)
{
    const ScanCostModel::Mix m = mix.value_or(typicalMix());
    const ScanCostEstimate e = ScanCostModel::estimate(options, m, mix.has_value(), 4.0);
    const QString items = locale.toString(qlonglong(m.files + m.folders));
    const QString size = ByteCountFormat::file(e.bytes);
    if (!mix)
        return QStringLiteral("About ") + e.durationText() + QStringLiteral(" and ") + size +
               QStringLiteral(" of catalog per ") + items + QStringLiteral(" items.");
    return QStringLiteral("About ") + e.durationText() + QStringLiteral(" for ") + items +
           QStringLiteral(" items, catalog grows by about ") + size + QStringLiteral(".");
}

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

    auto* costRow = new QWidget;
    costRow->setObjectName(QStringLiteral("deviceCostLine"));
    costRow->setToolTip(QStringLiteral("A rough estimate for a first scan on a fast local drive. Network drives and "
                                       "slow disks take longer. Later scans only touch what changed."));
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
        const QString tag = rules.profile ? ScanProfiles::toRaw(*rules.profile) : QString();
        picker_->setCurrentIndex(picker_->findData(tag));
    }
    const ScanOptions options = app_.effectiveOptions(*device_);
    description_->setText(CaptureProfileTexts::description(options.profile));
    cost_->setText(DeviceProfileTexts::costLine(options, mix_, locale()));
}

void DeviceProfileRow::choose(int index)
{
    if (!device_ || index < 0)
        return;
    DeviceScanRules rules = DeviceScanRules::fromJson(device_->rulesJSON());
    rules.profile = ScanProfiles::fromRaw(picker_->itemData(index).toString());
    const QString json = rules.json();
    if (json != device_->rulesJSON()) {
        device_->setRulesJSON(json);
        save_->changed();
    }
    refresh();
}

void DeviceProfileRow::loadMix()
{
    if (!device_)
        return;
    const uint64_t load = ++mixLoad_;
    QPointer<DeviceProfileRow> self(this);
    auto landed = [self, load](std::optional<ScanCostModel::Mix> m) {
        if (!self || load != self->mixLoad_)
            return;
        if (m && m->files + m->folders < 1)
            m.reset();
        self->mix_ = m;
        ++self->mixLoadsLanded_;
        self->refresh();
        emit self->mixLoaded();
    };
    app_.store()
        .scanMix(device_->idText())
        .then(this, [landed](const ScanCostModel::Mix& m) { landed(m); })
        .onFailed(this, [landed] { landed(std::nullopt); });
}

void DeviceProfileRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        ScanConfigStyle::retint(this);
    QWidget::changeEvent(event);
}

} // namespace qm
