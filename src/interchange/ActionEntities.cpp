/*
 * Turns registry devices and catalog rows into flat entities with display texts and JSON, and
 * finds them by identifier or by text. Drive queries filter the host's device list in memory and
 * answer at once; item queries build a SearchRequest and answer through a future when the host's
 * search ends. Both refresh the host's online set before building entities, because the factories
 * only read the set they are given. The last part maps two enumerations to raw words and titles,
 * and the raw words back.
 */
#include "ActionEntities.h"

#include "ActionHost.h"
#include "ByteCountFormat.h"
#include "DeviceKind.h"
#include "Device.h"
#include "ItemKind.h"
#include "RegistryRecord.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace qm {

namespace {

QFuture<QList<CatalogItemEntity>> itemsOf(ActionHost& host, const SearchRequest& request, int limit)
{
    // Each item says whether its drive is online: what is mounted now, as
    // the drive entities read it.
    host.refreshOnlineState();
    // The search works off the main thread, so the application object is the continuation's
    // context: building entities reads the host, which is main thread only. `host` is captured by
    // reference and must outlive the returned future. The failure handler comes last, so an error
    // from the search or from the continuation ends as an empty list.
    return host.search(request, limit, 0)
        .then(QCoreApplication::instance(),
              [&host](const SearchOutcome& outcome) {
                  QList<CatalogItemEntity> items;
                  for (const CatalogRow& row : outcome.rows)
                      items.append(CatalogItemEntity::from(row, host));
                  return items;
              })
        .onFailed([] { return QList<CatalogItemEntity>(); });
}

} // namespace

SearchRequest CatalogItemEntityQuery::request(const ActionHost& host, const QString& text)
{
    SearchRequest r;
    r.text = text;
    r.options.includeDeviceText = true;
    r.calendar = CalendarSettings::current();
    // The divisor is a double, so the fraction of a second is kept: 1500 ms becomes 1.5.
    r.now = host.currentTime().toMSecsSinceEpoch() / 1000.0;
    return r;
}

std::optional<QUuid> parseDeviceID(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    // Only the 36-character form with hyphens passes; the braced form, which QUuid also parses,
    // has 38 and is refused. A failed parse gives the null UUID, so text spelling that UUID is
    // refused as well.
    if (id.isNull() || text.size() != 36)
        return std::nullopt;
    return id;
}

CatalogDeviceEntity CatalogDeviceEntity::from(const Device& device, const QSet<QUuid>& online)
{
    CatalogDeviceEntity e;
    e.id = device.idText();
    e.label = device.label();
    // A raw kind that fromRaw does not know is shown as `other`, so the drive is still listed.
    e.kindName = DeviceKinds::displayName(DeviceKinds::fromRaw(device.kindRaw()).value_or(DeviceKind::other));
    e.location = device.locationDescription();
    e.caseNumber = device.caseNumber();
    e.isOnline = online.contains(device.id());
    e.capacityBytes = device.capacity();
    e.itemCount = device.itemCount();
    e.lastVerifiedSummary = device.verifySummary();
    return e;
}

QString CatalogDeviceEntity::subtitle() const
{
    QString s = kindName + QStringLiteral(" (") + (isOnline ? QStringLiteral("Online") : QStringLiteral("Offline"));
    // The bracket opened above is closed only in the return, so a drive without a location reads
    // "Kind (Offline) - 5 items".
    if (!location.isEmpty())
        s += QStringLiteral(" - ") + location;
    return s + QStringLiteral(") - ") + QLocale().toString(qlonglong(itemCount)) + QStringLiteral(" items");
}

QJsonObject CatalogDeviceEntity::toJson() const
{
    // The qint64 casts matter where int64_t is `long`: QJsonValue takes int, qint64 and double,
    // and a plain `long` would be ambiguous between them.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title()},
            {QStringLiteral("subtitle"), subtitle()},
            {QStringLiteral("label"), label},
            {QStringLiteral("kindName"), kindName},
            {QStringLiteral("location"), location},
            {QStringLiteral("caseNumber"), caseNumber},
            {QStringLiteral("isOnline"), isOnline},
            {QStringLiteral("capacityBytes"), qint64(capacityBytes)},
            {QStringLiteral("itemCount"), qint64(itemCount)},
            {QStringLiteral("lastVerifiedSummary"), lastVerifiedSummary}};
}

