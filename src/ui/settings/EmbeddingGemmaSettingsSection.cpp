/*
 * Runs the settings group for an optional downloadable model: licence acceptance, download with
 * progress, cancelling, uninstalling, and the preference for using it. The download runs on a
 * worker thread, which touches no widget; progress and outcome are posted to the main thread
 * together with the run's number, and reports of a replaced run are dropped by that number. All
 * visible state is drawn by updateView() from the members and the store, so each method changes
 * its members first and calls it last. Choices that affect the model's registration are stored in
 * the defaults before refreshRegistration() is called, because the runtime is given only those
 * defaults.
 */
#include "EmbeddingGemmaSettingsSection.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "Defaults.h"
#include "Desktop.h"
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaRuntime.h"
#include "ScaledFont.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace qm {

namespace {

// These are the keys under which the three choices are stored. With another spelling, choices
// saved earlier would no longer be found and would read as false.
const QString kPrefer = QStringLiteral("preferEmbeddingGemma");
const QString kMedia = QStringLiteral("embeddingGemmaIncludeMedia");
const QString kAccepted = QStringLiteral("embeddingGemmaLicenseAccepted");
// The progress bar counts in thousandths: a fraction of 0.25 is drawn as 250.
constexpr int kBarScale = 1000;

using FileStatus = EmbeddingGemmaStore::FileStatus;

} // namespace

namespace EmbeddingSectionText {

// An installed file is shown with the size given by its manifest entry, an incomplete one with the
// byte count from its status. A state outside the three cases gives an empty text.
QString statusText(const FileStatus& status, const EmbeddingGemmaManifest::File& file)
{
    switch (status.state) {
    case FileStatus::State::notInstalled:
        return QStringLiteral("Not installed");
    case FileStatus::State::installed:
        return QStringLiteral("Installed (") + ByteCountFormat::format(file.bytes) + QLatin1Char(')');
    case FileStatus::State::incomplete:
        return QStringLiteral("Incomplete (") + ByteCountFormat::format(status.bytes) + QLatin1Char(')');
    }
    return {};
}

// A total below 1 counts as unknown and gives 0, which also avoids a division by zero. The upper
// limit keeps the bar in range if more arrives than was announced: 150 of 100 bytes gives 1.0 and
// not 1.5.
double fraction(const EmbeddingGemmaProgress& progress)
{
    if (progress.bytesTotal < 1)
        return 0;
    return std::min(1.0, double(progress.bytesDone) / double(progress.bytesTotal));
}

QString bytesLine(const EmbeddingGemmaProgress& progress)
{
    return ByteCountFormat::format(progress.bytesDone) + QStringLiteral(" of ")
           + ByteCountFormat::format(progress.bytesTotal);
}

} // namespace EmbeddingSectionText

