#pragma once
// Why a detected volume's record is incomplete.
#include <QString>

#include <optional>

namespace qm {

enum class VolumeAccessIssue {
    timedOut, // no probe answer arrived within the enumeration's time budget
    denied,   // the system refused the volume's statistics or its root listing
};

namespace VolumeAccessIssues {
inline QString toRaw(VolumeAccessIssue issue)
{
    return issue == VolumeAccessIssue::timedOut ? QStringLiteral("timedOut") : QStringLiteral("denied");
}
inline std::optional<VolumeAccessIssue> fromRaw(const QString& raw)
{
    if (raw == QLatin1String("timedOut"))
        return VolumeAccessIssue::timedOut;
    if (raw == QLatin1String("denied"))
        return VolumeAccessIssue::denied;
    return std::nullopt;
}
} // namespace VolumeAccessIssues

} // namespace qm
