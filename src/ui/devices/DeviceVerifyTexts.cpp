#include "DeviceVerifyTexts.h"

#include "ByteCountFormat.h"

#include <QLocale>

namespace qm::DeviceInfoTexts {

QString outcomeLabel(VerifyOutcome outcome)
{
    switch (outcome) {
    case VerifyOutcome::verified: return QStringLiteral("Verified");
    case VerifyOutcome::bitRot: return QStringLiteral("Possible bit rot");
    case VerifyOutcome::modified: return QStringLiteral("Changed since scan");
    case VerifyOutcome::missing: return QStringLiteral("Missing");
    case VerifyOutcome::unreadable: return QStringLiteral("Unreadable");
    case VerifyOutcome::noBaseline: return QStringLiteral("No stored hash");
    case VerifyOutcome::skipped: return QStringLiteral("Skipped");
    }
    return {};
}

QString verifyResultLine(const VerifyReport& r)
{
    const QLocale locale;
    const auto n = [&](VerifyOutcome o) { return locale.toString(r.count(o)); };
    return locale.toString(r.filesChecked) + QStringLiteral(" files checked (") + ByteCountFormat::format(r.bytesRead) +
           QStringLiteral(" read) - Verified: ") + n(VerifyOutcome::verified) + QStringLiteral(", Bit rot: ") +
           n(VerifyOutcome::bitRot) + QStringLiteral(", Missing: ") + n(VerifyOutcome::missing) +
           QStringLiteral(", Unreadable: ") + n(VerifyOutcome::unreadable) + QStringLiteral(", Changed: ") +
           n(VerifyOutcome::modified) + QStringLiteral(", No stored hash: ") + n(VerifyOutcome::noBaseline);
}

Tint verifyResultTint(const VerifyReport& r)
{
    if (r.count(VerifyOutcome::bitRot) > 0)
        return Tint::Red;
    return r.findings.isEmpty() ? Tint::Green : Tint::Orange;
}

std::optional<QString> copyNote(const VerifyFinding& f)
{
    if (f.outcome != VerifyOutcome::bitRot)
        return std::nullopt;
    if (f.healthyCopyDevices.isEmpty())
        return QStringLiteral("(no other copy)");
    return QStringLiteral("(copy on ") + QString::number(f.healthyCopyDevices.size()) +
           QStringLiteral(" other device(s))");
}

} // namespace qm::DeviceInfoTexts
