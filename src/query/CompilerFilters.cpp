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

// Wraps ready SQL text as the one part of a Frag and leaves both full-text members absent. The
// parameters bind by position, so their order must follow the question marks in the text from left
// to right.
Frag single(QString sql, QList<SQLValue> params = {})
{
    return {std::nullopt, std::nullopt, {{std::move(sql), std::move(params)}}};
}

// Counterpart of single() for conditions that need no hand-written SQL. The whole list goes into
// one part, so a filter with a lower and an upper bound still counts as a single condition.
Frag typed(QList<SearchCondition> conditions)
{
    return {std::nullopt, std::nullopt, {Frag::Part::of(std::move(conditions))}};
}

// An OR of per-value conditions, always parenthesised; "0" without values.
Frag anyOf(const QList<Frag::Part>& conditions)
{
    // An empty list would otherwise leave "()", which is not valid SQL, and a filter without
    // values should match nothing.
    if (conditions.isEmpty())
        return typed({Cond::Never{}});
    QStringList sql;
    QList<SQLValue> params;
    // Text and parameters are gathered in the same pass, so the n-th question mark still meets the
    // n-th parameter after the join.
    for (const Frag::Part& c : conditions) {
        sql << c.sql;
        params << c.params;
    }
    // The outer parentheses keep the OR group whole when it is combined with other conditions,
    // because AND binds tighter than OR.
    return single(QLatin1Char('(') + sql.join(QStringLiteral(" OR ")) + QLatin1Char(')'), params);
}

ItemColumn numColumn(NumField f)
{
    switch (f) {
    case NumField::size: return ItemColumn::size;
    case NumField::duration: return ItemColumn::duration;
    case NumField::width: return ItemColumn::width;
    case NumField::height: return ItemColumn::height;
    case NumField::bitrate: return ItemColumn::bitrate;
    case NumField::pages: return ItemColumn::pages;
    case NumField::depth: return ItemColumn::depth;
    }
    // Reached only for a value outside the enumerators above; the function still has to return a
    // column.
    return ItemColumn::size;
}

ItemColumn dateItemColumn(DateField f)
{
    switch (f) {
    case DateField::modified: return ItemColumn::modified;
    case DateField::created: return ItemColumn::created;
    case DateField::added: return ItemColumn::added;
    case DateField::lastseen: return ItemColumn::lastSeen;
    case DateField::taken: return ItemColumn::taken;
    }
    return ItemColumn::modified;
}

// SQL text of the date column, for the strftime conditions that are written by hand; dateFilter()
// uses the ItemColumn itself.
QString dateColumn(DateField f)
{
    return columnSQL(dateItemColumn(f));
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
    // Callers look for this form anywhere inside a name, so a star at either end adds nothing:
    // "nas*" becomes "nas". A lone "*" becomes the empty string, which every name contains.
    value.remove(QLatin1Char('*'));
    return TextFold::fold(value);
}

} // namespace

// Tries the alternatives of the filter in turn; as() yields a null pointer for those it does not
// hold. Each branch returns on its own, so exactly one part comes out.
Frag Compiler::compileFilter(const FilterValue& filter) const
{
    if (const auto* k = filter.as<FilterValue::Kinds>()) {
        QStringList names;
        for (ItemKind kind : k->kinds)
            names << ItemKinds::toRaw(kind);
        return inList(ItemColumn::kind, names);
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
        // An item recorded as 0 by 0 has equal sides too; the width test keeps it from counting as
        // square.
        case Orientation::square: return single(QStringLiteral("i.width = i.height AND i.width > 0"));
        }
    }
    return typed({Cond::Never{}});
}

