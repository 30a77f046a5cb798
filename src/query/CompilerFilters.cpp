// Field filters: each FilterValue becomes exactly one SQL condition over `i`.
// Device, volume, location and device-tag values are resolved in memory
// against the search context, so the statement carries only bound
// identifiers and never joins the registry.
#include "Compiler.h"

#include "IcuString.h"
#include "TextFold.h"

#include <QSet>

#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

Frag single(QString sql, QList<SQLValue> params = {})
{
    return {std::nullopt, std::nullopt, {{std::move(sql), std::move(params)}}};
}

// An OR of per-value conditions, always parenthesised; "0" without values.
Frag anyOf(const QList<Frag::Part>& conditions)
{
    if (conditions.isEmpty())
        return single(QStringLiteral("0"));
    QStringList sql;
    QList<SQLValue> params;
    for (const Frag::Part& c : conditions) {
        sql << c.sql;
        params << c.params;
    }
    return single(QLatin1Char('(') + sql.join(QStringLiteral(" OR ")) + QLatin1Char(')'), params);
}

QString numColumn(NumField f)
{
    switch (f) {
    case NumField::size: return QStringLiteral("i.size");
    case NumField::duration: return QStringLiteral("i.duration");
    case NumField::width: return QStringLiteral("i.width");
    case NumField::height: return QStringLiteral("i.height");
    case NumField::bitrate: return QStringLiteral("i.bitrate");
    case NumField::pages: return QStringLiteral("i.pages");
    case NumField::depth: return QStringLiteral("(length(i.path) - length(replace(i.path,'/','')))");
    }
    return QStringLiteral("NULL");
}

QString dateColumn(DateField f)
{
    switch (f) {
    case DateField::modified: return QStringLiteral("i.modified");
    case DateField::created: return QStringLiteral("i.created");
    case DateField::added: return QStringLiteral("i.first_seen");
    case DateField::lastseen: return QStringLiteral("i.last_seen");
    case DateField::taken: return QStringLiteral("i.taken");
    }
    return QStringLiteral("NULL");
}

// A copy of the file on another device that is not marked removed: the same
// fingerprint when the item has one, else the same name and size. The second
// branch repeats the predicate of the partial index items_dupkey.
const QString kCopyCondition = QStringLiteral(
    "(i.is_dir=0 AND i.in_archive=0 AND i.size>0 AND ((i.hash IS NOT NULL AND EXISTS (SELECT 1 FROM items j "
    "WHERE j.hash = i.hash AND j.device_id <> i.device_id AND j.deleted=0)) OR (i.hash IS NULL AND EXISTS "
    "(SELECT 1 FROM items j WHERE j.name = i.name AND j.size = i.size AND j.is_dir=0 AND j.size>0 AND "
    "j.in_archive=0 AND j.device_id <> i.device_id AND j.deleted=0))))");

// A dot name, or any dot folder on the way, the first one included: stored
// paths have no leading "/", so a hidden folder at the volume root shows only
// at the start of the path.
const QString kHidden = QStringLiteral("(i.name LIKE '.%' OR i.path LIKE '.%' OR i.path LIKE '%/.%')");

// The value's matching form: stars dropped, case and accents folded.
QString matchingForm(QString value)
{
    value.remove(QLatin1Char('*'));
    return TextFold::fold(value);
}

} // namespace

Frag Compiler::compileFilter(const FilterValue& filter) const
{
    if (const auto* k = filter.as<FilterValue::Kinds>()) {
        QStringList names;
        for (ItemKind kind : k->kinds)
            names << ItemKinds::toRaw(kind);
        return inList(QStringLiteral("i.kind"), names);
    }
    if (const auto* s = filter.as<FilterValue::Strings>())
        return stringFilter(s->key, s->values);
    if (const auto* n = filter.as<FilterValue::Number>())
        return numberFilter(*n);
    if (const auto* d = filter.as<FilterValue::Date>())
        return dateFilter(*d);
    if (const auto* t = filter.as<FilterValue::TimeOfDay>())
        return timeOfDayFilter(*t);
    if (const auto* w = filter.as<FilterValue::Weekdays>())
        return weekdayFilter(*w);
    if (const auto* f = filter.as<FilterValue::Flag>())
        return flagFilter(f->key, f->value);
    if (const auto* h = filter.as<FilterValue::Has>())
        return hasFilter(h->key, h->value);
    if (const auto* o = filter.as<FilterValue::Orient>()) {
        switch (o->orientation) {
        case Orientation::landscape: return single(QStringLiteral("i.width > i.height"));
        case Orientation::portrait: return single(QStringLiteral("i.height > i.width"));
        case Orientation::square: return single(QStringLiteral("i.width = i.height AND i.width > 0"));
        }
    }
    return single(QStringLiteral("0"));
}

