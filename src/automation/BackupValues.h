#pragma once
// What asks the backup manager whether a backup is due, and what one written
// backup amounts to.
#include <QString>

#include <cstdint>

namespace qm {

enum class BackupTrigger {
    launch,   // the one check shortly after start
    timer,    // the periodic check
    afterScan // a scan has just finished
};

struct BackupResult {
    QString folder;          // the new backup folder
    int64_t bytes = 0;       // total size of its files, after any compression
    bool compressed = false; // compression was asked for

    bool operator==(const BackupResult&) const = default;
};

} // namespace qm
