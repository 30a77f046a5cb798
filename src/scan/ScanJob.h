#pragma once
// What one scan must do, as the coordinator hands it to the runner. A plain
// value copied onto the scan's background work; it names the device and
// volume only by their identifier texts, never by registry records.
#include "ScanOptions.h"

#include <QString>
#include <QUrl>

#include <cstdint>

namespace qm {

struct ScanJob {
    QString deviceID;
    QString volumeID;
    QUrl rootURL;    // the volume root as the scan reads it, also for a one-folder scan
    QString subpath; // folder to scan below the root, no leading "/"; empty: the whole volume
    ScanOptions options;
    int64_t scanNo = 0;

    bool operator==(const ScanJob&) const = default;
};

} // namespace qm
