/*
 * Forwards the scan coordinator's list, its clearing and its change signal through the feed
 * interface, and keeps no copy of the scans.
 */
#include "ScanFeed.h"

#include "ScanCoordinator.h"

namespace qm {

CoordinatorFeed::CoordinatorFeed(ScanCoordinator& coordinator, QObject* parent)
    : ScanFeed(parent), coordinator_(coordinator)
{
    connect(&coordinator_, &ScanCoordinator::scansChanged, this, &ScanFeed::scansChanged);
}

QList<ActiveScan*> CoordinatorFeed::scans() const
{
    return coordinator_.scans();
}

void CoordinatorFeed::clearFinished()
{
    coordinator_.clearFinished();
}

} // namespace qm
