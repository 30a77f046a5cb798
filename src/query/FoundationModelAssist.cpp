/*
 * Returns a constant status without probing the system, so the results of repeated calls compare
 * equal.
 */
#include "FoundationModelAssist.h"

namespace qm::FoundationModelAssist {

AvailabilityStatus availabilityStatus()
{
    return {false, QStringLiteral("The on-device language model is not available on Linux. Fast rule parser and "
                                  "meaning search remain active.")};
}

} // namespace qm::FoundationModelAssist
