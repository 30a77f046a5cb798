#pragma once
// Everything that leaves the catalog as a file: chosen devices with every
// item the catalog holds for them (a streamed JSON document that the import
// reads back, or a flat 17-column CSV table), and rows already in memory
// (search results) as pretty JSON or the same CSV table. This is the one
// place where those formats are defined; they only read the catalog.
//
// Both exports write through AtomicFile: a failure (a full disk, a file
// size limit, an unreadable catalog) is raised with the file's name and the
// system's text, removes the unfinished file, and leaves whatever was at the
// destination before exactly as it was. The device export holds one item at
// a time, whatever the catalog's size.
#include "CatalogRow.h"
#include "DeviceExportInfo.h"
#include "ExportFormat.h"
#include "JsonText.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

class CatalogStore;

namespace ExportService {

inline constexpr int64_t progressEvery = 5000;
inline constexpr const char* exportFormatTag = "quillmarsh-export";
inline constexpr const char* resultsFormatTag = "quillmarsh-results";
extern const QByteArray csvHeader; // without its line end

// Writes the devices, in the given order, with all their items (removed ones
// included, in row-id order) and returns the number of items written.
// `progress` gets the running item count at every multiple of 5000, from the
// catalog's browse thread; it must be safe to call from there. Raises
// FileWriteError or SQLiteError.
int64_t exportCatalog(const QList<DeviceExportInfo>& devices, const CatalogStore& store, ExportFormat format,
                      const QString& destination, const std::function<void(int64_t)>& progress = {});

// Search results: rows in the given order, each naming its device by the
// label `deviceLabels` gives for its device id (empty when none). The whole
// file is built in memory and then written. Raises FileWriteError.
void exportRows(const QList<CatalogRow>& rows, const QHash<QString, QString>& deviceLabels, ExportFormat format,
                const QString& destination);

// One item of the JSON document, members in written order. `attrs` becomes
// "attributes" when it parses as JSON; anything else is left out.
JsonValue::Object jsonObject(const CatalogRow& row, const std::optional<QString>& attrs);

// One CSV line (UTF-8, without its line end).
QByteArray csvLine(const CatalogRow& row, const QString& deviceLabel);

// A field as the table writes it: quoted, with its quotes doubled, when it
// holds a comma, a double quote, a line feed or a carriage return.
QByteArray csvField(const QString& text);

// The internet date-time in UTC without fractions ("2024-05-01T09:30:00Z");
// fractions of a second are dropped, not rounded.
QString iso(const QDateTime& date);

} // namespace ExportService

} // namespace qm
