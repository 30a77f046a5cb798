/*
 * Turns registry records into SQLite rows and back. One static list gives each record type its
 * table name, column order and CREATE TABLE text; values() lists a record's fields in that order
 * for writing, and load() builds a record from a row by column index. The three agree by position
 * alone, with the id at index 0, so a column added, moved or dropped has to change in all of them
 * together. Small helpers convert times, string lists and UUIDs. Nothing here runs SQL or links a
 * record to its device object.
 */
#include "RegistryTables.h"

#include "RecordTypes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qm {

namespace {

using Params = SQLiteConnection::Params;
using Row = SQLiteConnection::Statement;

// Column types in the table definitions. Texts and numbers always have a
// value; a field the schema gives a store default reads it for rows stored
// without it.
const char* kText = " TEXT NOT NULL DEFAULT ''";
// Also holds the booleans: load() takes any non-zero number as true, so the default reads as
// false.
const char* kInt = " INTEGER NOT NULL DEFAULT 0";
// Milliseconds since the epoch. There is no default, so an insert that leaves the column out
// fails.
const char* kTime = " INTEGER NOT NULL";
// NULL means no time is known; 0 could not say so, being the epoch itself.
const char* kOptTime = " INTEGER";
const char* kList = " TEXT NOT NULL DEFAULT '[]'";
const char* kBlob = " BLOB";
// The reference is checked at commit, not per statement, so in one transaction a volume or scan
// row may be written before its device's row. Deleting a device row deletes the rows that point at
// it. SQLite does both only on a connection with foreign keys switched on. The column may be NULL,
// for a record without a device.
const char* kDeviceRef = " TEXT REFERENCES \"Device\"(id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED";

// The type is the SQL text that follows the column name. The constants above start with a space
// because makeTable() joins the two without one.
struct Column {
    const char* name;
    const char* type;
};

// Puts the id in front of the given columns, so the first of them has index 1 in a row. The pair
// note and kText becomes the definition "note" TEXT NOT NULL DEFAULT ''.
RegistryTables::Table makeTable(RecordType type, const char* name, std::initializer_list<Column> columns)
{
    RegistryTables::Table t;
    t.type = type;
    t.name = QString::fromLatin1(name);
    QStringList defs{QStringLiteral("id TEXT PRIMARY KEY NOT NULL")};
    t.columns << QStringLiteral("id");
    for (const Column& c : columns) {
        t.columns << QString::fromLatin1(c.name);
        defs << QStringLiteral("\"%1\"%2").arg(QString::fromLatin1(c.name), QString::fromLatin1(c.type));
    }
    // There is no IF NOT EXISTS, so running this where the table already exists fails. The
    // two-argument arg() fills both places in one pass, so text put in for the first is not
    // searched for the second.
    t.createSql = QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(t.name, defs.join(QStringLiteral(", ")));
    return t;
}

SQLValue time(const QDateTime& t)
{
    return SQLValue(qint64(t.toMSecsSinceEpoch()));
}

// An empty optional becomes a default SQLValue, which readOptTime() reads back as no time. The
// inner call picks the plain QDateTime overload, so this does not call itself.
SQLValue time(const std::optional<QDateTime>& t)
{
    return t ? time(*t) : SQLValue();
}

// JSON keeps entries apart whatever characters they contain, commas and quotes included. The
// entries a and b are stored as ["a","b"], and an empty list as [], the same text as the column
// default.
SQLValue list(const QStringList& l)
{
    return SQLValue(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(l)).toJson(QJsonDocument::Compact)));
}

SQLValue uuid(const QUuid& id)
{
    return SQLValue(RegistryRecord::uuidText(id));
}

// The number names an instant, not a zone, so a time saved in local time comes back in UTC: 1500
// is 1.5 seconds after midnight on 1 January 1970.
QDateTime readTime(const Row& r, int col)
{
    return QDateTime::fromMSecsSinceEpoch(r.int64(col), Qt::UTC);
}

