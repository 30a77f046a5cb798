#pragma once
// The texts of the integrity check section of the device information sheet:
// the limits of a run, the result line and its colour, and the finding rows.
#include "ThemeTints.h"
#include "VerifyReport.h"

#include <QString>

#include <optional>

namespace qm {

namespace DeviceInfoTexts {

inline VerifyOptions verifyLimits()
{
    VerifyOptions o;
    o.maxFiles = 0;
    o.maxBytes = 50'000'000'000;
    o.afterItemID = 0;
    o.maxFindings = 500;
    return o;
}
inline constexpr int shownFindings = 15;
QString outcomeLabel(VerifyOutcome outcome);
QString verifyResultLine(const VerifyReport& report);
Tint verifyResultTint(const VerifyReport& report);
// "(copy on 2 other device(s))" or "(no other copy)"; nothing for a finding
// that is no bit rot.
std::optional<QString> copyNote(const VerifyFinding& finding);

} // namespace DeviceInfoTexts

} // namespace qm
