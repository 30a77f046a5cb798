#pragma once
// What one scan's row in the scan status panel says, worked out from the
// scan record and the current time alone, so every text and every control
// can be checked without a widget. The rate and the elapsed time are taken
// at the moment the row is described; the row has no timer of its own, so
// they move only when the scan reports progress and stand still while it is
// paused.
#include "DurationText.h"
#include "ThemeTints.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

class ActiveScan;

struct ScanRowText {
    enum class Control { pauseOrResume, cancel, removeFromQueue };
    struct Button {
        Control control;
        QString symbol;
        QString help;
    };

    QString title;
    bool queued = false; // the "Queued" caption before the controls
    QList<Button> controls;

    // Running or paused.
    bool progress = false;
    QString phaseLine;
    QString countLine;
    QString rateLine;
    QString path;

    // Failed.
    QString failure;

    // Finished.
    bool finished = false;
    QString finishedSymbol;
    Tint finishedTint = Tint::Green;
    QString finishedText;
    QString filesText;                // empty without a summary
    std::optional<QString> issuesText; // the report link, when there were problems
};

namespace ScanRowModel {

// Items per second, fraction dropped; 0 within the first 0.2 seconds.
int64_t rate(int64_t items, double elapsedSeconds);
// Minutes and seconds ("0:05", "12:40", "75:03"); negative times read "0:00".
using DurationText::minutesSeconds;

ScanRowText describe(const ActiveScan& scan, const QDateTime& now);
// The device's label, and the name of the folder when only one was scanned.
QString title(const ActiveScan& scan);

} // namespace ScanRowModel

} // namespace qm