std::optional<QDateTime> readOptTime(const Row& r, int col)
{
    if (r.isNull(col))
        return std::nullopt;
    return readTime(r, col);
}

// Lenient on purpose of loading: text that is not a JSON array gives an empty list, and entries
// that are not strings are skipped, so ["a",1,"b"] gives a and b.
QStringList readList(const Row& r, int col)
{
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.text(col).toUtf8()).array())
        if (v.isString())
            out << v.toString();
    return out;
}

// Text that does not parse gives the null QUuid instead of an error, so a bad id does not stop a
// load.
QUuid readUuid(const Row& r, int col)
{
    return RegistryRecord::parseUuid(r.text(col)).value_or(QUuid());
}

} // namespace

// Built on the first call and kept for the life of the process, so references into it stay valid.
// The position in the list must equal the integer value of the RecordType, because table() looks
// up by index and does not compare the type field.
const QList<RegistryTables::Table>& RegistryTables::tables()
{
    static const QList<Table> all = {
        makeTable(RecordType::device, "Device",
                  {{"label", kText},         {"kindRaw", kText},       {"vendor", kText},
                   {"model", kText},         {"serial", kText},        {"filesystem", kText},
                   {"capacity", kInt},       {"usedSpace", kInt},      {"firstSeen", kTime},
                   {"lastSeen", kOptTime},   {"lastScanned", kOptTime}, {"lastVerified", kOptTime},
                   {"verifySummary", kText}, {"notes", kText},         {"tags", kList},
                   {"location", kText},      {"caseNumber", kText},    {"photoData", kBlob},
                   {"identityKeys", kList},  {"serverShare", kText},   {"discID", kText},
                   {"connectCount", kInt},   {"itemCount", kInt},      {"totalBytes", kInt},
                   {"isSample", kInt},       {"lastMountPath", kText}, {"rulesJSON", kText}}),
        makeTable(RecordType::volumeRecord, "VolumeRecord",
                  {{"name", kText},
                   {"volumeUUID", kText},
                   {"mountPath", kText},
                   {"fsType", kText},
                   {"capacity", kInt},
                   {"free", kInt},
                   {"identityKeys", kList},
                   {"device", kDeviceRef}}),
        makeTable(RecordType::scanRecord, "ScanRecord",
                  {{"scanNo", kInt},
                   {"startedAt", kTime},
                   {"endedAt", kOptTime},
                   {"rootPath", kText},
                   {"filesFound", kInt},
                   {"dirsFound", kInt},
                   {"bytes", kInt},
                   {"newCount", kInt},
                   {"changedCount", kInt},
                   {"removedCount", kInt},
                   {"errorCount", kInt},
                   {"statusRaw", kText},
                   {"report", kText},
                   {"optionsSummary", kText},
                   {"device", kDeviceRef}}),
        makeTable(RecordType::wantedEntry, "WantedEntry",
                  {{"itemID", kInt},
                   {"deviceID", kText},
                   {"volumeID", kText},
                   {"relativePath", kText},
                   {"name", kText},
                   {"size", kInt},
                   {"isDirectory", kInt},
                   {"addedAt", kTime},
                   {"note", kText},
                   {"done", kInt}}),
        makeTable(RecordType::savedSearch, "SavedSearch",
                  {{"name", kText},
                   {"query", kText},
                   {"createdAt", kTime},
                   {"onlineOnly", kInt},
                   {"lastViewedAt", kOptTime}}),
        makeTable(RecordType::connectionWatch, "ConnectionWatch",
                  {{"deviceID", kText},
                   {"volumeID", kText},
                   {"relativePath", kText},
                   {"itemName", kText},
                   {"createdAt", kTime}}),
    };
    return all;
}

const RegistryTables::Table& RegistryTables::table(RecordType type)
{
    return tables().at(int(type));
}

