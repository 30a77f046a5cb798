/*
 * Past the cap a problem raises only errorCount, so report() omits its text.
 */
#include "ScanSummary.h"

namespace qm {

void ScanSummary::logProblem(const QString& text)
{
    ++errorCount;
    if (errors.size() < maxKeptErrors)
        errors.append(text);
}

QString ScanSummary::report() const
{
    return errors.join(QLatin1Char('\n'));
}

} // namespace qm
