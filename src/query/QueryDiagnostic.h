#pragma once
// A message about a query. Diagnostics never stop a search; a query holds at
// most one per message text, so the message identifies it.
#include <QString>

#include <optional>

namespace qm {

struct QueryDiagnostic {
    enum class Severity { info, warning };

    Severity severity = Severity::info;
    QString message;

    bool operator==(const QueryDiagnostic&) const = default;

    static QueryDiagnostic info(QString message) { return {Severity::info, std::move(message)}; }
    static QueryDiagnostic warning(QString message) { return {Severity::warning, std::move(message)}; }

    static QString severityToRaw(Severity s);
    static std::optional<Severity> severityFromRaw(const QString& raw);
};

} // namespace qm
