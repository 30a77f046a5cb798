/*
 * Gives verdicts their stored and displayed texts and condenses a report into the wording shown to
 * the user. One table ties each outcome to its raw value and label, and the conversions in both
 * directions read from it. The report's summary is built from its counts alone, not from the
 * findings, so it stays right when the number of recorded findings is capped.
 */
#include "VerifyReport.h"

#include "RawValueTable.h"

namespace qm {

namespace {

struct OutcomeRow {
    VerifyOutcome outcome;
    const char* raw;
    const char* label;
};

// Each outcome needs a row here: without one, toRaw would fall through to "verified" and label to
// an empty string.
const OutcomeRow kOutcomes[] = {
    {VerifyOutcome::verified, "verified", "Verified"},
    {VerifyOutcome::bitRot, "bitRot", "Possible bit rot"},
    {VerifyOutcome::modified, "modified", "Changed since scan"},
    {VerifyOutcome::missing, "missing", "Missing"},
    {VerifyOutcome::unreadable, "unreadable", "Unreadable"},
    {VerifyOutcome::noBaseline, "noBaseline", "No stored hash"},
    {VerifyOutcome::skipped, "skipped", "Skipped"},
};

} // namespace

QList<VerifyOutcome> VerifyOutcomes::allCases()
{
    return RawValueTable::allCases(kOutcomes, &OutcomeRow::outcome);
}

QString VerifyOutcomes::toRaw(VerifyOutcome outcome)
{
    for (const OutcomeRow& row : kOutcomes)
        if (row.outcome == outcome)
            return QLatin1String(row.raw);
    return QStringLiteral("verified");
}

QString VerifyOutcomes::label(VerifyOutcome outcome)
{
    for (const OutcomeRow& row : kOutcomes)
        if (row.outcome == outcome)
            return QLatin1String(row.label);
    return {};
}

std::optional<VerifyOutcome> VerifyOutcomes::fromRaw(const QString& raw)
{
    return RawValueTable::fromRaw(kOutcomes, &OutcomeRow::outcome, &OutcomeRow::raw, raw);
}

std::optional<QString> VerifyFinding::copyNote() const
{
    // No value means the question of copies doesn't arise, which differs from bit rot with an
    // empty device list.
    if (outcome != VerifyOutcome::bitRot)
        return std::nullopt;
    if (healthyCopyDevices.isEmpty())
        return QStringLiteral("(no other copy)");
    return QStringLiteral("(copy on ") + QString::number(healthyCopyDevices.size()) +
           QStringLiteral(" other device(s))");
}

int VerifyReport::count(VerifyOutcome outcome) const
{
    // A lookup with find adds no zero entry, which would make two otherwise equal reports compare
    // unequal.
    const auto it = counts.find(outcome);
    return it == counts.end() ? 0 : it->second;
}

QString VerifyReport::summaryLine() const
{
    const int bitRot = count(VerifyOutcome::bitRot);
    const int missing = count(VerifyOutcome::missing);
    const int unreadable = count(VerifyOutcome::unreadable);
    // Modified, skipped and baseline-less files are not issues: 12 checked with 11 verified and 1
    // modified still reads "12 checked (11 verified)".
    const int issues = bitRot + missing + unreadable;
    if (issues != 0)
        return QStringLiteral("%1 issue(s): %2 bit rot, %3 missing, %4 unreadable")
            .arg(issues)
            .arg(bitRot)
            .arg(missing)
            .arg(unreadable);
    QString line = QStringLiteral("%1 checked (%2 verified)").arg(filesChecked).arg(count(VerifyOutcome::verified));
    if (incomplete)
        line += QStringLiteral(", partial");
    return line;
}

} // namespace qm
