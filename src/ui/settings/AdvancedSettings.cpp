/*
 * Lays out the Advanced settings tab and wires its controls straight to the stored defaults and
 * the app state, with no apply step. The constructor builds the sections from top to bottom; the
 * handlers it connects run later, and those that report do so through setStatus(), which fills a
 * line created last. The feature list can be rebuilt after construction: setToolFolders() replaces
 * the search folders and calls buildFeatures(), which clears the rows, probes again and fills
 * them.
 */
#include "AdvancedSettings.h"

#include "AppState.h"
#include "Defaults.h"
#include "DiskImageMounter.h"
#include "DisplayPrefs.h"
#include "ProcessRunner.h"
#include "ScanOptions.h"
#include "SettingsFormKit.h"
#include "SettingsLinks.h"
#include "SymbolIcons.h"
#include "TintedCaption.h"
#include "WhileAlive.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace AdvancedFeatures {

std::optional<QString> sevenZip(const QStringList& folders)
{
    return ProcessRunner::which({QStringLiteral("7zz"), QStringLiteral("7z"), QStringLiteral("7za"), QStringLiteral("7zr")},
                                folders);
}

bool canAttachImages()
{
    const DiskImageMounter::Environment env = DiskImageMounter::Environment::system();
    return env.udisksAvailable || env.isRoot;
}

// Turns probe results into display rows in their on-screen order. With attach false and no tool
// found the flags are false, true, false. The tool's path is not part of the rows.
QList<AdvancedFeature> rows(bool attach, const std::optional<QString>& sevenZipTool)
{
    return {
        {QStringLiteral("Mount disk images (loop devices)"), attach},
        // Backup machines are found by walking their folder layout, which
        // needs no tool.
        {QStringLiteral("Time Machine machine detection"), true},
        {QStringLiteral("7z archive listing (7-Zip)"), sevenZipTool.has_value()},
    };
}

} // namespace AdvancedFeatures

namespace {

// A check mark or a cross, drawn at paint time so it follows the palette:
// the check in the text colour, the cross in the dimmed one.
class FeatureMark : public QWidget {
public:
    explicit FeatureMark(bool available) : available_(available) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        SymbolIcons::icon(available_ ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"))
            .paint(&p, rect(), Qt::AlignCenter, available_ ? QIcon::Normal : QIcon::Disabled);
    }

private:
    bool available_;
};

} // namespace