Frag Compiler::numberFilter(const FilterValue::Number& f) const
{
    using Op = Cond::Compare::Op;
    const ItemColumn column = numColumn(f.field);
    QList<SearchCondition> conditions;
    // A size is a file's size: folders never match a size filter.
    if (f.field == NumField::size)
        conditions << Cond::Folder{false};
    // Each bound is optional and carries its own inclusiveness. A range from 10 inclusive to 20
    // exclusive becomes >= 10 and < 20; with only a lower bound the upper comparison is left out.
    if (f.range.lo)
        conditions << Cond::Compare{column, f.range.loInclusive ? Op::greaterEqual : Op::greater, *f.range.lo};
    if (f.range.hi)
        conditions << Cond::Compare{column, f.range.hiInclusive ? Op::lessEqual : Op::less, *f.range.hi};
    // With no bound at all the filter asks only that the field has a value. The test looks at the
    // range and not at the list, because for a size the list already holds the folder condition.
    if (!f.range.lo && !f.range.hi)
        conditions << Cond::Compare{column, Op::notNull, {}};
    return typed(conditions);
}

Frag Compiler::dateFilter(const FilterValue::Date& f) const
{
    using Op = Cond::Compare::Op;
    const ItemColumn column = dateItemColumn(f.field);
    QList<SearchCondition> conditions;
    // The range is half open: from is included, to is not. With from 86400 and to 172800 an item
    // at 172799 matches and one at 172800 does not, so two adjoining days never share an item.
    if (f.range.from)
        conditions << Cond::Compare{column, Op::greaterEqual, *f.range.from};
    if (f.range.to)
        conditions << Cond::Compare{column, Op::less, *f.range.to};
    // Nothing was added above, so neither end is set and any recorded date will do.
    if (conditions.isEmpty())
        conditions << Cond::Compare{column, Op::notNull, {}};
    return typed(conditions);
}

Frag Compiler::timeOfDayFilter(const FilterValue::TimeOfDay& f) const
{
    const QString c = dateColumn(f.field);
    // Minutes since local midnight, so 13:45 gives 13 * 60 + 45 = 825. The text holds two question
    // marks, both for the zone modifier, so each use of it needs tz bound twice.
    const QString minutes = QStringLiteral("(CAST(strftime('%H', ") + c
        + QStringLiteral(", 'unixepoch', ?) AS INTEGER) * 60 + CAST(strftime('%M', ") + c
        + QStringLiteral(", 'unixepoch', ?) AS INTEGER))");
    const QString tz = tzModifier();
    const int lo = f.range.lo;
    const int hi = f.range.hi;
    // Both ends are included and seconds are ignored, so 09:00 to 17:00 is 540 to 1020 and still
    // matches 17:00:59. When hi is below lo the range wraps: for 1320 to 120, 23:30 (1410) passes
    // the first test, 01:15 (75) the second, and noon (720) neither.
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
    // Days run from 1 for Sunday to 7 for Saturday, one above strftime's digits: {2, 6} becomes IN
    // (1,5), Monday and Friday. Values outside 1 to 7 are dropped; if none is left, SQLite accepts
    // the empty IN () and it matches nothing.
    for (int d : f.days) // a std::set: ascending
        if (d >= 1 && d <= 7)
            days << QString::number(d - 1);
    // The IS NOT NULL test makes the condition plainly false for an item without this date. The
    // strftime comparison alone would give NULL, which stays NULL under a NOT, so the item would
    // also be missing from the negated filter.
    return single(c + QStringLiteral(" IS NOT NULL AND CAST(strftime('%w', ") + c
                      + QStringLiteral(", 'unixepoch', ?) AS INTEGER) IN (") + days.join(QLatin1Char(','))
                      + QLatin1Char(')'),
                  {tzModifier()});
}