CatalogItemEntity CatalogItemEntity::from(const CatalogRow& row, const ActionHost& host)
{
    CatalogItemEntity e;
    const std::optional<QUuid> deviceUUID = parseDeviceID(row.deviceID);
    // An id that does not parse and a device the registry lacks both leave this null. The item is
    // still built, with the raw id as its label and no location.
    const Device* device = deviceUUID ? host.device(*deviceUUID) : nullptr;
    e.id = QString::number(row.id);
    e.itemID = row.id;
    e.name = row.name;
    e.relativePath = row.path;
    e.deviceID = row.deviceID;
    e.sizeBytes = row.size;
    e.isDirectory = row.isDir;
    e.deviceLabel = device ? device->label() : row.deviceID;
    e.deviceLocation = device ? device->locationDescription() : QString();
    e.kindName = row.isDir ? QStringLiteral("Folder") : ItemKinds::displayName(row.kind);
    // Judged by id alone, not by whether `device` was found. The first operand keeps an empty
    // optional from being dereferenced.
    e.isOnline = deviceUUID && host.onlineDeviceIDs().contains(*deviceUUID);
    e.contentHash = row.hash.value_or(QString());
    // The setting is copied when the entity is built, so a later change leaves existing subtitles
    // alone. It also takes part in operator==.
    e.binaryUnits = host.binaryByteCounts();
    return e;
}

QString CatalogItemEntity::subtitle() const
{
    QString s = deviceLabel;
    if (!deviceLocation.isEmpty())
        s += QStringLiteral(" (") + deviceLocation + u')';
    // The stored path is relative and the slash is added for display only: "photos/a.jpg" reads
    // "/photos/a.jpg".
    s += QStringLiteral(" [") + (isOnline ? QStringLiteral("Online") : QStringLiteral("Offline"))
         + QStringLiteral("] - /") + relativePath + QStringLiteral(" - ");
    if (isDirectory)
        return s + QStringLiteral("Folder");
    return s + (binaryUnits ? ByteCountFormat::binary(sizeBytes) : ByteCountFormat::file(sizeBytes));
}

QJsonObject CatalogItemEntity::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title()},
            {QStringLiteral("subtitle"), subtitle()},
            {QStringLiteral("itemID"), qint64(itemID)},
            {QStringLiteral("name"), name},
            {QStringLiteral("relativePath"), relativePath},
            {QStringLiteral("deviceID"), deviceID},
            {QStringLiteral("deviceLabel"), deviceLabel},
            {QStringLiteral("deviceLocation"), deviceLocation},
            {QStringLiteral("kindName"), kindName},
            {QStringLiteral("sizeBytes"), qint64(sizeBytes)},
            {QStringLiteral("isDirectory"), isDirectory},
            {QStringLiteral("isOnline"), isOnline},
            {QStringLiteral("contentHash"), contentHash}};
}

namespace CatalogDeviceEntityQuery {

QList<CatalogDeviceEntity> allEntities(ActionHost& host)
{
    // Must come before the loop, which hands the host's current online set to each entity.
    host.refreshOnlineState();
    QList<CatalogDeviceEntity> all;
    for (const Device* d : host.devices())
        all.append(CatalogDeviceEntity::from(*d, host.onlineDeviceIDs()));
    return all;
}

QList<CatalogDeviceEntity> entities(ActionHost& host, const QStringList& identifiers)
{
    QSet<QString> wanted;
    for (const QString& id : identifiers)
        wanted.insert(id.toLower());
    // Walking the drives, not the identifiers, gives registry order and no repeats: "backup" and
    // "BACKUP" fold into one wanted text. Drives that share a label are all returned, and
    // identifiers that match nothing are passed over.
    QList<CatalogDeviceEntity> found;
    for (const CatalogDeviceEntity& e : allEntities(host))
        if (wanted.contains(e.id.toLower()) || wanted.contains(e.label.toLower()))
            found.append(e);
    return found;
}

QList<CatalogDeviceEntity> suggestedEntities(ActionHost& host)
{
    return allEntities(host);
}

QList<CatalogDeviceEntity> entities(ActionHost& host, const QString& matching)
{
    const QString text = matching.trimmed().toLower();
    const QList<CatalogDeviceEntity> all = allEntities(host);
    if (text.isEmpty())
        return all;
    QList<CatalogDeviceEntity> found;
    // The id and the case number are not searched here.
    for (const CatalogDeviceEntity& e : all)
        if (e.label.toLower().contains(text) || e.location.toLower().contains(text)
            || e.kindName.toLower().contains(text))
            found.append(e);
    return found;
}

CatalogDeviceEntity argument(ActionHost& host, const QString& text)
{
    // The one-element list selects the identifier overload; a plain QString would match parts of
    // labels. When several drives share the label, the first in registry order is taken.
    const QList<CatalogDeviceEntity> found = entities(host, QStringList{text});
    if (!found.isEmpty())
        return found.front();
    CatalogDeviceEntity unknown;
    unknown.id = text;
    unknown.label = text;
    return unknown;
}

Device* resolve(const ActionHost& host, const CatalogDeviceEntity& drive)
{
    // Only the id counts, not the label. The entity holds no device pointer, so each call looks
    // the device up afresh.
    const std::optional<QUuid> id = parseDeviceID(drive.id);
    return id ? host.device(*id) : nullptr;
}

} // namespace CatalogDeviceEntityQuery

