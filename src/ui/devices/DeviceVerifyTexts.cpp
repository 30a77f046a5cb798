/*
 * Turns an integrity check report into the sheet's result line, its tint and the note beside a
 * finding, reading counts by outcome and keeping nothing between calls.
 */
#include "DeviceVerifyTexts.h"

#include "ByteCountFormat.h"

#include <QLocale>

namespace qm::DeviceInfoTexts {

QString outcomeLabel(VerifyOutcome outcome)
{
    return VerifyOutcomes::label(outcome);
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
    // Bit rot is tested first, so it wins over milder findings: one rotten file among ten missing
    // ones is still red. Without it, a single entry in findings is enough for orange.
    if (r.count(VerifyOutcome::bitRot) > 0)
        return Tint::Red;
    return r.findings.isEmpty() ? Tint::Green : Tint::Orange;
}

std::optional<QString> copyNote(const VerifyFinding& f)
{
    return f.copyNote();
}

} // namespace qm::DeviceInfoTexts