// Stored choices are read first, then the widgets are built and set from them, and only then are
// the signals connected. Setting the boxes therefore neither writes the defaults nor starts any
// indexing.
EmbeddingGemmaSettingsSection::EmbeddingGemmaSettingsSection(AppState& app, QWidget* parent)
    : QGroupBox(QStringLiteral("Optional stronger model (direct build)"), parent), app_(app)
{
    setObjectName(QStringLiteral("embeddingGemmaSection"));
    // The worker's completion dereferences this pointer, so it must never be null when a download
    // starts. setDownloadEnvironment() restores it for the same reason.
    environment_.defaults = &app_.defaults();
    const Defaults& d = app_.defaults();
    prefer_ = d.boolean(kPrefer, false);
    includeMedia_ = d.boolean(kMedia, false);
    licenseAccepted_ = d.boolean(kAccepted, false);

    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(8);
    QLabel* intro = PaneFormKit::caption(
        QStringLiteral("Default meaning search uses the built-in model only. EmbeddingGemma 2 can be downloaded for "
                       "this computer only. Weights are never bundled. Have a lawyer review the model card and Gemma "
                       "terms before any commercial use; redistribution of the model is not supported."),
        font());
    tints_.add(intro, Tint::Secondary);
    rows->addWidget(intro);

    auto* acceptLine = new QHBoxLayout;
    accept_ = new QCheckBox(QStringLiteral("I accept the EmbeddingGemma license notice"));
    accept_->setObjectName(QStringLiteral("acceptLicense"));
    accept_->setChecked(licenseAccepted_);
    auto* read = new QPushButton(QStringLiteral("Read license notice…"));
    read->setObjectName(QStringLiteral("readLicense"));
    acceptLine->addWidget(accept_);
    acceptLine->addSpacing(12);
    acceptLine->addWidget(read);
    acceptLine->addStretch(1);
    rows->addLayout(acceptLine);

    textStatus_ = new QLabel;
    textStatus_->setObjectName(QStringLiteral("textModelStatus"));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Text model"), textStatus_));
    projectorStatus_ = new QLabel;
    projectorStatus_->setObjectName(QStringLiteral("projectorStatus"));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Media projector"), projectorStatus_));
    // Beside its label like the other values: a right-aligned block of
    // several lines read as detached from the row.
    helper_ = PaneFormKit::caption(QString(), font());
    helper_->setObjectName(QStringLiteral("inferenceHelper"));
    helper_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Inference helper"), helper_, Qt::AlignTop));

    // The size in the label comes from the built-in manifest entry, even if a replaced environment
    // later supplies other files.
    media_ = new QCheckBox(QStringLiteral("Also download image/audio projector (~")
                           + ByteCountFormat::format(EmbeddingGemmaManifest::mediaProjector().bytes)
                           + QLatin1Char(')'));
    media_->setObjectName(QStringLiteral("includeMedia"));
    media_->setChecked(includeMedia_);
    rows->addWidget(media_);
    preferToggle_ = new QCheckBox(QStringLiteral("Prefer EmbeddingGemma when ready"));
    preferToggle_->setObjectName(QStringLiteral("preferGemma"));
    preferToggle_->setChecked(prefer_);
    rows->addWidget(preferToggle_);

    // Phase, bar and byte line sit in one box, so updateView() can hide them together until there
    // is progress to show.
    progressBox_ = new QWidget;
    progressBox_->setObjectName(QStringLiteral("downloadProgress"));
    auto* pl = new QVBoxLayout(progressBox_);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(3);
    phase_ = new QLabel;
    phase_->setObjectName(QStringLiteral("downloadPhase"));
    phase_->setFont(scaledFont(font(), 0.85));
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("downloadBar"));
    bar_->setRange(0, kBarScale);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bytes_ = PaneFormKit::caption(QString(), font());
    bytes_->setObjectName(QStringLiteral("downloadBytes"));
    tints_.add(bytes_, Tint::Secondary);
    pl->addWidget(phase_);
    pl->addWidget(bar_);
    pl->addWidget(bytes_);
    rows->addWidget(progressBox_);
    errorText_ = PaneFormKit::caption(QString(), font());
    errorText_->setObjectName(QStringLiteral("downloadError"));
    tints_.add(errorText_, Tint::Red);
    rows->addWidget(errorText_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelDownload"));
    download_ = new QPushButton;
    download_->setObjectName(QStringLiteral("download"));
    uninstall_ = new QPushButton(QStringLiteral("Uninstall Model…"));
    uninstall_->setObjectName(QStringLiteral("uninstall"));
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"));
    show->setObjectName(QStringLiteral("showModelFolder"));
    buttons->addWidget(cancel_);
    buttons->addWidget(download_);
    buttons->addWidget(uninstall_);
    buttons->addWidget(show);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    QLabel* pinned = PaneFormKit::caption(
        QStringLiteral("Pinned ") + EmbeddingGemmaManifest::repository + QStringLiteral(" @ ")
            + EmbeddingGemmaManifest::revision.left(12)
            + QStringLiteral(". Checksums verified after download. Text embeddings use llama-server (or "
                             "llama-embedding) when the helper is available; media projector is stored for a later "
                             "multimodal pass. The built-in model stays the default until you prefer Gemma."),
        font(), 0.75);
    pinned->setObjectName(QStringLiteral("pinnedNote"));
    tints_.add(pinned, Tint::Secondary);
    rows->addWidget(pinned);
    tints_.apply(palette());

    // The choice is stored before the registration is refreshed. The view is redrawn because
    // acceptance is what enables the download button.
    connect(accept_, &QCheckBox::toggled, this, [this](bool on) {
        licenseAccepted_ = on;
        app_.defaults().set(kAccepted, on);
        refreshRegistration();
        updateView();
    });
    connect(read, &QPushButton::clicked, this, &EmbeddingGemmaSettingsSection::showLicense);
    // Only recorded: the next startDownload() reads it. A run under way keeps the value it was
    // started with, and the box is disabled meanwhile.
    connect(media_, &QCheckBox::toggled, this, [this](bool on) {
        includeMedia_ = on;
        app_.defaults().set(kMedia, on);
    });
    // Switching the preference either way refreshes the registration first and then starts the
    // indexing, so that the indexing begins with the new registration in place.
    connect(preferToggle_, &QCheckBox::toggled, this, [this](bool on) {
        prefer_ = on;
        app_.defaults().set(kPrefer, on);
        refreshRegistration();
        app_.startSemanticIndexing();
    });
    connect(download_, &QPushButton::clicked, this, &EmbeddingGemmaSettingsSection::startDownload);
    connect(cancel_, &QPushButton::clicked, this, &EmbeddingGemmaSettingsSection::cancelDownload);
    connect(uninstall_, &QPushButton::clicked, this, &EmbeddingGemmaSettingsSection::confirmUninstall);
    connect(show, &QPushButton::clicked, this,
            [this] { app_.desktop().reveal({EmbeddingGemmaStore::root()}); });
    updateView();
}

