/*
 * Converts a severity to a fixed lower-case word and back; a new severity needs a branch in both
 * directions.
 */
#include "QueryDiagnostic.h"

namespace qm {

QString QueryDiagnostic::severityToRaw(Severity s)
{
    return s == Severity::info ? QStringLiteral("info") : QStringLiteral("warning");
}

std::optional<QueryDiagnostic::Severity> QueryDiagnostic::severityFromRaw(const QString& raw)
{
    if (raw == QLatin1String("info"))
        return Severity::info;
    if (raw == QLatin1String("warning"))
        return Severity::warning;
    // Matching is case sensitive; other text gives no severity.
    return std::nullopt;
}

} // namespace qm
