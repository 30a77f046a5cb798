#pragma once
// The two actions that start work on connected drives and answer at once:
// Scan Connected Drives (every connected drive, or one given) and Eject
// Cataloged Drive. Neither waits for the work nor learns how it ended; the
// application shows that as it does for its own menus.
#include "CatalogAction.h"

namespace qm::ScanEjectActions {

CatalogAction scanConnectedDrives();
CatalogAction ejectCatalogedDrive();

} // namespace qm::ScanEjectActions