// The id goes first, then the fields in the order of the type's makeTable() call. A swap of two
// fields of the same kind would compile and store each under the other's column.
SQLiteConnection::Params RegistryTables::values(const RegistryRecord& record)
{
    const SQLValue id(record.idText());
    switch (record.recordType()) {
    case RecordType::device: {
        const auto& d = static_cast<const Device&>(record);
        return {id,
                d.label_,
                d.kindRaw_,
                d.vendor_,
                d.model_,
                d.serial_,
                d.filesystem_,
                qint64(d.capacity_),
                qint64(d.usedSpace_),
                time(d.firstSeen_),
                time(d.lastSeen_),
                time(d.lastScanned_),
                time(d.lastVerified_),
                d.verifySummary_,
                d.notes_,
                list(d.tags_),
                d.location_,
                d.caseNumber_,
                d.photoData_ ? SQLValue::blob(*d.photoData_) : SQLValue(),
                list(d.identityKeys_),
                d.serverShare_,
                d.discID_,
                qint64(d.connectCount_),
                qint64(d.itemCount_),
                qint64(d.totalBytes_),
                d.isSample_,
                d.lastMountPath_,
                d.rulesJSON_};
    }
    case RecordType::volumeRecord: {
        const auto& v = static_cast<const VolumeRecord&>(record);
        // The device is stored as its id text, or as NULL while the volume is linked to none;
        // load() hands that text back in deviceID.
        return {id,
                v.name_,
                v.volumeUUID_,
                v.mountPath_,
                v.fsType_,
                qint64(v.capacity_),
                qint64(v.free_),
                list(v.identityKeys_),
                v.device_ ? SQLValue(v.device_->idText()) : SQLValue()};
    }
    case RecordType::scanRecord: {
        const auto& s = static_cast<const ScanRecord&>(record);
        return {id,
                qint64(s.scanNo_),
                time(s.startedAt_),
                time(s.endedAt_),
                s.rootPath_,
                qint64(s.filesFound_),
                qint64(s.dirsFound_),
                qint64(s.bytes_),
                qint64(s.newCount_),
                qint64(s.changedCount_),
                qint64(s.removedCount_),
                qint64(s.errorCount_),
                s.statusRaw_,
                s.report_,
                s.optionsSummary_,
                s.device_ ? SQLValue(s.device_->idText()) : SQLValue()};
    }
    case RecordType::wantedEntry: {
        const auto& w = static_cast<const WantedEntry&>(record);
        // The device id goes into a plain text column, not a kDeviceRef one, so deleting the
        // device's row leaves this entry in place.
        return {id,         qint64(w.itemID_), uuid(w.deviceID_), w.volumeID_,   w.relativePath_, w.name_,
                qint64(w.size_), w.isDirectory_, time(w.addedAt_), w.note_, w.done_};
    }
    case RecordType::savedSearch: {
        const auto& s = static_cast<const SavedSearch&>(record);
        return {id, s.name_, s.query_, time(s.createdAt_), s.onlineOnly_, time(s.lastViewedAt_)};
    }
    case RecordType::connectionWatch: {
        const auto& c = static_cast<const ConnectionWatch&>(record);
        return {id, uuid(c.deviceID_), c.volumeID_, c.relativePath_, c.itemName_, time(c.createdAt_)};
    }
    }
    // Reached only for a value outside the enum. With no default case in the switch, compilers can
    // warn when a new record type is not handled.
    return {};
}

