// The integrity check section of the device information sheet: one run of
// the verifier over the first mounted volume, on a worker, its result
// recorded in the catalog there and then, on the main thread, on the device
// fetched again by id, so a device removed during the run is left alone.
#include "DeviceInfoSheet.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "Device.h"
#include "DeviceVerifyTexts.h"
#include "RegistryStore.h"
#include "SheetStyle.h"
#include "VolumeRecord.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace qm {

namespace {

// What the worker hands to the main thread. No report means the verifier threw and error holds its
// message; the time is set only along with a report.
struct VerifyRun {
    std::optional<VerifyReport> report;
    QString error;
    QDateTime at;
};

} // namespace

// Makes just the empty body and its column; refreshVerify fills it and relies on the layout being
// this QVBoxLayout.
QWidget* DeviceInfoSheet::verifySection()
{
    verify_ = new QWidget;
    verify_->setObjectName(QStringLiteral("verifySection"));
    auto* column = new QVBoxLayout(verify_);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);
    return verify_;
}

// Rebuilds the whole section from isVerifying_, verifyError_ and verifyReport_, so callers change
// those fields first and then call this. Nothing here is updated in place.
void DeviceInfoSheet::refreshVerify()
{
    using namespace SheetStyle;
    if (!verify_)
        return;
    clearPart(verify_);
    auto* column = static_cast<QVBoxLayout*>(verify_->layout());
    column->addWidget(text(QStringLiteral("Re-reads cataloged files on the mounted drive (read-only) and compares them "
                                          "with stored SHA-256 or partial hashes. Files whose content changed without "
                                          "their size or date changing are flagged as possible bit rot."),
                           caption(font()), palette(), Tint::Secondary));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (isVerifying_) {
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("verifyProgress"));
        // An empty range turns the bar into a moving busy indicator; the verifier passes back no
        // progress to show.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(60, 10);
        row->addWidget(busy, 0, Qt::AlignVCenter);
        QLabel* caption = text(QStringLiteral("Verifying files..."), callout(font()), palette(), Tint::Secondary);
        caption->setObjectName(QStringLiteral("verifyCaption"));
        row->addWidget(caption, 1);
    } else {
        // Looked up afresh at each rebuild, so the button reflects the mounts as of the last
        // refresh. runVerify looks again when clicked.
        const bool none = mountedVolumes().isEmpty();
        auto* button = new QPushButton(QStringLiteral("Verify Connected Volume"));
        button->setObjectName(QStringLiteral("verifyButton"));
        // Push buttons in a dialog are auto-default, and Enter in a text field could otherwise
        // start a check.
        button->setAutoDefault(false);
        button->setEnabled(!none);
        connect(button, &QPushButton::clicked, this, &DeviceInfoSheet::runVerify);
        row->addWidget(button, 0);
        if (none) {
            QLabel* why = text(QStringLiteral("Connect the drive to verify its files."), caption(font()), palette(),
                               Tint::Secondary);
            why->setObjectName(QStringLiteral("verifyOffline"));
            row->addWidget(why, 1);
        } else {
            row->addStretch(1);
        }
    }
    column->addLayout(row);
    // Independent of the report below: runVerify clears only the error, so an earlier result stays
    // visible during a new run, and a failed one shows its message above it.
    if (verifyError_) {
        QLabel* error = text(*verifyError_, caption(font()), palette(), Tint::Red);
        error->setObjectName(QStringLiteral("verifyError"));
        column->addWidget(error);
    }
    if (!verifyReport_)
        return;
    const VerifyReport& r = *verifyReport_;
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    QLabel* result = text(DeviceInfoTexts::verifyResultLine(r), callout(font()), palette(),
                          DeviceInfoTexts::verifyResultTint(r));
    result->setObjectName(QStringLiteral("verifyResult"));
    // The tint is kept as a property too, so it can be read without working back from the label's
    // colours.
    result->setProperty("tint", int(DeviceInfoTexts::verifyResultTint(r)));
    column->addWidget(result);
    if (r.usedPartialHashes) {
        QLabel* partial = text(QStringLiteral("Some files only have a partial hash (first and last MB). Scan with Full "
                                              "SHA-256 for complete bit-rot coverage."),
                               caption(font()), palette(), Tint::Secondary);
        partial->setObjectName(QStringLiteral("verifyPartial"));
        column->addWidget(partial);
    }
    if (r.findings.isEmpty())
        return;
    auto* findings = new QWidget;
    findings->setObjectName(QStringLiteral("verifyFindings"));
    auto* list = new QVBoxLayout(findings);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(3);
    // Only the first shownFindings entries get a row; the result line above is made from the whole
    // report.
    for (qsizetype i = 0; i < r.findings.size() && i < DeviceInfoTexts::shownFindings; ++i) {
        const VerifyFinding& f = r.findings[i];
        auto* rowWidget = new QWidget;
        rowWidget->setObjectName(QStringLiteral("findingRow"));
        auto* h = new QHBoxLayout(rowWidget);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // Red is kept for bit rot; every other outcome is orange.
        const Tint tint = f.outcome == VerifyOutcome::bitRot ? Tint::Red : Tint::Orange;
        QLabel* label = text(DeviceInfoTexts::outcomeLabel(f.outcome), scaledFont(font(), 0.85, QFont::DemiBold),
                             palette(), tint);
        label->setObjectName(QStringLiteral("findingLabel"));
        label->setProperty("tint", int(tint));
        label->setWordWrap(false);
        h->addWidget(label, 0, Qt::AlignTop);
        QLabel* path = text(f.path, caption(font()), palette());
        path->setObjectName(QStringLiteral("findingPath"));
        // A path is arbitrary text, and one containing something like "<b>" could be taken for
        // rich text by QLabel's automatic detection.
        path->setTextFormat(Qt::PlainText);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(path, 1, Qt::AlignTop);
        if (const std::optional<QString> note = DeviceInfoTexts::copyNote(f)) {
            QLabel* copy = text(*note, scaledFont(font(), 0.78), palette(), Tint::Secondary);
            copy->setObjectName(QStringLiteral("findingCopies"));
            copy->setWordWrap(false);
            h->addWidget(copy, 0, Qt::AlignTop);
        }
        list->addWidget(rowWidget);
    }
    column->addWidget(findings);
}

