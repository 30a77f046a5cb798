/*
 * Builds a scan's starting progress on the member defaults.
 */
#include "ScanProgress.h"

namespace qm {

ScanProgress ScanProgress::fresh()
{
    ScanProgress p;
    // In UTC; run() stamps it again.
    p.startedAt = QDateTime::currentDateTimeUtc();
    p.phase = QStringLiteral("Scanning");
    return p;
}

} // namespace qm
