#include "VerifyReport.h"

#include "RawValueTable.h"

namespace qm {

namespace {

struct OutcomeRow {
    VerifyOutcome outcome;
    const char* raw;
};

const OutcomeRow kOutcomes[] = {
    {VerifyOutcome::verified, "verified"},     {VerifyOutcome::bitRot, "bitRot"},
    {VerifyOutcome::modified, "modified"},     {VerifyOutcome::missing, "missing"},
    {VerifyOutcome::unreadable, "unreadable"}, {VerifyOutcome::noBaseline, "noBaseline"},
    {VerifyOutcome::skipped, "skipped"},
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

std::optional<VerifyOutcome> VerifyOutcomes::fromRaw(const QString& raw)
{
    return RawValueTable::fromRaw(kOutcomes, &OutcomeRow::outcome, &OutcomeRow::raw, raw);
}

int VerifyReport::count(VerifyOutcome outcome) const
{
    const auto it = counts.find(outcome);
    return it == counts.end() ? 0 : it->second;
}

QString VerifyReport::summaryLine() const
{
    const int bitRot = count(VerifyOutcome::bitRot);
    const int missing = count(VerifyOutcome::missing);
    const int unreadable = count(VerifyOutcome::unreadable);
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
