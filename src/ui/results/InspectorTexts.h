#pragma once
// The texts of the inspector's sections as plain functions of the row, its
// device and the loaded detail, so the rules (which rows show, how a value
// reads) are tested without widgets.
#include "CatalogRow.h"
#include "CatalogStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

struct InfoRow {
    QString label;
    QString value;
    bool operator==(const InfoRow&) const = default;
};

// What the information rows need of the row's registry device.
struct InspectorDeviceFacts {
    QString label;
    QString kindRaw;
    QString location; // the location and case number joined; empty when neither
};

namespace InspectorTexts {

using ByteText = std::function<QString(int64_t)>;
using DateText = std::function<QString(const QDateTime&)>;

// "Folder", or the kind's name, " - " and the size.
QString kindLine(const CatalogRow& row, const ByteText& bytes);
QList<InfoRow> infoRows(const CatalogRow& row, const std::optional<InspectorDeviceFacts>& device, const ByteText& bytes,
                        const DateText& date);
QList<InfoRow> historyRows(const CatalogRow& row, const DateText& date);
// Place, labels; the recognised text is its own block.
QList<InfoRow> signalRows(const CatalogStore::ItemDetail& detail);
bool hasSignals(const CatalogStore::ItemDetail& detail);
std::optional<QString> presentText(const std::optional<QString>& text);

// m:ss below an hour, h:mm:ss from there, halves rounded away from zero and
// times below a second as 0:00.
QString formatSeconds(double seconds);
// Ascending by Unicode scalar values, not by the locale's collation.
QStringList byCodePoint(QStringList texts);

QString bestMatchLine(const TranscriptSegment& moment);
QString segmentsTitle(int count);
QString copiesHeading(int count);
QString similarHeading(int count);
// The device's label, or the device id text when it names no known device.
QString copyLine(const QString& deviceName, const CatalogRow& row);
QString similarLine(const QString& deviceName, const CatalogRow& row);
QString availableLine(const std::optional<QString>& deviceLabel);

} // namespace InspectorTexts
} // namespace qm