// The result is bound as a strftime modifier by the time-of-day and weekday filters, so both read
// the clock in the same zone.
QString Compiler::tzModifier() const
{
    const QString zone = env.calendar.timeZoneID;
    if (zone.isEmpty())
        return QStringLiteral("localtime");
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostID;
    if (host)
        host->getID(hostID);
    // The IDs are compared as text. With "localtime" SQLite works out the offset for each stored
    // date by itself, daylight saving included, which a fixed offset cannot do.
    if (fromIcu(hostID) == zone)
        return QStringLiteral("localtime");
    // Another zone than SQLite's own: one fixed offset for the whole query,
    // taken at the search's instant.
    const std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toIcu(zone)));
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes milliseconds, hence the factor of 1000 on env.now, and false says that the instant
    // is UTC and not local time. The offsets come back in milliseconds too: raw -18000000 with dst
    // 3600000 gives "-14400 seconds".
    tz->getOffset(env.now * 1000.0, false, raw, dst, status);
    // If ICU reports an error the offset is 0, so times are then read as UTC.
    const int64_t seconds = U_SUCCESS(status) ? (int64_t(raw) + int64_t(dst)) / 1000 : 0;
    return QString::number(seconds) + QStringLiteral(" seconds");
}

const QString& Compiler::copyCondition()
{
    return kCopyCondition;
}

Frag Compiler::flagFilter(FlagKey key, bool value) const
{
    const QList<SearchCondition> copy{Cond::Copies{true}};
    // The copy condition is false for folders, so its negation alone would list every folder as a
    // single copy; the folder condition shuts them out. Files in archives and empty files also
    // fail the copy condition and therefore do count as single copies.
    const QList<SearchCondition> notCopy{Cond::Folder{false}, Cond::Copies{false}};
    switch (key) {
    case FlagKey::online: return {std::nullopt, std::nullopt, {onlinePredicate(value)}};
    case FlagKey::duplicate: return typed(value ? copy : notCopy);
    // The mirror image of duplicate: singlecopy true and duplicate false produce the same
    // conditions, and so do the two opposite settings.
    case FlagKey::singlecopy: return typed(value ? notCopy : copy);
    case FlagKey::folder: return typed({Cond::Folder{value}});
    // NOT can simply be put in front because kHidden brings its own parentheses; without them it
    // would negate only the first of the three LIKE tests.
    case FlagKey::hidden: return single(value ? kHidden : QStringLiteral("NOT ") + kHidden);
    case FlagKey::inarchive:
        return single(value ? QStringLiteral("i.in_archive=1") : QStringLiteral("i.in_archive=0"));
    case FlagKey::snapshot:
        return single(value ? QStringLiteral("i.snap_count>0") : QStringLiteral("i.snap_count=0"));
    case FlagKey::removed: return typed({Cond::Removed{value}});
    }
    return typed({Cond::Never{}});
}

// Each case writes the test for "has it"; the last line negates it when value is false. All the
// text is fixed, so no parameters are needed.
Frag Compiler::hasFilter(HasKey key, bool value) const
{
    QString sql;
    switch (key) {
    case HasKey::thumbnail: sql = QStringLiteral("i.has_thumb=1"); break;
    case HasKey::gps:
        // Either source is enough: a quoted "GPS" key in the attrs text, or a latitude in
        // item_signals.
        sql = QStringLiteral("(i.attrs LIKE '%\"GPS\":%' OR EXISTS (SELECT 1 FROM item_signals s WHERE "
                             "s.item_id=i.id AND s.lat IS NOT NULL))");
        break;
    case HasKey::hash: sql = QStringLiteral("i.hash IS NOT NULL"); break;
    case HasKey::tags: sql = QStringLiteral("EXISTS (SELECT 1 FROM item_tags t WHERE t.item_id=i.id)"); break;
    // The NULL test matters for the negated form. For an item without a note, <>'' alone gives
    // NULL, and NOT NULL is still NULL, so the item would be missing from the items without a
    // note.
    case HasKey::note: sql = QStringLiteral("i.user_note IS NOT NULL AND i.user_note<>''"); break;
    case HasKey::metadata: sql = QStringLiteral("i.attrs IS NOT NULL"); break;
    case HasKey::content:
        // A transcript counts as content whatever content_state says.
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
        // A row in item_frames is enough, even when the item has no dhash of its own.
        sql = QStringLiteral("(EXISTS (SELECT 1 FROM item_signals s WHERE s.item_id=i.id AND s.dhash IS NOT NULL) "
                             "OR EXISTS (SELECT 1 FROM item_frames f WHERE f.item_id=i.id))");
        break;
    }
    // The parentheses make NOT cover the whole test, such as both halves of the note condition
    // joined by AND.
    return single(value ? sql : QStringLiteral("NOT (") + sql + QLatin1Char(')'));
}