// Builds the object with its stored id and sets the fields directly, not through the setters, so
// loading does not pass through assign() or touch(). The indexes are positions in the table's
// column list: a new device column placed before serial would move serial from 5 to 6 and shift
// every later index too. The caller receives the new object and must keep or free it.
RegistryTables::Loaded RegistryTables::load(RecordType type, const Row& r)
{
    const QUuid id = readUuid(r, 0);
    Loaded out;
    switch (type) {
    case RecordType::device: {
        auto* d = new Device(id);
        d->label_ = r.text(1);
        d->kindRaw_ = r.text(2);
        d->vendor_ = r.text(3);
        d->model_ = r.text(4);
        d->serial_ = r.text(5);
        d->filesystem_ = r.text(6);
        d->capacity_ = r.int64(7);
        d->usedSpace_ = r.int64(8);
        d->firstSeen_ = readTime(r, 9);
        d->lastSeen_ = readOptTime(r, 10);
        d->lastScanned_ = readOptTime(r, 11);
        d->lastVerified_ = readOptTime(r, 12);
        d->verifySummary_ = r.text(13);
        d->notes_ = r.text(14);
        d->tags_ = readList(r, 15);
        d->location_ = r.text(16);
        d->caseNumber_ = r.text(17);
        // A NULL leaves the photo unset, which values() writes as NULL again; a stored blob sets
        // it, even an empty one.
        if (!r.isNull(18))
            d->photoData_ = r.blob(18);
        d->identityKeys_ = readList(r, 19);
        d->serverShare_ = r.text(20);
        d->discID_ = r.text(21);
        d->connectCount_ = r.int64(22);
        d->itemCount_ = r.int64(23);
        d->totalBytes_ = r.int64(24);
        d->isSample_ = r.int64(25) != 0;
        d->lastMountPath_ = r.text(26);
        d->rulesJSON_ = r.text(27);
        out.record = d;
        break;
    }
    case RecordType::volumeRecord: {
        auto* v = new VolumeRecord(id);
        v->name_ = r.text(1);
        v->volumeUUID_ = r.text(2);
        v->mountPath_ = r.text(3);
        v->fsType_ = r.text(4);
        v->capacity_ = r.int64(5);
        v->free_ = r.int64(6);
        v->identityKeys_ = readList(r, 7);
        // Only the id text is passed on, since one row cannot give the Device object. device_
        // stays null until the caller links the two.
        out.deviceID = r.text(8);
        out.record = v;
        break;
    }
    case RecordType::scanRecord: {
        auto* s = new ScanRecord(id);
        s->scanNo_ = r.int64(1);
        s->startedAt_ = readTime(r, 2);
        s->endedAt_ = readOptTime(r, 3);
        s->rootPath_ = r.text(4);
        s->filesFound_ = r.int64(5);
        s->dirsFound_ = r.int64(6);
        s->bytes_ = r.int64(7);
        s->newCount_ = r.int64(8);
        s->changedCount_ = r.int64(9);
        s->removedCount_ = r.int64(10);
        s->errorCount_ = r.int64(11);
        s->statusRaw_ = r.text(12);
        s->report_ = r.text(13);
        s->optionsSummary_ = r.text(14);
        out.deviceID = r.text(15);
        out.record = s;
        break;
    }
    case RecordType::wantedEntry: {
        auto* w = new WantedEntry(id);
        w->itemID_ = r.int64(1);
        w->deviceID_ = readUuid(r, 2);
        w->volumeID_ = r.text(3);
        w->relativePath_ = r.text(4);
        w->name_ = r.text(5);
        w->size_ = r.int64(6);
        w->isDirectory_ = r.int64(7) != 0;
        w->addedAt_ = readTime(r, 8);
        w->note_ = r.text(9);
        w->done_ = r.int64(10) != 0;
        out.record = w;
        break;
    }
    case RecordType::savedSearch: {
        auto* s = new SavedSearch(id);
        s->name_ = r.text(1);
        s->query_ = r.text(2);
        s->createdAt_ = readTime(r, 3);
        s->onlineOnly_ = r.int64(4) != 0;
        s->lastViewedAt_ = readOptTime(r, 5);
        out.record = s;
        break;
    }
    case RecordType::connectionWatch: {
        auto* c = new ConnectionWatch(id);
        c->deviceID_ = readUuid(r, 1);
        c->volumeID_ = r.text(2);
        c->relativePath_ = r.text(3);
        c->itemName_ = r.text(4);
        c->createdAt_ = readTime(r, 5);
        out.record = c;
        break;
    }
    }
    // The record is still null here if the type matched no case.
    return out;
}

} // namespace qm
