/*
 * Turns catalog rows into CSV lines or JSON objects and writes them out through AtomicFile.
 * exportCatalog streams: the store hands over one row at a time, which is rendered into a reused
 * buffer and written before the next one. exportRows builds its whole text first and writes it in
 * one go. Both share appendCsvLine and jsonObject, so a row is rendered by the same code in
 * either. In the streamed JSON the brackets and commas between the pieces are written by hand, so
 * the order of the writes keeps the document well formed.
 */
#include "ExportService.h"

#include "AtomicFile.h"
#include "CatalogDates.h"
#include "CatalogStore.h"
#include "ItemKind.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>

namespace qm::ExportService {

// The names stand in the order in which appendCsvLine writes its fields; a column added, moved or
// dropped in one must change in the other.
const QByteArray csvHeader = QByteArrayLiteral(
    "device,device_id,volume_id,path,name,extension,is_directory,size,created,modified,kind,hash,in_archive,"
    "snapshots,first_seen,last_seen,removed");

namespace {

// Leaves the object and its "devices" array open; exportCatalog closes both at the end. The import
// accepts a file only when "format" holds exactly this text.
const QByteArray jsonHeader = QByteArrayLiteral("{\n\"format\": \"quillmarsh-export\",\n\"version\": 1,\n\"devices\": [\n");

// JSON carries dates as numbers of seconds, which the import's date() reads back; the CSV table
// uses the ISO text instead.
double seconds(const QDateTime& d)
{
    return CatalogDates::toSeconds(d);
}

JsonValue fromRapid(const rapidjson::Value& v);

// A null inside an array is dropped as well, so [1,null,2] becomes [1,2], and an attributes text
// of just null gives no value.
std::optional<JsonValue> convert(const rapidjson::Value& v)
{
    if (v.IsNull())
        return std::nullopt; // never written: an absent value is an absent member
    return fromRapid(v);
}

JsonValue fromRapid(const rapidjson::Value& v)
{
    switch (v.GetType()) {
    case rapidjson::kFalseType: return JsonValue(false);
    case rapidjson::kTrueType: return JsonValue(true);
    case rapidjson::kStringType: return JsonValue(QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength())));
    case rapidjson::kNumberType:
        // Whole numbers that fit 64 signed bits stay exact: 5 remains an integer, while 5.0 and
        // anything beyond that range become a double.
        if (v.IsInt64())
            return JsonValue(int64_t(v.GetInt64()));
        return JsonValue(v.GetDouble());
    case rapidjson::kArrayType: {
        JsonValue::Array a;
        a.reserve(v.Size());
        for (const auto& e : v.GetArray())
            if (auto c = convert(e))
                a.push_back(std::move(*c));
        return JsonValue(std::move(a));
    }
    case rapidjson::kObjectType:
    default: {
        JsonValue::Object o;
        o.reserve(v.MemberCount());
        for (const auto& m : v.GetObject())
            if (auto c = convert(m.value))
                o.emplace_back(QString::fromUtf8(m.name.GetString(), qsizetype(m.name.GetStringLength())),
                               std::move(*c));
        JsonText::sortMembers(o);
        return JsonValue(std::move(o));
    }
    }
}

// Gives nothing for text that does not parse, so jsonObject leaves "attributes" out and the row
// itself is still exported.
std::optional<JsonValue> parseAttributes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(utf8.constData(),
                                                                                    size_t(utf8.size()));
    if (doc.HasParseError())
        return std::nullopt;
    return convert(doc);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Moves day 0 to 0000-03-01, so that a counted year starts in March and a leap day falls at
    // its end. 1970-01-01 becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of
    // that year.
    z += 719468;
    // An era is 400 years or 146097 days; the shift by 146096 makes the division round down for
    // negative days.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 gives 10, so the day is 306 - 306 + 1 = 1 and the
    // month 10 - 9 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year: 1969 becomes 1970 in the example.
    y += m <= 2;
}

