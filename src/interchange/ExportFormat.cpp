/*
 * Maps an export format to its raw identifier and back, and picks one from a file name, holding no
 * state.
 */
#include "ExportFormat.h"

namespace qm::ExportFormats {

QString toRaw(ExportFormat format)
{
    return format == ExportFormat::csv ? QStringLiteral("csv") : QStringLiteral("json");
}

std::optional<ExportFormat> fromRaw(const QString& raw)
{
    if (raw == QLatin1String("csv"))
        return ExportFormat::csv;
    if (raw == QLatin1String("json"))
        return ExportFormat::json;
    // Matching is exact and case-sensitive: "CSV" or an empty text gives no format.
    return std::nullopt;
}

QList<ExportFormat> all()
{
    return {ExportFormat::csv, ExportFormat::json};
}

ExportFormat forFileName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? ExportFormat::json : ExportFormat::csv;
}

} // namespace qm::ExportFormats
