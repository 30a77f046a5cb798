/*
 * Plans the moves by keeping a running count of free bytes per destination, sorting the folders by
 * size and giving each to the first destination that still has room for it.
 */
#include "DrivePacking.h"

#include <algorithm>
#include <vector>

namespace qm::DrivePacking {

PackPlan pack(const QList<FolderAggregate>& folders, const QList<PackDestination>& destinations)
{
    QList<FolderAggregate> sorted;
    for (const FolderAggregate& f : folders)
        if (f.bytes > 0)
            sorted.append(f);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FolderAggregate& a, const FolderAggregate& b) { return a.bytes > b.bytes; });

    std::vector<int64_t> remaining;
    remaining.reserve(size_t(destinations.size()));
    for (const PackDestination& d : destinations)
        remaining.push_back(d.freeBytes);

    PackPlan plan;
    for (const FolderAggregate& f : sorted) {
        bool placed = false;
        for (qsizetype k = 0; k < destinations.size() && !placed; ++k) {
            // With folders of 60, 50 and 40 bytes and free space of 100 and 50, 60 goes to the
            // first, 50 to the second, and 40 fills the first.
            if (remaining[size_t(k)] < f.bytes)
                continue;
            remaining[size_t(k)] -= f.bytes;
            plan.assignments.append({destinations[k].deviceID, destinations[k].label, f});
            placed = true;
        }
        if (!placed)
            plan.leftover.append(f);
    }
    return plan;
}

} // namespace qm::DrivePacking
