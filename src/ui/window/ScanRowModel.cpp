/*
 * Turns one scan record and a given time into the texts, symbols and controls of its row, without
 * touching a widget. describe() fills only the fields that belong to the scan's state and leaves
 * the others at their defaults, so a reader can tell from an empty text or a false flag what to
 * hide. It takes the title from title() and the speed from rate().
 */
#include "ScanRowModel.h"

#include "ActiveScan.h"
#include "ByteCountFormat.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace qm::ScanRowModel {

// The negated test also turns away a NaN time, besides zero and negative ones. 1000 items in 3
// seconds give 333.
int64_t rate(int64_t items, double elapsedSeconds)
{
    if (!(elapsedSeconds > 0.2))
        return 0;
    return int64_t(std::trunc(double(items) / elapsedSeconds));
}

QString title(const ActiveScan& scan)
{
    // Scans of several folders of one drive (the computer's, most often)
    // would otherwise all read as the drive.
    const QString folder = QDir::cleanPath(scan.subpath()).section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    // "work/Photos/" yields "Photos", while an empty path, "/" or "." names no single folder and
    // leaves the device's label alone.
    if (folder.isEmpty() || folder == QLatin1String("."))
        return scan.deviceLabel();
    return scan.deviceLabel() + QStringLiteral(" \u203A ") + folder;
}

ScanRowText describe(const ActiveScan& scan, const QDateTime& now)
{
    using Case = ActiveScan::State::Case;
    const QLocale locale;
    ScanRowText t;
    t.title = title(scan);
    const ActiveScan::State& state = scan.state();
    switch (state.kind) {
    case Case::running:
    case Case::paused: {
        const bool paused = state.kind == Case::paused;
        // The order matters: ScanRow assigns controls to its two buttons by position, and its
        // second button always cancels.
        t.controls << ScanRowText::Button{ScanRowText::Control::pauseOrResume,
                                          paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"),
                                          paused ? QStringLiteral("Resume") : QStringLiteral("Pause")}
                   << ScanRowText::Button{ScanRowText::Control::cancel, QStringLiteral("stop.fill"),
                                          QStringLiteral("Cancel scan")};
        const ScanProgress& p = scan.progress();
        t.progress = true;
        t.phaseLine = paused ? QStringLiteral("Paused - ") + p.phase : p.phase;
        t.countLine = locale.toString(qlonglong(p.filesFound)) + QStringLiteral(" files, ") +
                      ByteCountFormat::format(p.bytes);
        // A scan with no start time yet counts as 0 seconds, so it reads 0 items/s and "0:00".
        // With 1500 files and 500 folders after 4000 ms the line reads "500 items/s - 0:04".
        const double elapsed = p.startedAt.isValid() ? double(p.startedAt.msecsTo(now)) / 1000.0 : 0.0;
        t.rateLine = locale.toString(qlonglong(rate(p.filesFound + p.dirsFound, elapsed))) +
                     QStringLiteral(" items/s - ") + minutesSeconds(elapsed);
        t.path = p.currentPath;
        break;
    }
    case Case::queued:
        t.queued = true;
        // The only control here, so it lands on the row's first button, the one that otherwise
        // pauses.
        t.controls << ScanRowText::Button{ScanRowText::Control::removeFromQueue, QStringLiteral("xmark.circle"),
                                          QStringLiteral("Remove from queue")};
        break;
    case Case::failed:
        t.failure = state.message;
        break;
    case Case::finished: {
        // Any ended status other than completed reads "Stopped" in orange.
        const bool completed = state.status == ScanStatus::completed;
        t.finished = true;
        t.finishedSymbol = completed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle");
        t.finishedTint = completed ? Tint::Green : Tint::Orange;
        t.finishedText = completed ? QStringLiteral("Finished") : QStringLiteral("Stopped");
        if (const std::optional<ScanSummary>& s = scan.summary()) {
            t.filesText = locale.toString(qlonglong(s->filesFound)) + QStringLiteral(" files");
            // With no errors, or no summary, issuesText stays unset and the row shows no report
            // link.
            if (s->errorCount >= 1)
                t.issuesText = QString::number(s->errorCount) + QStringLiteral(" issues");
        }
        break;
    }
    }
    return t;
}

} // namespace qm::ScanRowModel
