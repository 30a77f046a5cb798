// The batches of a first scan that takes the normal path (a folder added to
// a catalog that already holds many rows) share transactions: see
// GroupedWrites.h for what that saves and what a killed scan then loses.
#include "ScanRunner.h"

namespace qm {

namespace {

// A transaction holds this many rows at most, and is committed after this
// long at most, so that a scan killed half-way loses a bounded share of its
// work (the catalog stays as its last commit left it).
constexpr int64_t kGroupedRows = 250000;
constexpr double kGroupedSeconds = 10.0;

} // namespace

void ScanRunner::startGroupedWrites(bool volumeWasEmpty)
{
    const ScanJob& job = scan_.job;
    try {
        // Only where the walk writes nothing but new rows, as on the fast
        // path: nothing is stored below the folder it starts from.
        if (!volumeWasEmpty &&
            (job.subpath.isEmpty() || !scan_.store.subtreeIsEmpty(job.deviceID, job.volumeID, job.subpath)))
            return;
        scan_.store.beginGroupedWrites(job.deviceID, job.volumeID, kGroupedRows, kGroupedSeconds);
        groupedWrites_ = true;
    } catch (const std::exception&) {
        // Batch by batch is always right, only slower.
    }
}

void ScanRunner::endGroupedWrites()
{
    if (!groupedWrites_)
        return;
    groupedWrites_ = false;
    scan_.store.endGroupedWrites();
}

} // namespace qm
