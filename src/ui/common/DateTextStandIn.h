#pragma once
// Until the display settings' date formatting lands: dates in the locale's
// abbreviated date style, with or without its short time, through ICU
// skeletons ("yMMMd", "yMMMdjmm") so each locale orders and spells them its
// own way. Replaced by the shared formatting when the branches meet.
#include <QDateTime>
#include <QString>

namespace qm::DateTextStandIn {

QString abbreviatedDateTime(const QDateTime& date);
QString abbreviatedDate(const QDateTime& date);

} // namespace qm::DateTextStandIn
