#pragma once
// A rough guide to how much a first scan adds to the catalog and how long it
// takes, from fixed per-item costs of each capture signal. Only the scan
// option and capture views show it; nothing depends on the numbers.
#include "ScanOptions.h"

#include <QString>

#include <cstdint>

namespace qm {

struct ScanCostEstimate {
    int64_t bytes = 0;
    bool fromCatalog = false; // the mix was counted from the catalog, not assumed
    double seconds = 0;       // already divided by the concurrency

    // A few characters: "1 s" to "89 s", "2 min" to "60 min", "1.0 h" to
    // "10.0 h", then whole hours.
    QString durationText() const;

    bool operator==(const ScanCostEstimate&) const = default;
};

namespace ScanCostModel {

// What a device or folder holds.
struct Mix {
    int64_t files = 0;
    int64_t folders = 0;
    int64_t images = 0;
    int64_t screenshots = 0;
    int64_t videos = 0;
    int64_t audio = 0;
    int64_t pdfs = 0;
    int64_t textFiles = 0;
    int64_t archives = 0;

    bool operator==(const Mix&) const = default;
};

// A concurrency below 1 (including 0 and fractions) counts as 1.
ScanCostEstimate estimate(const ScanOptions& options, const Mix& mix, bool fromCatalog, double concurrency);

} // namespace ScanCostModel

} // namespace qm
