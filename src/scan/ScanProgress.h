#pragma once
// Live state of one running scan as the views show it. A plain value: every
// report is a copy handed from the scan's background work to the main thread.
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace qm {

struct ScanProgress {
    int64_t filesFound = 0;
    int64_t dirsFound = 0;
    int64_t bytes = 0;
    QString currentPath; // relative path of the folder being read; "/" is the volume root
    QDateTime startedAt;
    int64_t errors = 0; // every problem logged so far, not capped
    QString phase;
    bool pausedForSpace = false;

    // The value a scan starts from when it is queued, started or handed to a
    // runner: zero counts, started now, phase "Scanning".
    static ScanProgress fresh();

    bool operator==(const ScanProgress&) const = default;
};

} // namespace qm
