/*
 * Turns catalog data into one finished text in JSON, CSV or Markdown. Device records are first
 * copied into plain rows, while search hits arrive as ready-made entities; each kind then has a
 * function that switches on the format. JSON is built as a Qt array and returned at once, whereas
 * CSV and Markdown collect lines that are joined at the end. The escaping helpers are applied per
 * value before joining, so separators added afterwards keep their meaning. Nothing here refreshes
 * the host, so the online flags are as current as the caller made them.
 */
#include "CatalogSummary.h"

#include "ActionHost.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "DeviceKind.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace qm::CatalogSummary {

namespace {

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Cells are escaped before they are joined, so the bars added here are the ones that divide the
// columns. Callers pass raw text; escaping it beforehand would put a second backslash in front of
// each bar.
QString tableLine(const QStringList& cells)
{
    QStringList escaped;
    for (const QString& c : cells)
        escaped << markdownCell(c);
    return QStringLiteral("| ") + escaped.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

// Qt's indented output ends with a line feed, which is removed so that JSON ends like the CSV and
// Markdown texts, without a final line break.
QString jsonText(const QJsonArray& rows)
{
    QByteArray text = QJsonDocument(rows).toJson(QJsonDocument::Indented);
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

} // namespace

QList<InventoryRow> inventory(const ActionHost& host)
{
    QList<InventoryRow> rows;
    for (const Device* d : host.devices()) {
        InventoryRow r;
        r.id = d->idText();
        r.label = d->label();
        // Going through the enum and back normalises the stored text: one that names no kind comes
        // out as the raw value of "other" instead of being passed on.
        r.kind = DeviceKinds::toRaw(DeviceKinds::fromRaw(d->kindRaw()).value_or(DeviceKind::other));
        r.location = d->locationDescription();
        r.online = host.onlineDeviceIDs().contains(d->id());
        r.capacityBytes = d->capacity();
        r.itemCount = d->itemCount();
        r.lastVerifiedSummary = d->verifySummary();
        rows << r;
    }
    return rows;
}

QString csvValue(const QString& value)
{
    QString doubled = value;
    // Doubling comes before the outer quotes are added; the other way round those would be doubled
    // as well.
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString markdownCell(const QString& value)
{
    QString cell = value;
    // The pair is replaced first. Handling CR and LF singly from the start would turn one Windows
    // line break into two spaces.
    cell.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    cell.replace(u'\r', u' ');
    cell.replace(u'\n', u' ');
    cell.replace(u'|', QStringLiteral("\\|"));
    return cell;
}

// The formats do not carry the same fields: the verification summary appears in JSON alone, and
// Markdown also drops the id and the capacity.
QString inventoryText(const QList<InventoryRow>& rows, CatalogSummaryFormat format)
{
    QStringList lines;
    switch (format) {
    case CatalogSummaryFormat::json: {
        QJsonArray list;
        // The casts to qint64 pick one QJsonValue constructor on platforms where int64_t is a
        // different type of the same width.
        for (const InventoryRow& r : rows)
            list.append(QJsonObject{{QStringLiteral("id"), r.id},
                                    {QStringLiteral("label"), r.label},
                                    {QStringLiteral("kind"), r.kind},
                                    {QStringLiteral("location"), r.location},
                                    {QStringLiteral("online"), r.online},
                                    {QStringLiteral("capacityBytes"), qint64(r.capacityBytes)},
                                    {QStringLiteral("itemCount"), qint64(r.itemCount)},
                                    {QStringLiteral("lastVerifiedSummary"), r.lastVerifiedSummary}});
        return jsonText(list);
    }
    case CatalogSummaryFormat::csv:
        // The names must stay in the order of the values below. Text goes through csvValue;
        // numbers and flags need no quotes, since they hold neither commas nor quotes.
        lines << QStringLiteral("id,label,kind,location,online,capacityBytes,itemCount");
        for (const InventoryRow& r : rows)
            lines << QStringList{csvValue(r.id),          csvValue(r.label),
                                 csvValue(r.kind),        csvValue(r.location),
                                 flagText(r.online),      QString::number(r.capacityBytes),
                                 QString::number(r.itemCount)}
                         .join(u',');
        break;
    case CatalogSummaryFormat::markdown:
        lines << QStringLiteral("| Drive | Kind | Location | Online | Items |")
              << QStringLiteral("|---|---|---|---|---|");
        for (const InventoryRow& r : rows)
            lines << tableLine({r.label, r.kind, r.location, yesNo(r.online), QString::number(r.itemCount)});
        break;
    }
    // Without rows this leaves the CSV heading alone, or the two Markdown heading lines.
    return lines.join(u'\n');
}

// Only Markdown uses binaryUnits; JSON and CSV give the size as a plain number of bytes.
QString searchText(const QList<CatalogItemEntity>& items, CatalogSummaryFormat format, bool binaryUnits)
{
    QStringList lines;
    switch (format) {
    case CatalogSummaryFormat::json: {
        QJsonArray list;
        for (const CatalogItemEntity& e : items)
            list.append(QJsonObject{{QStringLiteral("id"), qint64(e.itemID)},
                                    {QStringLiteral("name"), e.name},
                                    {QStringLiteral("path"), e.relativePath},
                                    {QStringLiteral("device"), e.deviceLabel},
                                    {QStringLiteral("location"), e.deviceLocation},
                                    {QStringLiteral("online"), e.isOnline},
                                    {QStringLiteral("sizeBytes"), qint64(e.sizeBytes)},
                                    {QStringLiteral("hash"), e.contentHash}});
        return jsonText(list);
    }
    case CatalogSummaryFormat::csv:
        lines << QStringLiteral("id,name,path,device,location,online,sizeBytes,hash");
        for (const CatalogItemEntity& e : items)
            lines << QStringList{QString::number(e.itemID),   csvValue(e.name),
                                 csvValue(e.relativePath),    csvValue(e.deviceLabel),
                                 csvValue(e.deviceLocation),  flagText(e.isOnline),
                                 QString::number(e.sizeBytes), csvValue(e.contentHash)}
                         .join(u',');
        break;
    case CatalogSummaryFormat::markdown:
        lines << QStringLiteral("| Name | Drive | Location | Online | Size | Path |")
              << QStringLiteral("|---|---|---|---|---|---|");
        // An empty location becomes a dash here, while JSON and CSV keep it empty. The path gets
        // its slash and backticks first and is escaped with the rest, so a bar in a file name
        // cannot split the row.
        for (const CatalogItemEntity& e : items)
            lines << tableLine({e.name, e.deviceLabel,
                                e.deviceLocation.isEmpty() ? QStringLiteral("-") : e.deviceLocation,
                                yesNo(e.isOnline),
                                binaryUnits ? ByteCountFormat::binary(e.sizeBytes) : ByteCountFormat::file(e.sizeBytes),
                                QStringLiteral("`/") + e.relativePath + u'`'});
        break;
    }
    return lines.join(u'\n');
}

} // namespace qm::CatalogSummary
