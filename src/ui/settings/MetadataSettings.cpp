/*
 * Builds the pane for the default capture options and the thumbnail cache. The capture controls
 * share one ScanOptionsBinding; its changed signal merges the edited fields into the stored
 * defaults and then refreshes the pane. Showing thumbnails is kept apart, in DisplayPrefs, whose
 * changes also lead to a refresh. The cache size is measured on a worker, and a running number
 * decides whether a result is still wanted when it arrives.
 */
#include "MetadataSettings.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CaptureViews.h"
#include "CatalogStore.h"
#include "ContentIndexSection.h"
#include "DisplayPrefs.h"
#include "FileSizes.h"
#include "ScanOptionsBinding.h"
#include "ThumbnailStore.h"
#include "TintedCaption.h"
#include "WhileAlive.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace qm {

// The binding is made before the sections, which all take a reference to it. The first refresh
// comes last, when the check boxes and the size label it fills exist.
MetadataSettings::MetadataSettings(AppState& app, QWidget* parent) : QScrollArea(parent), app_(app)
{
    setObjectName(QStringLiteral("metadataSettings"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read once: later changes of the stored set made elsewhere are not
    // read back, though each save still starts from what is stored.
    options_ = new ScanOptionsBinding(ScanOptions::loadDefaults(app_.defaults()), this);

    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(12);

    auto* profile = new QGroupBox(QStringLiteral("Default capture profile"));
    profile->setObjectName(QStringLiteral("defaultProfileSection"));
    auto* profileRows = new QVBoxLayout(profile);
    profileRows->addWidget(new CaptureProfilePicker(*options_, std::nullopt, true));
    profileRows->addWidget(new TintedCaption(QStringLiteral(
        "Used for every device that has no profile of its own (Settings > Devices). Scanning once at Deep is the only "
        "way to capture some things from a drive that is later unplugged.")));
    form->addWidget(profile);
    form->addWidget(new CaptureCustomSections(*options_));
    form->addWidget(new ContentIndexSection(*options_));

    auto* thumbs = new QGroupBox(QStringLiteral("Thumbnails"));
    thumbs->setObjectName(QStringLiteral("thumbnailSection"));
    auto* thumbRows = new QVBoxLayout(thumbs);
    thumbRows->setSpacing(6);
    generate_ = new QCheckBox(QStringLiteral("Generate thumbnails while scanning (images, video, PDF)"));
    generate_->setObjectName(QStringLiteral("generateThumbnailsWhileScanning"));
    // Only edits the shared options. Writing to the defaults is left to the changed handler below,
    // the one place that saves.
    connect(generate_, &QCheckBox::toggled, this,
            [this](bool on) { options_->edit([on](ScanOptions& o) { o.generateThumbnails = on; }); });
    thumbRows->addWidget(generate_);
    // A display preference of its own, not part of the capture defaults.
    show_ = new QCheckBox(QStringLiteral("Show thumbnails in the interface"));
    show_->setObjectName(QStringLiteral("showThumbnails"));
    connect(show_, &QCheckBox::toggled, this, [this](bool on) { app_.display().setShowThumbnails(on); });
    thumbRows->addWidget(show_);
    auto* cacheRow = new QHBoxLayout;
    cacheRow->addWidget(new QLabel(QStringLiteral("Thumbnail cache")));
    cacheRow->addStretch(1);
    cache_ = new QLabel;
    cache_->setObjectName(QStringLiteral("thumbnailCacheSize"));
    cacheRow->addWidget(cache_);
    thumbRows->addLayout(cacheRow);
    auto* clear = new QPushButton(QStringLiteral("Clear Thumbnail Cache..."));
    clear->setObjectName(QStringLiteral("clearThumbnailCache"));
    // Push buttons in a dialog are auto-default, so Enter pressed elsewhere could otherwise open
    // the clearing question.
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &MetadataSettings::confirmClearThumbnails);
    thumbRows->addWidget(clear, 0, Qt::AlignLeft);
    form->addWidget(thumbs);
    form->addStretch(1);
    setWidget(content);

    // Saving first means the stored defaults are up to date by the time the controls are. The
    // refresh can't loop back here, as it blocks the check boxes' signals.
    connect(options_, &ScanOptionsBinding::changed, this, [this] {
        save();
        refresh();
    });
    connect(&app_.display(), &DisplayPrefs::changed, this, &MetadataSettings::refresh);
    refresh();
}

// Copies the fields this pane owns over the stored set; whatever else ScanOptions holds keeps its
// stored value. A capture field added to ScanOptions must be listed here too, or editing it in
// this pane is never saved.
ScanOptions MetadataSettings::mergeCaptureFields(ScanOptions stored, const ScanOptions& c)
{
    stored.profile = c.profile;
    stored.extractMetadata = c.extractMetadata;
    stored.hashMode = c.hashMode;
    stored.generateThumbnails = c.generateThumbnails;
    stored.indexContent = c.indexContent;
    stored.contentMaxFileBytes = c.contentMaxFileBytes;
    stored.contentMaxChars = c.contentMaxChars;
    stored.contentExtensions = c.contentExtensions;
    stored.classifyImages = c.classifyImages;
    stored.snippetChars = c.snippetChars;
    stored.ocrScreenshots = c.ocrScreenshots;
    stored.ocrAllImages = c.ocrAllImages;
    stored.perceptualHashes = c.perceptualHashes;
    stored.videoKeyframes = c.videoKeyframes;
    stored.placeNames = c.placeNames;
    stored.transcribeAudio = c.transcribeAudio;
    stored.listArchives = c.listArchives;
    return stored;
}

const ScanOptions& MetadataSettings::options() const
{
    return options_->value();
}

QString MetadataSettings::thumbBytesText() const
{
    return cache_->text();
}

// Loads the stored set afresh on each save instead of writing the pane's own copy whole, so
// options outside the capture fields that were changed elsewhere since the pane opened are not
// undone.
void MetadataSettings::save()
{
    // Undecodable stored defaults come back as the built-in ones, and the
    // merged value replaces them.
    ScanOptions::saveDefaults(mergeCaptureFields(ScanOptions::loadDefaults(app_.defaults()), options_->value()),
                              app_.defaults());
}

void MetadataSettings::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Those don't walk the folder again; showing the pane from within the program does.
    if (!event->spontaneous())
        measure();
}