void appendIso(QByteArray& out, const QDateTime& date)
{
    const int64_t ms = date.toMSecsSinceEpoch();
    int64_t secs = ms / 1000;
    // Division truncates toward zero, so times before 1970 need a step down: -1 ms gives second
    // -1, then day -1 with 86399 seconds left, written as 1969-12-31T23:59:59Z.
    if (ms % 1000 < 0)
        --secs;
    int64_t days = secs / 86400;
    int64_t rest = secs % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // The fixed pattern holds four year digits and no sign, so years outside 0 to 9999 go to Qt's
    // formatter.
    if (y < 0 || y > 9999) {
        out += date.toUTC().toString(Qt::ISODate).toUtf8();
        return;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    out += buf;
}

// An absent date adds nothing, which leaves an empty cell between its commas.
void appendIso(QByteArray& out, const std::optional<QDateTime>& date)
{
    if (date)
        appendIso(out, *date);
}

void appendCsvField(QByteArray& out, const QString& text)
{
    // Only these four characters force quotes: a,b becomes "a,b" and 5" disk becomes "5"" disk",
    // while a plain name is written as it is.
    bool quote = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += text.toUtf8();
        return;
    }
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += '"';
    out += doubled.toUtf8();
    out += '"';
}

void appendCsvLine(QByteArray& out, const CatalogRow& r, const QString& deviceLabel)
{
    auto flag = [&](bool b) { out += b ? '1' : '0'; };
    appendCsvField(out, deviceLabel);
    out += ',';
    appendCsvField(out, r.deviceID);
    out += ',';
    appendCsvField(out, r.volumeID);
    out += ',';
    appendCsvField(out, r.path);
    out += ',';
    appendCsvField(out, r.name);
    out += ',';
    appendCsvField(out, r.ext);
    out += ',';
    flag(r.isDir);
    out += ',';
    JsonText::appendNumber(out, r.size);
    out += ',';
    appendIso(out, r.created);
    out += ',';
    appendIso(out, r.modified);
    out += ',';
    appendCsvField(out, ItemKinds::toRaw(r.kind));
    out += ',';
    appendCsvField(out, r.hash.value_or(QString()));
    out += ',';
    flag(r.inArchive);
    out += ',';
    JsonText::appendNumber(out, r.snapCount);
    out += ',';
    appendIso(out, r.firstSeen);
    out += ',';
    appendIso(out, r.lastSeen);
    out += ',';
    flag(r.deleted);
}

} // namespace

JsonValue::Object jsonObject(const CatalogRow& r, const std::optional<QString>& attrs)
{
    // Built in written (code-point) order, so the writer has nothing to sort.
    JsonValue::Object o;
    // Room for all 19 members; the optional ones are left out rather than written as null.
    o.reserve(19);
    if (attrs)
        if (std::optional<JsonValue> a = parseAttributes(*attrs))
            o.emplace_back(QStringLiteral("attributes"), std::move(*a));
    if (r.created)
        o.emplace_back(QStringLiteral("created"), seconds(*r.created));
    o.emplace_back(QStringLiteral("deleted"), r.deleted);
    o.emplace_back(QStringLiteral("ext"), r.ext);
    o.emplace_back(QStringLiteral("first_seen"), seconds(r.firstSeen));
    if (r.hash)
        o.emplace_back(QStringLiteral("hash"), *r.hash);
    o.emplace_back(QStringLiteral("in_archive"), r.inArchive);
    o.emplace_back(QStringLiteral("is_dir"), r.isDir);
    o.emplace_back(QStringLiteral("kind"), ItemKinds::toRaw(r.kind));
    o.emplace_back(QStringLiteral("last_seen"), seconds(r.lastSeen));
    if (r.modified)
        o.emplace_back(QStringLiteral("modified"), seconds(*r.modified));
    o.emplace_back(QStringLiteral("name"), r.name);
    o.emplace_back(QStringLiteral("path"), r.path);
    o.emplace_back(QStringLiteral("size"), r.size);
    o.emplace_back(QStringLiteral("snap_count"), r.snapCount);
    if (r.snapFirst)
        o.emplace_back(QStringLiteral("snap_first"), seconds(*r.snapFirst));
    if (r.snapLast)
        o.emplace_back(QStringLiteral("snap_last"), seconds(*r.snapLast));
    if (r.uti)
        o.emplace_back(QStringLiteral("uti"), *r.uti);
    o.emplace_back(QStringLiteral("volume_id"), r.volumeID);
    return o;
}