Frag Compiler::numberFilter(const FilterValue::Number& f) const
{
    const QString column = numColumn(f.field);
    QStringList conditions;
    QList<SQLValue> params;
    // A size is a file's size: folders never match a size filter.
    if (f.field == NumField::size)
        conditions << QStringLiteral("i.is_dir=0");
    const bool anyBound = f.range.lo || f.range.hi;
    if (f.range.lo) {
        conditions << column + (f.range.loInclusive ? QStringLiteral(" >= ?") : QStringLiteral(" > ?"));
        params << *f.range.lo;
    }
    if (f.range.hi) {
        conditions << column + (f.range.hiInclusive ? QStringLiteral(" <= ?") : QStringLiteral(" < ?"));
        params << *f.range.hi;
    }
    if (!anyBound)
        conditions << column + QStringLiteral(" IS NOT NULL");
    return single(conditions.join(QStringLiteral(" AND ")), params);
}

Frag Compiler::dateFilter(const FilterValue::Date& f) const
{
    const QString column = dateColumn(f.field);
    QStringList conditions;
    QList<SQLValue> params;
    if (f.range.from) {
        conditions << column + QStringLiteral(" >= ?");
        params << *f.range.from;
    }
    if (f.range.to) {
        conditions << column + QStringLiteral(" < ?");
        params << *f.range.to;
    }
    if (conditions.isEmpty())
        conditions << column + QStringLiteral(" IS NOT NULL");
    return single(conditions.join(QStringLiteral(" AND ")), params);
}

Frag Compiler::timeOfDayFilter(const FilterValue::TimeOfDay& f) const
{
    const QString c = dateColumn(f.field);
    const QString minutes = QStringLiteral("(CAST(strftime('%H', ") + c
        + QStringLiteral(", 'unixepoch', ?) AS INTEGER) * 60 + CAST(strftime('%M', ") + c
        + QStringLiteral(", 'unixepoch', ?) AS INTEGER))");
    const QString tz = tzModifier();
    const int lo = f.range.lo;
    const int hi = f.range.hi;
    if (hi >= lo)
        return single(c + QStringLiteral(" IS NOT NULL AND ") + minutes + QStringLiteral(" BETWEEN ? AND ?"),
                      {tz, tz, lo, hi});
    // Across midnight, such as 22:00 to 02:00.
    return single(c + QStringLiteral(" IS NOT NULL AND (") + minutes + QStringLiteral(" >= ? OR ") + minutes
                      + QStringLiteral(" <= ?)"),
                  {tz, tz, lo, tz, tz, hi});
}

Frag Compiler::weekdayFilter(const FilterValue::Weekdays& f) const
{
    const QString c = dateColumn(f.field);
    // strftime's %w counts 0 = Sunday; only these computed digits are
    // written into the statement.
    QStringList days;
    for (int d : f.days) // a std::set: ascending
        if (d >= 1 && d <= 7)
            days << QString::number(d - 1);
    return single(c + QStringLiteral(" IS NOT NULL AND CAST(strftime('%w', ") + c
                      + QStringLiteral(", 'unixepoch', ?) AS INTEGER) IN (") + days.join(QLatin1Char(','))
                      + QLatin1Char(')'),
                  {tzModifier()});
}

