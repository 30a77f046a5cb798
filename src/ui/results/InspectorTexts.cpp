/*
 * Turns a catalog row, its device facts and its loaded detail into the labels and values the
 * inspector shows. Nothing here keeps state: size and date formatting come in as functions, which
 * must be set, since calling an empty std::function throws. Rows are added in display order; some
 * missing values read as "-", while others leave their row out.
 */
#include "InspectorTexts.h"

#include "DeviceKind.h"
#include "ItemKind.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qm::InspectorTexts {

QString kindLine(const CatalogRow& row, const ByteText& bytes)
{
    // A folder returns before the size function is called, so its size is not shown.
    if (row.isDir)
        return QStringLiteral("Folder");
    return ItemKinds::displayName(row.kind) + QStringLiteral(" - ") + bytes(row.size);
}

QList<InfoRow> infoRows(const CatalogRow& row, const std::optional<InspectorDeviceFacts>& device, const ByteText& bytes,
                        const DateText& date)
{
    QList<InfoRow> rows;
    rows << InfoRow{QStringLiteral("Kind"), row.isDir ? QStringLiteral("Folder") : ItemKinds::displayName(row.kind)};
    // The size appears twice, once through the given formatter and once as the exact count grouped
    // by the default locale, such as 1,234,567 in English.
    if (!row.isDir)
        rows << InfoRow{QStringLiteral("Size"), bytes(row.size) + QStringLiteral(" (") +
                                                    QLocale().toString(qlonglong(row.size)) +
                                                    QStringLiteral(" bytes)")};
    // Some file systems answer the birth time with zero: the start of 1970
    // is no one's creation date, only an unknown one.
    const bool created = row.created && row.created->toMSecsSinceEpoch() != 0;
    rows << InfoRow{QStringLiteral("Created"), created ? date(*row.created) : QStringLiteral("-")};
    rows << InfoRow{QStringLiteral("Modified"), row.modified ? date(*row.modified) : QStringLiteral("-")};
    if (device) {
        // A raw kind that fromRaw() does not know falls back to other, so the device row still
        // appears.
        const DeviceKind kind = DeviceKinds::fromRaw(device->kindRaw).value_or(DeviceKind::other);
        rows << InfoRow{QStringLiteral("Device"),
                        device->label + QStringLiteral(" (") + DeviceKinds::displayName(kind) + QLatin1Char(')')};
        if (!device->location.isEmpty())
            rows << InfoRow{QStringLiteral("Location"), device->location};
    } else {
        rows << InfoRow{QStringLiteral("Device"), QStringLiteral("-")};
    }
    // The slash is added for display: a stored path "Photos/a.jpg" reads "/Photos/a.jpg".
    // copyLine() does the same.
    rows << InfoRow{QStringLiteral("Path"), QLatin1Char('/') + row.path};
    if (row.hash)
        rows << InfoRow{QStringLiteral("Hash"), *row.hash};
    if (row.uti)
        rows << InfoRow{QStringLiteral("Type"), *row.uti};
    if (row.inArchive)
        rows << InfoRow{QStringLiteral("Storage"), QStringLiteral("Inside an archive")};
    return rows;
}

QList<InfoRow> historyRows(const CatalogRow& row, const DateText& date)
{
    // Only the optional dates go through this helper; firstSeen and lastSeen are passed to the
    // formatter directly.
    auto orDash = [&](const std::optional<QDateTime>& d) { return d ? date(*d) : QStringLiteral("-"); };
    QList<InfoRow> rows;
    rows << InfoRow{QStringLiteral("First seen"), date(row.firstSeen)};
    rows << InfoRow{QStringLiteral("Last seen"), date(row.lastSeen)};
    rows << InfoRow{QStringLiteral("First scan"), QLatin1Char('#') + QString::number(row.firstScan)};
    rows << InfoRow{QStringLiteral("Last scan"), QLatin1Char('#') + QString::number(row.lastScan)};
    if (row.deleted)
        rows << InfoRow{QStringLiteral("Removed"),
                        orDash(row.removedAt) + QStringLiteral(" (no longer on the device at the last scan)")};
    // Without snapshots all three rows are left out. A count of 1 reads "Present in 1 snapshot", a
    // count of 3 "Present in 3 snapshots".
    if (row.snapCount > 0) {
        rows << InfoRow{QStringLiteral("Time Machine"), QStringLiteral("Present in ") + QString::number(row.snapCount) +
                                                            QStringLiteral(" snapshot") +
                                                            (row.snapCount == 1 ? QString() : QStringLiteral("s"))};
        rows << InfoRow{QStringLiteral("First snapshot"), orDash(row.snapFirst)};
        rows << InfoRow{QStringLiteral("Last snapshot"), orDash(row.snapLast)};
    }
    return rows;
}

// Treats an empty text like a missing one, so callers need a single test and no row appears with a
// blank value.
std::optional<QString> presentText(const std::optional<QString>& text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

QList<InfoRow> signalRows(const CatalogStore::ItemDetail& detail)
{
    QList<InfoRow> rows;
    if (const auto place = presentText(detail.place))
        rows << InfoRow{QStringLiteral("Place"), *place};
    if (const auto labels = presentText(detail.labels))
        rows << InfoRow{QStringLiteral("Labels"), *labels};
    return rows;
}

bool hasSignals(const CatalogStore::ItemDetail& detail)
{
    // Recognised text counts here but has no row in signalRows(), so this can be true while that
    // list is empty.
    return presentText(detail.place) || presentText(detail.labels) || presentText(detail.ocr);
}

QString formatSeconds(double seconds)
{
    // Rounding comes before the split into fields, so a carry moves up: 59.5 becomes 60 and reads
    // "1:00", not "0:60", and 3599.5 becomes 3600 and reads "1:00:00".
    const double rounded = std::round(seconds); // halves away from zero
    // The test is on the rounded value, so 0.4 gives "0:00" and 0.5 gives "0:01"; negative times
    // also end as "0:00".
    const long long s = rounded < 1 ? 0 : static_cast<long long>(rounded);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

QStringList byCodePoint(QStringList texts)
{
    // Comparing QStrings directly would go by UTF-16 units, where the surrogates of U+1F600 sort
    // before U+FF21. As UCS-4 the larger code point comes last. The list is taken by value, so the
    // caller's own order is untouched.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return texts;
}

QString bestMatchLine(const TranscriptSegment& moment)
{
    return QStringLiteral("Best match at ") + formatSeconds(moment.start) + QStringLiteral(": \"") + moment.text +
           QLatin1Char('"');
}

QString segmentsTitle(int count)
{
    return QStringLiteral("Segments (%1)").arg(count);
}

QString copiesHeading(int count)
{
    return QStringLiteral("Other Copies (%1)").arg(count);
}

QString similarHeading(int count)
{
    return QStringLiteral("Visually Similar (%1)").arg(count);
}

QString copyLine(const QString& deviceName, const CatalogRow& row)
{
    // A copy is told apart by its full path, while similarLine() shows just the file name.
    return deviceName + QStringLiteral(": /") + row.path;
}

QString similarLine(const QString& deviceName, const CatalogRow& row)
{
    return deviceName + QStringLiteral(": ") + row.name;
}

QString availableLine(const std::optional<QString>& deviceLabel)
{
    // Without a label the line reads "Available now on device".
    return QStringLiteral("Available now on ") + deviceLabel.value_or(QStringLiteral("device"));
}

} // namespace qm::InspectorTexts
