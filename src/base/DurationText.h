#pragma once
// A length of time as a reader sees it at a glance.
#include <QString>

#include <cmath>
#include <cstdint>

namespace qm::DurationText {

// Minutes and seconds ("0:05", "12:40", "75:03"); fractions dropped,
// negative times read "0:00".
inline QString minutesSeconds(double seconds)
{
    const int64_t whole = seconds > 0 ? int64_t(std::floor(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace qm::DurationText