QString Compiler::tzModifier() const
{
    const QString zone = env.calendar.timeZoneID;
    if (zone.isEmpty())
        return QStringLiteral("localtime");
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostID;
    if (host)
        host->getID(hostID);
    if (fromIcu(hostID) == zone)
        return QStringLiteral("localtime");
    // Another zone than SQLite's own: one fixed offset for the whole query,
    // taken at the search's instant.
    const std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toIcu(zone)));
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(env.now * 1000.0, false, raw, dst, status);
    const int64_t seconds = U_SUCCESS(status) ? (int64_t(raw) + int64_t(dst)) / 1000 : 0;
    return QString::number(seconds) + QStringLiteral(" seconds");
}

const QString& Compiler::copyCondition()
{
    return kCopyCondition;
}

Frag Compiler::flagFilter(FlagKey key, bool value) const
{
    const QString notCopy = QStringLiteral("i.is_dir=0 AND NOT ") + kCopyCondition;
    switch (key) {
    case FlagKey::online: {
        Frag::Part p = onlinePredicate(value);
        return single(p.sql, p.params);
    }
    case FlagKey::duplicate: return single(value ? kCopyCondition : notCopy);
    case FlagKey::singlecopy: return single(value ? notCopy : kCopyCondition);
    case FlagKey::folder: return single(value ? QStringLiteral("i.is_dir=1") : QStringLiteral("i.is_dir=0"));
    case FlagKey::hidden: return single(value ? kHidden : QStringLiteral("NOT ") + kHidden);
    case FlagKey::inarchive:
        return single(value ? QStringLiteral("i.in_archive=1") : QStringLiteral("i.in_archive=0"));
    case FlagKey::snapshot:
        return single(value ? QStringLiteral("i.snap_count>0") : QStringLiteral("i.snap_count=0"));
    case FlagKey::removed: return single(value ? QStringLiteral("i.deleted=1") : QStringLiteral("i.deleted=0"));
    }
    return single(QStringLiteral("0"));
}

Frag Compiler::hasFilter(HasKey key, bool value) const
{
    QString sql;
    switch (key) {
    case HasKey::thumbnail: sql = QStringLiteral("i.has_thumb=1"); break;
    case HasKey::gps:
        sql = QStringLiteral("(i.attrs LIKE '%\"GPS\":%' OR EXISTS (SELECT 1 FROM item_signals s WHERE "
                             "s.item_id=i.id AND s.lat IS NOT NULL))");
        break;
    case HasKey::hash: sql = QStringLiteral("i.hash IS NOT NULL"); break;
    case HasKey::tags: sql = QStringLiteral("EXISTS (SELECT 1 FROM item_tags t WHERE t.item_id=i.id)"); break;
    case HasKey::note: sql = QStringLiteral("i.user_note IS NOT NULL AND i.user_note<>''"); break;
    case HasKey::metadata: sql = QStringLiteral("i.attrs IS NOT NULL"); break;
    case HasKey::content:
        sql = QStringLiteral("(i.content_state IN (1,3) OR EXISTS (SELECT 1 FROM item_transcript t WHERE "
                             "t.item_id=i.id))");
        break;
    case HasKey::labels:
        sql = QStringLiteral("(i.attrs LIKE '%\"Vision\":%' OR EXISTS (SELECT 1 FROM item_signals s WHERE "
                             "s.item_id=i.id AND s.labels IS NOT NULL))");
        break;
    case HasKey::ocr:
        sql = QStringLiteral("EXISTS (SELECT 1 FROM item_signals s WHERE s.item_id=i.id AND s.ocr IS NOT NULL)");
        break;
    case HasKey::place:
        sql = QStringLiteral("EXISTS (SELECT 1 FROM item_signals s WHERE s.item_id=i.id AND s.place IS NOT NULL)");
        break;
    case HasKey::transcript: sql = QStringLiteral("EXISTS (SELECT 1 FROM item_transcript t WHERE t.item_id=i.id)"); break;
    case HasKey::phash:
        sql = QStringLiteral("(EXISTS (SELECT 1 FROM item_signals s WHERE s.item_id=i.id AND s.dhash IS NOT NULL) "
                             "OR EXISTS (SELECT 1 FROM item_frames f WHERE f.item_id=i.id))");
        break;
    }
    return single(value ? sql : QStringLiteral("NOT (") + sql + QLatin1Char(')'));
}