// Nothing is cancelled here. A download under way goes on without the section, since the worker
// holds its job by shared pointer and reaches the section only through a QPointer.
EmbeddingGemmaSettingsSection::~EmbeddingGemmaSettingsSection() = default;

// Replaces where downloads come from and go to. A run already started is not affected, because it
// works on its own copy. The view is redrawn since the new environment may name other files.
void EmbeddingGemmaSettingsSection::setDownloadEnvironment(EmbeddingGemmaDownloader::Environment environment)
{
    environment_ = std::move(environment);
    if (!environment_.defaults)
        environment_.defaults = &app_.defaults();
    updateView();
}

// Asks for the list with the media file included and relies on its order: the text model first,
// the projector second. An environment without a file list uses the manifest's, and an empty list
// falls back to the manifest's text model.
EmbeddingGemmaManifest::File EmbeddingGemmaSettingsSection::textFile() const
{
    const auto files = environment_.files ? environment_.files(true) : EmbeddingGemmaManifest::files(true);
    return files.empty() ? EmbeddingGemmaManifest::textModel() : files.front();
}

// The projector is the second entry, so a list of one file falls back to the manifest's own entry.
EmbeddingGemmaManifest::File EmbeddingGemmaSettingsSection::projectorFile() const
{
    const auto files = environment_.files ? environment_.files(true) : EmbeddingGemmaManifest::files(true);
    return files.size() < 2 ? EmbeddingGemmaManifest::mediaProjector() : files[1];
}

// Replaces any earlier run by a new one and returns at once. The earlier run is told to stop here,
// but it is the new worker that waits for it, so the main thread never blocks. Everything the
// worker needs is copied into locals first, since the section may be gone before it ends.
void EmbeddingGemmaSettingsSection::startDownload()
{
    error_.reset();
    running_ = true;
    const std::shared_ptr<Job> previous = job_;
    // The flag must be set before the new worker waits; otherwise it would sit through the whole
    // earlier download.
    if (previous)
        previous->cancelled = true;
    auto job = std::make_shared<Job>();
    job_ = job;
    // Numbers rise by one with each start. If run 1 is replaced by run 2, a late report from run 1
    // still carries 1, no longer equals jobNumber_, and is ignored.
    const uint64_t number = ++jobNumber_;
    const bool media = includeMedia_;
    const EmbeddingGemmaDownloader::Environment environment = environment_;
    QPointer<EmbeddingGemmaSettingsSection> self(this);
    QPointer<AppState> app(&app_);
    // The worker posts through the application object, which outlives any
    // section; the section is looked for again on the main thread.
    job->done = QtConcurrent::run([job, previous, media, environment, self, app, number] {
        // Only one run may go at a time; a cancelled one ends quickly.
        if (previous)
            previous->done.waitForFinished();
        std::optional<QString> failure;
        // All exceptions are turned into a message here, so the completion below is posted after a
        // failure too. Without it the section would stay in its running state.
        try {
            EmbeddingGemmaDownloader::run(
                media, [job] { return job->cancelled.load(); },
                [self, job, number](const EmbeddingGemmaProgress& p) {
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, job, number, p] {
                        // Checked again on the main thread: a report may still be queued when the
                        // user cancels, and would overwrite the "Cancelled" line.
                        if (self && !job->cancelled)
                            self->progressed(number, p);
                    });
                },
                environment);
        } catch (const EmbeddingGemmaDownloadError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("The download failed.");
        }
        const Defaults* defaults = environment.defaults;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, app, number, failure, defaults] {
            // This part depends on the application state and not on the section, so a model that
            // finishes downloading after the settings were closed is still registered and indexed.
            // The registration comes first, as the indexing builds on it.
            if (!failure && app) {
                EmbeddingGemmaRuntime::refreshRegistration(*defaults);
                app->startSemanticIndexing();
            }
            if (self)
                self->ended(number, failure);
        });
    });
    updateView();
}

