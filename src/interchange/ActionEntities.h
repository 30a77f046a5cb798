#pragma once
// The two things the catalog actions hand out and take in: a catalogued
// drive and a catalogued file or folder. Both are snapshots, built on
// demand from the registry and the catalog and never stored, with the texts
// a list shows for them (a title and a subtitle). The queries find them by
// identifier or by text; none of them fails: a registry or catalog that
// cannot be read gives an empty list.
#include "CatalogRow.h"
#include "SearchRequest.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qm {

class ActionHost;
class Device;

struct CatalogDeviceEntity {
    static constexpr const char* typeName = "Cataloged Drive";

    QString id; // canonical upper-case UUID text
    QString label;
    QString kindName;
    QString location;
    QString caseNumber;
    bool isOnline = false;
    int64_t capacityBytes = 0;
    int64_t itemCount = 0;
    QString lastVerifiedSummary;

    static CatalogDeviceEntity from(const Device& device, const QSet<QUuid>& online);
    QString title() const { return label; }
    // "Kind (Online - location) - 1,234 items", the count in the current locale.
    QString subtitle() const;
    QJsonObject toJson() const;
    bool operator==(const CatalogDeviceEntity&) const = default;
};

struct CatalogItemEntity {
    static constexpr const char* typeName = "Cataloged Item";

    QString id; // the row id in decimal
    int64_t itemID = 0;
    QString name;
    QString relativePath;
    QString deviceID;
    QString deviceLabel;
    QString deviceLocation;
    QString kindName;
    int64_t sizeBytes = 0;
    bool isDirectory = false;
    bool isOnline = false;
    QString contentHash;
    // How the size reads in the subtitle: binary units or not.
    bool binaryUnits = false;

    // Reads the online set as it is, without refreshing it.
    static CatalogItemEntity from(const CatalogRow& row, const ActionHost& host);
    QString title() const { return name; }
    // "Label (location) [Online] - /path - 12.3 MB", or "... - Folder".
    QString subtitle() const;
    QJsonObject toJson() const;
    bool operator==(const CatalogItemEntity&) const = default;
};

// The device identifier as it parses, when it is UUID text at all.
std::optional<QUuid> parseDeviceID(const QString& text);

namespace CatalogDeviceEntityQuery {
// Refreshes the online state first. Registry order.
QList<CatalogDeviceEntity> allEntities(ActionHost& host);
// By id in any letter case or by exact label in any letter case; each
// drive once however many identifiers name it.
QList<CatalogDeviceEntity> entities(ActionHost& host, const QStringList& identifiers);
QList<CatalogDeviceEntity> suggestedEntities(ActionHost& host);
// Label, location or kind name containing the trimmed text, letter case
// ignored; every drive for a blank text.
QList<CatalogDeviceEntity> entities(ActionHost& host, const QString& matching);
// A drive given as text on a command line: the drive it identifies, else an
// entity holding the text as id and label, which then resolves to no device
// and lets the action answer its own "not found".
CatalogDeviceEntity argument(ActionHost& host, const QString& text);
// The registry device of a drive parameter; null when its id is no UUID
// text or the device is gone.
Device* resolve(const ActionHost& host, const CatalogDeviceEntity& drive);
} // namespace CatalogDeviceEntityQuery

namespace CatalogItemEntityQuery {
// What the item queries ask of the catalog for a text: plain matching
// everywhere, device names included, removed items left out, relevance
// order, an empty context. The actions that search for items use it too.
SearchRequest request(const ActionHost& host, const QString& text);
// The signed decimal row ids among the identifiers, in order ("+5" counts;
// "0x5", "5 ", "" and anything beyond 64 bits do not).
QList<int64_t> parseIDs(const QStringList& identifiers);
// The rows still present with those ids. No identifier that parses: an
// empty list at once, without a search.
QFuture<QList<CatalogItemEntity>> entities(ActionHost& host, const QStringList& identifiers);
// Up to 20 items found by a search for the text as given.
QFuture<QList<CatalogItemEntity>> entities(ActionHost& host, const QString& matching);
QFuture<QList<CatalogItemEntity>> suggestedEntities(ActionHost& host);
} // namespace CatalogItemEntityQuery

enum class CatalogDriveFilter { all, onlineOnly, offlineOnly, needsAttention };
namespace CatalogDriveFilterEnum {
inline constexpr const char* typeName = "Drive Filter";
QList<CatalogDriveFilter> allCases();
QString toRaw(CatalogDriveFilter filter);
// Exact, case-sensitive.
std::optional<CatalogDriveFilter> fromRaw(const QString& raw);
QString title(CatalogDriveFilter filter);
} // namespace CatalogDriveFilterEnum

enum class CatalogSummaryFormat { json, csv, markdown };
namespace CatalogSummaryFormatEnum {
inline constexpr const char* typeName = "Catalog Summary Format";
QList<CatalogSummaryFormat> allCases();
QString toRaw(CatalogSummaryFormat format);
std::optional<CatalogSummaryFormat> fromRaw(const QString& raw);
QString title(CatalogSummaryFormat format);
} // namespace CatalogSummaryFormatEnum

} // namespace qm