// Walking the folder can take long, so it runs on a worker and the label keeps its last size until
// then. Each call takes a new number: if the pane is shown twice, results carry 1 and 2, and 1
// arriving late finds measurement_ at 2 and is dropped.
void MetadataSettings::measure()
{
    const uint64_t ticket = ++measurement_;
    // Read here so that the worker gets only a string and touches neither the pane nor the store.
    const QString folder = app_.store().thumbnails().directory();
    QtConcurrent::run([folder] {
        return FileSizes::directorySize(folder);
    }).then(appContext(), whileAlive(this, [this, ticket](int64_t bytes) {
        if (ticket != measurement_)
            return;
        thumbBytes_ = bytes;
        refresh();
        emit measured();
    }));
}

void MetadataSettings::confirmClearThumbnails()
{
    // One question at a time: open() below doesn't block, so the button could be clicked again
    // while the box is up.
    if (confirm_)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("clearThumbnailsConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Clear all stored thumbnails?"));
    box->setInformativeText(
        QStringLiteral("Thumbnails are only regenerated when items change or are rescanned from scratch."));
    QPushButton* clear = box->addButton(QStringLiteral("Clear Thumbnails"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("clearThumbnails"));
    box->addButton(QMessageBox::Cancel);
    // Enter cancels, so clearing takes a deliberate choice of the other button.
    box->setDefaultButton(QMessageBox::Cancel);
    confirm_ = box;
    // Either button closes it; only the destructive one clears.
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* b) {
        if (b == clear)
            clearThumbnails();
    });
    // finished comes for either button and for Escape, so the guard at the top lets the next click
    // through. The box deletes itself on closing, and the pointer must not be used after that.
    connect(box, &QMessageBox::finished, this, [this] { confirm_ = nullptr; });
    box->open();
}

// The files go first and the revision is raised afterwards, so whatever reloads on the new
// revision finds the thumbnails already gone.
void MetadataSettings::clearThumbnails()
{
    app_.store().thumbnails().removeAll();
    app_.mutateCatalogRevision([](qint64& r) { ++r; });
    app_.refreshDeviceCache();
    app_.startSemanticIndexing();
    // Not measured again until the pane is next shown; a measurement still
    // on its way would show the old size.
    ++measurement_;
    // Zero is put in directly, without a new walk of the folder.
    thumbBytes_ = 0;
    refresh();
}

// Brings the controls in line with the options, the display preference and the last known size.
// The blockers are needed because setChecked emits toggled on a change, which would send the value
// back as if the user had clicked.
void MetadataSettings::refresh()
{
    {
        const QSignalBlocker block(generate_);
        generate_->setChecked(options_->value().generateThumbnails);
    }
    {
        const QSignalBlocker block(show_);
        show_->setChecked(app_.display().showThumbnails());
    }
    cache_->setText(ByteCountFormat::format(thumbBytes_));
}

} // namespace qm
