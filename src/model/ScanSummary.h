#pragma once
// The outcome of one scan run, handed from the runner back to the coordinator,
// which copies it into the run's scan record. A plain value.
//
// Problem texts are capped so that a drive full of unreadable files cannot
// grow a scan's report (and the registry) without bound: the first
// maxKeptErrors texts are kept, every problem is counted.
#include "ScanStatus.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct ScanSummary {
    static constexpr int maxKeptErrors = 500;

    ScanStatus status = ScanStatus::completed;
    int64_t filesFound = 0;
    int64_t dirsFound = 0;
    int64_t bytes = 0;
    int64_t newCount = 0;
    int64_t changedCount = 0;
    int64_t removedCount = 0;
    QStringList errors;     // the first maxKeptErrors problem texts, in the order met
    int64_t errorCount = 0; // every problem, kept text or not
    int64_t snapshotsScanned = 0;
    bool detectedTimeMachine = false;

    // Counts one problem and keeps its text while fewer than maxKeptErrors
    // texts are held.
    void logProblem(const QString& text);

    // The kept texts joined with one line feed between two texts; empty when
    // there are none. This is what the scan record stores as its report.
    QString report() const;

    bool operator==(const ScanSummary&) const = default;
};

} // namespace qm