// Starts the check and returns at once. The worker runs the verifier and writes to the catalog;
// the continuation then updates the device record and, if it still exists, the sheet. Does nothing
// without a mounted volume, during another run, or once the device is gone.
void DeviceInfoSheet::runVerify()
{
    const QList<std::pair<VolumeRecord*, QString>> volumes = mountedVolumes();
    if (volumes.isEmpty() || isVerifying_ || !device_)
        return;
    // Everything the worker needs is taken as plain values here, so it never touches the device or
    // volume records, which may be removed while it runs.
    const QString deviceText = device_->idText();
    const QUuid deviceID = deviceID_;
    const QString volumeText = volumes.front().first->idText();
    const QString root = volumes.front().second;
    // Captured as a bare pointer, so the store has to outlive the run.
    CatalogStore* store = &app_.store();
    // Set before the refresh, which then swaps the button for the busy bar; it also turns away a
    // second start.
    isVerifying_ = true;
    verifyError_.reset();
    refreshVerify();

    // A copy, so the run does not depend on the sheet's own member, which goes when the sheet is
    // destroyed.
    Verifier verifier = verifier_;
    QPointer<DeviceInfoSheet> sheet(this);
    AppState* app = &app_;
    QtConcurrent::run([verifier, store, deviceText, volumeText, root] {
        VerifyRun run;
        try {
            run.report = verifier(*store, deviceText, volumeText, root, DeviceInfoTexts::verifyLimits());
        } catch (const std::exception& e) {
            // A failed run leaves here, before anything is recorded: catalog and device keep their
            // previous verification.
            run.error = QString::fromUtf8(e.what());
            return run;
        }
        // Taken once, so the catalog entry and the device record carry the same time.
        run.at = RegistryRecord::now();
        try {
            store->recordVerification(deviceText, run.at, run.report->summaryLine());
        } catch (const std::exception&) {
            // The device record below still keeps the result.
        }
        return run;
    }).then(app, [sheet, app, deviceID](const VerifyRun& run) {
        // Not tied to the sheet: a check that ends after it closed is still
        // kept on the device.
        if (!run.report) {
            // The QPointer is examined only in this continuation, which runs in the thread of app,
            // never on the worker.
            if (sheet) {
                sheet->verifyError_ = run.error;
                sheet->isVerifying_ = false;
                sheet->refreshVerify();
                emit sheet->verifyEnded();
            }
            return;
        }
        if (sheet)
            sheet->verifyReport_ = run.report;
        // Fetched again: the record the run started with may have been
        // removed meanwhile, and then nothing is written.
        if (Device* device = app->device(deviceID); device && !device->isDeleted()) {
            // Time and summary are set together, since the hardware rows print them as one value.
            device->setLastVerified(run.at);
            device->setVerifySummary(run.report->summaryLine());
            app->container().save(); // a failure is the store's to report
            app->syncDeviceInfo();
        }
        // Tested anew, because the sheet may have gone while the record was being saved and
        // synchronised.
        if (sheet) {
            sheet->isVerifying_ = false;
            sheet->refreshVerify();
            // Emitted last, so a listener finds the flag cleared and the section already rebuilt.
            emit sheet->verifyEnded();
        }
    });
}

} // namespace qm