namespace CatalogItemEntityQuery {

QList<int64_t> parseIDs(const QStringList& identifiers)
{
    // toLongLong alone would skip surrounding white space and accept "5 ", so the form is checked
    // first. \z, unlike $, also refuses a trailing newline.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    QList<int64_t> ids;
    for (const QString& text : identifiers) {
        if (!decimal.match(text).hasMatch())
            continue;
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // The pattern sets no limit on length, so overflow shows up here: 9223372036854775807 is
        // kept and 9223372036854775808 is dropped. Duplicates stay in the list.
        if (ok)
            ids.append(value);
    }
    return ids;
}

QFuture<QList<CatalogItemEntity>> entities(ActionHost& host, const QStringList& identifiers)
{
    const QList<int64_t> ids = parseIDs(identifiers);
    // Returning here also avoids an empty "IN ()" and a limit of 0; the online state is not
    // refreshed in this case.
    if (ids.isEmpty())
        return QtFuture::makeReadyFuture(QList<CatalogItemEntity>());
    // The qualified name is needed because the local variable `request` hides the function from
    // its own initialiser onwards.
    SearchRequest request = CatalogItemEntityQuery::request(host, QString());
    QStringList marks;
    for (int64_t id : ids) {
        // One mark for each bound value, in the same order: ids 7 and 9 give "i.id IN (?,?)" with
        // 7 and 9 as parameters. The clause relies on the search's SQL calling the item table `i`.
        marks << QStringLiteral("?");
        request.extraParams.append(SQLValue(id));
    }
    request.extraWhere = QStringLiteral("i.id IN (") + marks.join(u',') + u')';
    // A row id matches at most one row, so the number of ids is limit enough; repeated ids only
    // make it looser.
    return itemsOf(host, request, int(ids.size()));
}

QFuture<QList<CatalogItemEntity>> entities(ActionHost& host, const QString& matching)
{
    return itemsOf(host, CatalogItemEntityQuery::request(host, matching), 20);
}

QFuture<QList<CatalogItemEntity>> suggestedEntities(ActionHost& host)
{
    return entities(host, QString());
}

} // namespace CatalogItemEntityQuery

namespace CatalogDriveFilterEnum {

QList<CatalogDriveFilter> allCases()
{
    // fromRaw tries just the values listed here, so a new enumerator must be added to this list as
    // well as to the switches.
    return {CatalogDriveFilter::all, CatalogDriveFilter::onlineOnly, CatalogDriveFilter::offlineOnly,
            CatalogDriveFilter::needsAttention};
}

QString toRaw(CatalogDriveFilter filter)
{
    switch (filter) {
    case CatalogDriveFilter::all: return QStringLiteral("all");
    case CatalogDriveFilter::onlineOnly: return QStringLiteral("onlineOnly");
    case CatalogDriveFilter::offlineOnly: return QStringLiteral("offlineOnly");
    case CatalogDriveFilter::needsAttention: return QStringLiteral("needsAttention");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when an enumerator lacks its own.
    return {};
}

std::optional<CatalogDriveFilter> fromRaw(const QString& raw)
{
    // Searching through toRaw keeps the spellings in one place, so parsing cannot drift from
    // writing.
    for (CatalogDriveFilter f : allCases())
        if (toRaw(f) == raw)
            return f;
    return std::nullopt;
}

QString title(CatalogDriveFilter filter)
{
    switch (filter) {
    case CatalogDriveFilter::all: return QStringLiteral("All Drives");
    case CatalogDriveFilter::onlineOnly: return QStringLiteral("Online Only");
    case CatalogDriveFilter::offlineOnly: return QStringLiteral("Offline Only");
    case CatalogDriveFilter::needsAttention: return QStringLiteral("Needs Attention (Stale or Unverified)");
    }
    return {};
}

} // namespace CatalogDriveFilterEnum

namespace CatalogSummaryFormatEnum {

QList<CatalogSummaryFormat> allCases()
{
    // As with the drive filter, a format missing from this list cannot be parsed by fromRaw.
    return {CatalogSummaryFormat::json, CatalogSummaryFormat::csv, CatalogSummaryFormat::markdown};
}

QString toRaw(CatalogSummaryFormat format)
{
    switch (format) {
    case CatalogSummaryFormat::json: return QStringLiteral("json");
    case CatalogSummaryFormat::csv: return QStringLiteral("csv");
    case CatalogSummaryFormat::markdown: return QStringLiteral("markdown");
    }
    return {};
}

std::optional<CatalogSummaryFormat> fromRaw(const QString& raw)
{
    // The raw word is compared exactly: "json" parses, while the title "JSON" gives nothing.
    for (CatalogSummaryFormat f : allCases())
        if (toRaw(f) == raw)
            return f;
    return std::nullopt;
}

QString title(CatalogSummaryFormat format)
{
    switch (format) {
    case CatalogSummaryFormat::json: return QStringLiteral("JSON");
    case CatalogSummaryFormat::csv: return QStringLiteral("CSV");
    case CatalogSummaryFormat::markdown: return QStringLiteral("Markdown");
    }
    return {};
}

} // namespace CatalogSummaryFormatEnum

} // namespace qm