// Sets the flag and shows the result at once without waiting; the worker stops when it next asks.
// The last byte counts are kept so the bar does not jump back. If no progress had arrived yet they
// are zero, and fraction() gives 0.
void EmbeddingGemmaSettingsSection::cancelDownload()
{
    if (job_)
        job_->cancelled = true;
    running_ = false;
    const EmbeddingGemmaProgress last = progress_.value_or(EmbeddingGemmaProgress{});
    progress_ = EmbeddingGemmaProgress{QStringLiteral("Cancelled"), last.bytesDone, last.bytesTotal};
    updateView();
}

// Reached on the main thread through the posted calls, so members and widgets can be changed
// without a lock.
void EmbeddingGemmaSettingsSection::progressed(uint64_t number, const EmbeddingGemmaProgress& progress)
{
    if (number != jobNumber_)
        return;
    progress_ = progress;
    updateView();
}

// The number check matters most here: the end of a replaced run would otherwise clear running_ and
// bring back the download button while its successor is still working.
void EmbeddingGemmaSettingsSection::ended(uint64_t number, const std::optional<QString>& failure)
{
    if (number != jobNumber_)
        return;
    running_ = false;
    // Success carries an empty optional, which also clears the error line. The registration itself
    // was refreshed just before this call, so only the signal is left to send.
    error_ = failure;
    if (!failure)
        emit registrationChanged();
    updateView();
}

// The runtime sees only the defaults, not the members, so a changed choice must be stored before
// this call. Listeners are told afterwards, when the new registration is in place.
void EmbeddingGemmaSettingsSection::refreshRegistration()
{
    EmbeddingGemmaRuntime::refreshRegistration(app_.defaults());
    emit registrationChanged();
}

// File states are not cached in the section, so a redraw is enough to pick up files that changed
// on disk.
void EmbeddingGemmaSettingsSection::refreshStatuses()
{
    updateView();
}

// Draws everything from the members, the store and the inference helper, and can be called at any
// time on the main thread. It ends by sending stateChanged each time, so a slot directly connected
// to that signal must not call back into this method or refreshStatuses(), or the two would
// recurse.
void EmbeddingGemmaSettingsSection::updateView()
{
    const EmbeddingGemmaManifest::File text = textFile();
    const EmbeddingGemmaManifest::File projector = projectorFile();
    const FileStatus textState = EmbeddingGemmaStore::status(text);
    const FileStatus projectorState = EmbeddingGemmaStore::status(projector);
    const bool textInstalled = textState.state == FileStatus::State::installed;
    textStatus_->setText(EmbeddingSectionText::statusText(textState, text));
    projectorStatus_->setText(EmbeddingSectionText::statusText(projectorState, projector));
    helper_->setText(EmbeddingGemmaInference::statusLine());
    // An installed model is of use only with a helper program to run it. Unless both are there,
    // the helper line is orange; the new tint takes effect with the apply() at the end.
    const bool served = textInstalled && EmbeddingGemmaInference::resolveBinary().has_value();
    tints_.add(helper_, served ? Tint::Secondary : Tint::Orange);

    media_->setEnabled(!running_);
    {
        // Without the blocker a change of the box would run its handler, which stores the
        // preference and starts indexing.
        const QSignalBlocker block(preferToggle_);
        preferToggle_->setChecked(prefer_);
    }
    preferToggle_->setEnabled(EmbeddingGemmaStore::readyForQueries(app_.defaults()));

    // Progress stays set after a run ends, so the last phase or "Cancelled" remains readable
    // beside the buttons.
    progressBox_->setVisible(progress_.has_value());
    if (progress_) {
        phase_->setText(progress_->phase);
        // The conversion cuts off the decimals: a fraction of 0.2567 becomes 256 of 1000.
        bar_->setValue(int(EmbeddingSectionText::fraction(*progress_) * kBarScale));
        bytes_->setText(EmbeddingSectionText::bytesLine(*progress_));
    }
    errorText_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));

    // Cancel takes the place of the download and uninstall buttons during a run, so files cannot
    // be uninstalled from here while they are being written.
    cancel_->setVisible(running_);
    download_->setVisible(!running_);
    uninstall_->setVisible(!running_);
    // Both wordings start the same startDownload(); only the label tells a first download from a
    // check of existing files.
    download_->setText(textInstalled ? QStringLiteral("Verify / Repair Download")
                                     : QStringLiteral("Download Text Model…"));
    download_->setEnabled(licenseAccepted_);
    // One installed file of the two is enough to offer the uninstall.
    uninstall_->setEnabled(textInstalled || projectorState.state == FileStatus::State::installed);
    tints_.apply(palette());
    emit stateChanged();
}

