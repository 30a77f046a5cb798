// The retirement advice section of the device information sheet: the
// destinations are taken from the registry on the main thread, the report
// is built on the catalog's browse queue, and the sheet shows it when it
// is back; a sheet closed meanwhile gets nothing.
#include "DeviceInfoSheet.h"

#include "AppState.h"
#include "Device.h"
#include "DeviceRetirementTexts.h"
#include "DriveCare.h"
#include "SheetStyle.h"
#include "WhileAlive.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

// Makes only the empty body and its column. refreshRetirement fills them, first through the
// followDevice call at the end of the constructor and later whenever the record or the state of
// the check changes.
QWidget* DeviceInfoSheet::retirementSection()
{
    retirementBody_ = new QWidget;
    retirementBody_->setObjectName(QStringLiteral("retirementSection"));
    auto* column = new QVBoxLayout(retirementBody_);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);
    return retirementBody_;
}

// Rebuilds the whole section from isCheckingRetirement_ and retirement_ instead of updating
// widgets in place. The two are independent: starting a check leaves retirement_ alone, so during
// a repeated check the busy row stands above the earlier report.
void DeviceInfoSheet::refreshRetirement()
{
    using namespace SheetStyle;
    if (!retirementBody_)
        return;
    // The button whose click is being handled can be among the widgets removed here, because
    // runRetirementCheck calls this method from that click. It works because clearPart puts the
    // deletion off.
    clearPart(retirementBody_);
    auto* column = static_cast<QVBoxLayout*>(retirementBody_->layout());
    column->addWidget(text(QStringLiteral("Checks how much of this drive is already backed up on your other cataloged "
                                          "drives and suggests where any remaining unique folders fit (read-only "
                                          "advice)."),
                           caption(font()), palette(), Tint::Secondary));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (isCheckingRetirement_) {
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("retirementProgress"));
        // A range of 0 to 0 makes the bar an indeterminate one; the report is awaited as a whole
        // and gives no steps to count.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(60, 10);
        row->addWidget(busy, 0, Qt::AlignVCenter);
        row->addWidget(text(QStringLiteral("Analyzing redundancy and free space..."), callout(font()), palette(),
                            Tint::Secondary),
                       1);
    } else {
        auto* button = new QPushButton(QStringLiteral("Analyze Retirement Readiness"));
        button->setObjectName(QStringLiteral("retirementButton"));
        button->setAutoDefault(false);
        // A device without catalogued items has nothing to compare, so the check cannot be started
        // for it.
        button->setEnabled(device_ && device_->itemCount() != 0);
        connect(button, &QPushButton::clicked, this, &DeviceInfoSheet::runRetirementCheck);
        row->addWidget(button, 0);
        row->addStretch(1);
    }
    column->addLayout(row);
    // Before the first check, and after a failed one, the section ends with the button row.
    if (!retirement_)
        return;
    const DriveRetirementReport& r = *retirement_;
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    const bool complete = DeviceInfoTexts::shareIsComplete(r);
    QLabel* share = complete ? text(DeviceInfoTexts::shareLine(r), scaledFont(font(), 0.95, QFont::Medium), palette(),
                                    Tint::Green)
                             : text(DeviceInfoTexts::shareLine(r), scaledFont(font(), 0.95, QFont::Medium), palette());
    share->setObjectName(QStringLiteral("shareLine"));
    share->setProperty("complete", complete);
    column->addWidget(share);
    // A complete share ends the section here, so the unique line and the folder rows appear only
    // when something has no other copy.
    if (complete) {
        QLabel* safe = text(QStringLiteral("Every file on this drive has a copy on at least one other cataloged device. "
                                           "This drive can be retired safely."),
                            caption(font()), palette(), Tint::Green);
        safe->setObjectName(QStringLiteral("retireSafely"));
        column->addWidget(safe);
        return;
    }
    QLabel* unique = text(DeviceInfoTexts::uniqueLine(r), caption(font()), palette(), Tint::Orange);
    unique->setObjectName(QStringLiteral("uniqueLine"));
    column->addWidget(unique);
    // One row for each folder of the pack plan. The flag f.fits picks both the object name and the
    // green or red of the destination, so the two agree.
    for (const DeviceInfoTexts::FolderRow& f : DeviceInfoTexts::folderRows(r.packPlan)) {
        auto* rowWidget = new QWidget;
        rowWidget->setObjectName(f.fits ? QStringLiteral("assignmentRow") : QStringLiteral("leftoverRow"));
        auto* h = new QHBoxLayout(rowWidget);
        h->setContentsMargins(0, 0, 0, 0);
        QLabel* name = text(f.name, scaledFont(font(), 0.85, QFont::Medium), palette());
        // Folder names come from the drive, so a name with angle brackets must be shown as it is
        // and not read as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(false);
        h->addWidget(name, 0);
        QLabel* counts = text(f.counts, scaledFont(font(), 0.78), palette(), Tint::Secondary);
        counts->setWordWrap(false);
        h->addWidget(counts, 0);
        h->addStretch(1);
        QLabel* where = text(f.destination, caption(font()), palette(), f.fits ? Tint::Green : Tint::Red);
        where->setObjectName(QStringLiteral("folderDestination"));
        where->setTextFormat(Qt::PlainText);
        where->setWordWrap(false);
        h->addWidget(where, 0);
        column->addWidget(rowWidget);
    }
}

void DeviceInfoSheet::runRetirementCheck()
{
    // A check already under way blocks a second one, so two reports never compete for retirement_.
    if (!device_ || isCheckingRetirement_)
        return;
    const QString id = device_->idText();
    QList<DeviceInfoTexts::DestinationCandidate> candidates;
    // The candidates include this device too; its id goes along so that retirementDestinations can
    // tell it from the rest.
    for (const Device* d : app_.devices())
        candidates << DeviceInfoTexts::DestinationCandidate{d->idText(), d->label(), d->kindRaw(), d->capacity(),
                                                            d->usedSpace()};
    const QList<PackDestination> destinations = DeviceInfoTexts::retirementDestinations(candidates, id);
    // The flag has to be set before the refresh, or the section would be drawn with the button
    // instead of the busy row.
    isCheckingRetirement_ = true;
    refreshRetirement();
    DriveCare(app_.store())
        .retirementReport(id, destinations)
        .then(appContext(), whileAlive(this, [this](QFuture<DriveRetirementReport> f) {
            // A failure clears an earlier result and says nothing.
            try {
                // result() throws again whatever ended the report. The continuation takes the
                // future and not the report itself, so it is called after a failure as well.
                retirement_ = f.result();
            } catch (const std::exception&) {
                retirement_.reset();
            }
            // The flag is cleared before the refresh so that the button comes back, and the signal
            // goes out last, when the section already shows the outcome.
            isCheckingRetirement_ = false;
            refreshRetirement();
            emit retirementEnded();
        }));
}

} // namespace qm