QByteArray csvLine(const CatalogRow& row, const QString& deviceLabel)
{
    QByteArray out;
    appendCsvLine(out, row, deviceLabel);
    return out;
}

QByteArray csvField(const QString& text)
{
    QByteArray out;
    appendCsvField(out, text);
    return out;
}

QString iso(const QDateTime& date)
{
    QByteArray out;
    appendIso(out, date);
    return QString::fromLatin1(out);
}

int64_t exportCatalog(const QList<DeviceExportInfo>& devices, const CatalogStore& store, ExportFormat format,
                      const QString& destination, const std::function<void(int64_t)>& progress)
{
    AtomicFile file(destination);
    int64_t count = 0;
    QByteArray piece; // reused for every item, so the export allocates once
    piece.reserve(4096);
    // The count runs across all devices, not per device: 12000 items report 5000 and 10000, and
    // the final total comes only as the return value.
    auto itemDone = [&] {
        ++count;
        if (progress && count % progressEvery == 0)
            progress(count);
    };

    if (format == ExportFormat::csv) {
        file.write(csvHeader + '\n');
        for (const DeviceExportInfo& d : devices) {
            store.streamItems(d.id, [&](const CatalogRow& row, const std::optional<QString>&) {
                // resize(0) keeps the reserved memory, which clear() would give up.
                piece.resize(0);
                appendCsvLine(piece, row, d.label);
                piece += '\n';
                file.write(piece);
                itemDone();
            });
        }
        file.commit();
        return count;
    }

    file.write(jsonHeader);
    bool firstDevice = true;
    for (const DeviceExportInfo& d : devices) {
        // The comma goes before every device but the first, so none is left trailing after the
        // last; items follow the same rule below.
        if (!firstDevice)
            file.write(",\n", 2);
        firstDevice = false;
        // The compact device object, opened again after "volumes" for its
        // items, which follow one by one as the catalog hands them over.
        QByteArray head = JsonText::toBytes(JsonValue(d.jsonObject()));
        // Drops the closing brace so that "items" can join the object. The comma added next needs
        // at least one member before it.
        head.chop(1);
        head += ",\"items\": [\n";
        file.write(head);
        bool firstItem = true;
        store.streamItems(d.id, [&](const CatalogRow& row, const std::optional<QString>& attrs) {
            piece.resize(0);
            if (!firstItem)
                piece += ",\n";
            firstItem = false;
            JsonText::append(piece, JsonValue(jsonObject(row, attrs)));
            file.write(piece);
            itemDone();
        });
        file.write("\n]}", 3);
    }
    file.write("\n]\n}\n", 5);
    file.commit();
    return count;
}

void exportRows(const QList<CatalogRow>& rows, const QHash<QString, QString>& deviceLabels, ExportFormat format,
                const QString& destination)
{
    QByteArray text;
    if (format == ExportFormat::csv) {
        text += csvHeader;
        text += '\n';
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i)
                text += '\n';
            appendCsvLine(text, rows[i], deviceLabels.value(rows[i].deviceID));
        }
        text += '\n';
    } else {
        JsonValue::Array items;
        items.reserve(size_t(rows.size()));
        for (const CatalogRow& r : rows) {
            // Rows bring no attributes text here, so these items never have an "attributes"
            // member.
            JsonValue::Object o = jsonObject(r, std::nullopt);
            o.emplace_back(QStringLiteral("device"), deviceLabels.value(r.deviceID));
            o.emplace_back(QStringLiteral("device_id"), r.deviceID);
            // The two device members were added at the end, behind "volume_id", so the order
            // jsonObject built no longer holds.
            JsonText::sortMembers(o);
            items.emplace_back(std::move(o));
        }
        const JsonValue doc(JsonValue::Object{
            {QStringLiteral("format"), QString::fromLatin1(resultsFormatTag)},
            {QStringLiteral("items"), JsonValue(std::move(items))},
            {QStringLiteral("version"), 1},
        });
        text = JsonText::toBytes(doc, JsonText::Style::pretty);
    }
    AtomicFile::writeWhole(destination, text);
}

} // namespace qm::ExportService
