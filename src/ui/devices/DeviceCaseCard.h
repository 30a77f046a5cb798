#pragma once
// The case card: a short plain-text description of one device to print and
// keep with it (in its case, on its box or shelf), with a link that opens
// the device's information sheet again.
#include "CatalogResults.h"

#include <QString>

namespace qm {

class Device;

namespace DeviceInfoTexts {

// The printable text of the card: the heading and the labelled lines, line
// feeds between them and none at the end. `kinds` as the sheet loaded them.
QString caseCard(const Device& device, const QList<KindStat>& kinds);

} // namespace DeviceInfoTexts

} // namespace qm