// toolFolders_ is set in the initializer list because buildFeatures(), called from the body, reads
// it.
AdvancedSettings::AdvancedSettings(AppState& app, QWidget* parent)
    : QScrollArea(parent), app_(app), toolFolders_(ProcessRunner::searchFolders())
{
    setObjectName(QStringLiteral("AdvancedSettings"));
    using namespace SettingsForm;
    QVBoxLayout* form = column(*this);

    QVBoxLayout* disk = rows(section(form, QStringLiteral("Disk space")));
    // A value stored outside the range is shown as it is; the free-space
    // guard applies 200 for anything below 1.
    freeSpace_ = new SettingsStepper(50, 50000, 50, [](int64_t v) {
        return QStringLiteral("Pause scans, backups and indexing below %1 MB free").arg(v);
    });
    freeSpace_->setValue(app_.defaults().integer(QString::fromLatin1(minFreeKey), minFreeDefault));
    // Connected after setValue(), so loading the stored number cannot write it back through this
    // handler. A missing key shows minFreeDefault, which this code does not store until the user
    // steps.
    connect(freeSpace_, &SettingsStepper::stepped, this,
            [this](qint64 v) { app_.defaults().set(QString::fromLatin1(minFreeKey), v); });
    disk->addWidget(freeSpace_);
    disk->addWidget(caption(QStringLiteral("Checked on the volume that holds the catalog. Work resumes by itself "
                                           "when space is available. Nothing is ever left half written.")));

    QVBoxLayout* access = rows(section(form, QStringLiteral("Permissions")));
    access->addWidget(caption(QStringLiteral("To catalog external drives, network shares and protected folders, "
                                             "Quillmarsh needs permission to read them. The file access help "
                                             "explains how to give it.")));
    // Qualified because the member function button() hides the namespace's function of that name,
    // even with the using directive above.
    QPushButton* drives = SettingsForm::button(QStringLiteral("Drives and Volumes..."));
    QPushButton* folders = SettingsForm::button(QStringLiteral("Folders and Permissions..."));
    access->addWidget(sideBySide({drives, folders}));
    connect(drives, &QPushButton::clicked, this, [this] {
        SettingsLinks::openFileAccess(SettingsLinks::FileAccess::drivesAndVolumes, this);
    });
    connect(folders, &QPushButton::clicked, this, [this] {
        SettingsLinks::openFileAccess(SettingsLinks::FileAccess::foldersAndPermissions, this);
    });

    featureRows_ = rows(section(form, QStringLiteral("Features of this build")));
    buildFeatures();

    QVBoxLayout* maintenance = rows(section(form, QStringLiteral("Maintenance")));
    QPushButton* forget = SettingsForm::button(QStringLiteral("Forget Ignored Drives"));
    QPushButton* resetScan = SettingsForm::button(QStringLiteral("Reset Scan Defaults"));
    QPushButton* resetDisplay = SettingsForm::button(QStringLiteral("Reset Display Settings"));
    maintenance->addWidget(sideBySide({forget, resetScan, resetDisplay}));
    connect(forget, &QPushButton::clicked, this, [this] {
        // The list is removed before the refresh, so that the refresh already runs without it.
        // This handler sets no status text.
        app_.defaults().remove(QStringLiteral("ignoredVolumeKeys"));
        app_.refreshOnlineState();
    });
    connect(resetScan, &QPushButton::clicked, this, [this] {
        // Removing the key, rather than writing default values, leaves the choice of defaults to
        // the code that reads it.
        app_.defaults().remove(QString::fromLatin1(ScanOptions::defaultsKey));
        setStatus(QStringLiteral("Scan defaults were reset."));
    });
    connect(resetDisplay, &QPushButton::clicked, this, [this] {
        app_.display().reset();
        setStatus(QStringLiteral("Display settings were reset."));
    });

    QVBoxLayout* demo = rows(section(form, QStringLiteral("Demo and testing")));
    QPushButton* load = SettingsForm::button(QStringLiteral("Load Sample Data"));
    QPushButton* remove = SettingsForm::button(QStringLiteral("Remove Sample Data"));
    demo->addWidget(sideBySide({load, remove}));
    demo->addWidget(caption(QStringLiteral("Creates fake offline devices with thousands of items. Launch with "
                                           "-LoadSampleData YES to load them at startup.")));
    connect(load, &QPushButton::clicked, this, [this] {
        // The status follows whatever the run achieved, a failed one too.
        app_.loadSampleData().then(appContext(), whileAlive(this, [this](QFuture<void>) {
            setStatus(QStringLiteral("Sample devices created."));
            emit sampleDataDone();
        }));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        app_.removeSampleData();
        setStatus(QStringLiteral("Sample devices removed."));
        emit sampleDataDone();
    });

    // Created empty and hidden, so status() reports an empty text until the first setStatus(). It
    // goes one place before the end of the form's layout, not after its last item.
    status_ = caption(QString());
    status_->setFont(font());
    status_->hide();
    form->insertWidget(form->count() - 1, status_);
}

// Deletes and recreates the feature rows, so pointers to widgets inside them must not be kept
// across this call.
void AdvancedSettings::setToolFolders(const QStringList& folders)
{
    toolFolders_ = folders;
    buildFeatures();
}

// Searches all descendants for an exact match of the label and returns the first hit, or null.
// Changing a button's wording therefore breaks callers that look it up by the old text.
QPushButton* AdvancedSettings::button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QString AdvancedSettings::status() const
{
    // isHidden() is about the label's own hide(), so the text can be read even while the tab is
    // not on screen. isVisible() would be false then.
    return status_->isHidden() ? QString() : status_->text();
}

QString AdvancedSettings::sevenZipText() const
{
    return sevenZip_ ? sevenZip_->text() : QString();
}

void AdvancedSettings::buildFeatures()
{
    // takeAt() hands over the item but does not delete its widget, so both are deleted, the widget
    // first because it is reached through the item. An empty layout returns null and ends the
    // loop, which is why the first build works too.
    while (QLayoutItem* item = featureRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One lookup feeds both the 7z row's mark and the label below, so they cannot disagree.
    const std::optional<QString> tool = AdvancedFeatures::sevenZip(toolFolders_);
    features_ = AdvancedFeatures::rows(AdvancedFeatures::canAttachImages(), tool);
    for (const AdvancedFeature& f : features_) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new FeatureMark(f.available));
        auto* title = new QLabel(f.title);
        // The mark beside the title is only painted, so assistive tools get the state from here.
        title->setAccessibleDescription(f.available ? QStringLiteral("available") : QStringLiteral("not available"));
        layout->addWidget(title, 1);
        featureRows_->addWidget(row);
    }
    sevenZip_ = new QLabel(tool.value_or(QStringLiteral("not installed")));
    sevenZip_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    featureRows_->addWidget(SettingsForm::titled(QStringLiteral("7-Zip"), sevenZip_));
}

void AdvancedSettings::setStatus(const QString& text)
{
    status_->setText(text);
    status_->show();
}

} // namespace qm
