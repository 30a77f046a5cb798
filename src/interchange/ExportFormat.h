#pragma once
// The two forms an export takes: the 17-column CSV table or the JSON
// document that the import reads back. Raw values are the stored
// identifiers; all() lists csv first.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class ExportFormat { csv, json };

namespace ExportFormats {

QString toRaw(ExportFormat format);
std::optional<ExportFormat> fromRaw(const QString& raw);
QList<ExportFormat> all();
// JSON for a name ending in ".json" (any letter case), CSV otherwise.
ExportFormat forFileName(const QString& fileName);

} // namespace ExportFormats

} // namespace qm