// Only shows the text: closing the dialog does not accept the licence, which is done by the check
// box alone. open() returns at once, so the dialog lives on the heap and deletes itself when
// closed.
void EmbeddingGemmaSettingsSection::showLicense()
{
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("licenseNotice"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("EmbeddingGemma license"));
    sheet->setFixedSize(480, 360);
    auto* column = new QVBoxLayout(sheet);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget;
    auto* text = new QVBoxLayout(body);
    text->setContentsMargins(12, 12, 12, 12);
    auto* notice = new QLabel(QStringLiteral(
        "EmbeddingGemma 2 model cards list Apache-2.0 and ask deployers to follow the Gemma Prohibited Use Policy. "
        "Quillmarsh downloads the files only after you acknowledge this, stores them in the data folder, and never "
        "redistributes the weights. This is not legal advice. Commercial redistribution of the model is not "
        "supported. Ask a lawyer before relying on this for a paid product."));
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    text->addWidget(notice);
    const auto link = [this](const QString& title, const QUrl& url) {
        // Both values go into a single arg() call, so percent escapes inside the address are not
        // taken for place markers. The address is escaped because it stands inside an HTML
        // attribute.
        auto* l = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString().toHtmlEscaped(), title));
        l->setTextFormat(Qt::RichText);
        // QLabel does not open links by itself unless told to, so the click is passed to the
        // application's desktop object.
        connect(l, &QLabel::linkActivated, this, [this](const QString& href) { app_.desktop().open(QUrl(href)); });
        return l;
    };
    text->addWidget(link(QStringLiteral("Model card"), EmbeddingGemmaManifest::modelCardURL(app_.defaults())));
    text->addWidget(
        link(QStringLiteral("Gemma Prohibited Use Policy"), EmbeddingGemmaManifest::prohibitedUseURL(app_.defaults())));
    text->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll);
    auto* done = new QDialogButtonBox;
    done->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    connect(done, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    column->addWidget(done);
    sheet->open();
}

// Nothing is removed until the user confirms; the work is in the callback.
void EmbeddingGemmaSettingsSection::confirmUninstall()
{
    PaneFormKit::askToConfirm(
        window(),
        {QStringLiteral("uninstallConfirm"), QStringLiteral("Remove downloaded EmbeddingGemma files?"),
         QStringLiteral("Catalog vectors are kept. Meaning search falls back to the built-in model."),
         QStringLiteral("Uninstall"), QStringLiteral("confirmUninstall")},
        this, [this] {
            try {
                EmbeddingGemmaStore::uninstall();
            } catch (...) {
                // What is left shows in the statuses.
            }
            // Runs after a failed uninstall too, since some files may already be gone. The
            // registration is brought up to date before the view is drawn, because the view asks
            // the store what is ready.
            refreshRegistration();
            updateView();
        });
}

// A palette change only needs the tints again: there is no pre-coloured icon here, so a full
// updateView(), with its file checks and signal, is not called for.
void EmbeddingGemmaSettingsSection::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tints_.apply(palette());
}

} // namespace qm