// Several values of one key are alternatives: an item matches when it meets any of them. Names
// that match no device or volume leave an empty ID list, and inList() turns that into a condition
// that matches nothing.
Frag Compiler::stringFilter(StrKey key, const QStringList& values) const
{
    switch (key) {
    case StrKey::ext: {
        // none_of is true for an empty list, so emptiness is checked separately and falls through
        // to anyOf(). Plain values share one condition; a single wildcard sends the whole list
        // down the per-value path, where "jp*" becomes a LIKE and "png" beside it stays an
        // equality.
        if (std::none_of(values.begin(), values.end(), [](const QString& v) {
                return v.contains(QLatin1Char('*')) || v.contains(QLatin1Char('?'));
            }) && !values.isEmpty())
            return typed({Cond::AnyEqual{ItemColumn::ext, values}});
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
            // The ID must match the value as a whole, ignoring case, while a label needs only to
            // contain the folded form. Both sides of the label test go through the same fold, so
            // "nas" finds "Office NAS".
            for (const DeviceSearchInfo& d : context.devices)
                if (d.id.compare(v, Qt::CaseInsensitive) == 0 || TextFold::fold(d.label).contains(form))
                    ids << d.id;
        }
        // A device matched by two values is in the list twice; inList() removes the repeat.
        return inList(ItemColumn::device, ids);
    }
    case StrKey::volume: {
        QStringList ids;
        for (const QString& v : values) {
            const QString form = matchingForm(v);
            for (const VolumeSearchInfo& vol : context.volumes)
                if (TextFold::fold(vol.name).contains(form))
                    ids << vol.id;
        }
        return inList(ItemColumn::volume, ids);
    }
    case StrKey::location: {
        QStringList ids;
        for (const QString& v : values) {
            const QString form = matchingForm(v);
            // Devices without a location are skipped first, because the empty form left by "*"
            // would match them as well. That makes "*" select exactly the devices that have a
            // location.
            for (const DeviceSearchInfo& d : context.devices)
                if (!d.location.isEmpty() && TextFold::fold(d.location).contains(form))
                    ids << d.id;
        }
        return inList(ItemColumn::device, ids);
    }
    case StrKey::tag: {
        if (values.isEmpty())
            return typed({Cond::Never{}});
        // Tag values are bound first and device IDs after them, in the order in which the two IN
        // lists appear in the statement.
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
                    // One wanted tag is enough; going on would add the device again for each
                    // further match.
                    break;
                }
        if (!devices.isEmpty()) {
            // Sorting makes the bound list independent of the order of the devices in the context.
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
            // The value is escaped before the closing "%" is added, so a "%" typed by the user
            // stays literal and only the added one is a wildcard. The match is therefore on the
            // beginning of the hash.
            const QString escaped = likeEscape(v);
            // A value with a colon already names its scheme and is used as it stands:
            // "sha256:ab12" becomes "sha256:ab12%". A bare "ab12" is tried under both prefixes, as
            // "sha256:ab12%" or "p256:ab12%".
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
        // Goes through patternCondition(), so the path is compared as the case and accent options
        // ask, unlike the hash and extension filters.
        for (const QString& v : values)
            conditions << patternCondition(QStringLiteral("i.path"), v, TextMatchMode::contains);
        return anyOf(conditions);
    }
    }
    return typed({Cond::Never{}});
}

Frag Compiler::inList(ItemColumn column, const QStringList& values)
{
    if (values.isEmpty())
        return typed({Cond::Never{}});
    QStringList unique = values;
    // std::unique removes only equal neighbours, so the sort has to come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    return typed({Cond::InList{column, false, unique}});
}

} // namespace qm