Frag Compiler::stringFilter(StrKey key, const QStringList& values) const
{
    switch (key) {
    case StrKey::ext: {
        QList<Frag::Part> conditions;
        for (const QString& v : values) {
            if (v.contains(QLatin1Char('*')) || v.contains(QLatin1Char('?')))
                conditions << likeCondition(QStringLiteral("i.ext"),
                                            likePattern(v, TextMatchMode::exact, Fold::none));
            else
                conditions << Frag::Part{QStringLiteral("i.ext = ?"), {v}};
        }
        return anyOf(conditions);
    }
    case StrKey::device: {
        QStringList ids;
        for (const QString& v : values) {
            const QString form = matchingForm(v);
            for (const DeviceSearchInfo& d : context.devices)
                if (d.id.compare(v, Qt::CaseInsensitive) == 0 || TextFold::fold(d.label).contains(form))
                    ids << d.id;
        }
        return inList(QStringLiteral("i.device_id"), ids);
    }
    case StrKey::volume: {
        QStringList ids;
        for (const QString& v : values) {
            const QString form = matchingForm(v);
            for (const VolumeSearchInfo& vol : context.volumes)
                if (TextFold::fold(vol.name).contains(form))
                    ids << vol.id;
        }
        return inList(QStringLiteral("i.volume_id"), ids);
    }
    case StrKey::location: {
        QStringList ids;
        for (const QString& v : values) {
            const QString form = matchingForm(v);
            for (const DeviceSearchInfo& d : context.devices)
                if (!d.location.isEmpty() && TextFold::fold(d.location).contains(form))
                    ids << d.id;
        }
        return inList(QStringLiteral("i.device_id"), ids);
    }
    case StrKey::tag: {
        if (values.isEmpty())
            return single(QStringLiteral("0"));
        QList<SQLValue> params;
        QSet<QString> wanted;
        for (const QString& v : values) {
            params << v;
            wanted.insert(v.toLower());
        }
        QString sql = QStringLiteral("(i.id IN (SELECT item_id FROM item_tags WHERE tag COLLATE NOCASE IN (")
            + placeholders(values.size()) + QStringLiteral("))");
        // A tag on the device itself stands for every item on it.
        QStringList devices;
        for (const DeviceSearchInfo& d : context.devices)
            for (const QString& t : d.tags)
                if (wanted.contains(t.toLower())) {
                    devices << d.id;
                    break;
                }
        if (!devices.isEmpty()) {
            std::sort(devices.begin(), devices.end());
            sql += QStringLiteral(" OR i.device_id IN (") + placeholders(devices.size()) + QLatin1Char(')');
            for (const QString& id : devices)
                params << id;
        }
        return single(sql + QLatin1Char(')'), params);
    }
    case StrKey::hash: {
        QList<Frag::Part> conditions;
        for (const QString& v : values) {
            const QString escaped = likeEscape(v);
            if (v.contains(QLatin1Char(':'))) {
                conditions << likeCondition(QStringLiteral("i.hash"), escaped + QLatin1Char('%'));
            } else {
                const Frag::Part a =
                    likeCondition(QStringLiteral("i.hash"), QStringLiteral("sha256:") + escaped + QLatin1Char('%'));
                const Frag::Part b =
                    likeCondition(QStringLiteral("i.hash"), QStringLiteral("p256:") + escaped + QLatin1Char('%'));
                conditions << Frag::Part{QLatin1Char('(') + a.sql + QStringLiteral(" OR ") + b.sql + QLatin1Char(')'),
                                         a.params + b.params};
            }
        }
        return anyOf(conditions);
    }
    case StrKey::inPath: {
        QList<Frag::Part> conditions;
        for (const QString& v : values)
            conditions << patternCondition(QStringLiteral("i.path"), v, TextMatchMode::contains);
        return anyOf(conditions);
    }
    }
    return single(QStringLiteral("0"));
}

Frag Compiler::inList(const QString& column, const QStringList& values)
{
    if (values.isEmpty())
        return single(QStringLiteral("0"));
    QStringList unique = values;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    QList<SQLValue> params;
    for (const QString& v : unique)
        params << v;
    return single(column + QStringLiteral(" IN (") + placeholders(unique.size()) + QLatin1Char(')'), params);
}

} // namespace qm
