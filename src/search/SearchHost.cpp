/*
 * Supplies the default clock as fractional seconds: 1500 milliseconds give 1.5.
 */
#include "SearchHost.h"

#include <QDateTime>

namespace qm {

double SearchHost::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace qm
