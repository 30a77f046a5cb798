/*
 * Converts a device's scan rules to and from compact JSON and lays them over a set of scan
 * options. Reading is all or nothing: one missing required key or one value of the wrong type
 * gives default rules for the whole text. Default rules are in turn written as an empty string,
 * which reads back as defaults. The enum helpers supply the spellings for both directions.
 */
#include "DeviceScanRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>

namespace qm {

namespace ConnectActions {
QList<DeviceScanRules::ConnectAction> allCases()
{
    using A = DeviceScanRules::ConnectAction;
    return {A::inherit, A::scan, A::ask, A::never};
}
// These spellings end up in the JSON. Changing one makes existing text unreadable: fromRaw finds
// no match and decode then rejects the whole set of rules.
QString toRaw(DeviceScanRules::ConnectAction a)
{
    using A = DeviceScanRules::ConnectAction;
    switch (a) {
    case A::inherit: return QStringLiteral("inherit");
    case A::scan: return QStringLiteral("scan");
    case A::ask: return QStringLiteral("ask");
    case A::never: return QStringLiteral("never");
    }
    return QStringLiteral("inherit");
}
// Searches allCases by comparing toRaw, so a new action must be added to both before it can be
// read. Case counts: "Scan" gives nullopt.
std::optional<DeviceScanRules::ConnectAction> fromRaw(const QString& raw)
{
    for (auto a : allCases())
        if (toRaw(a) == raw)
            return a;
    return std::nullopt;
}
} // namespace ConnectActions

namespace ScheduleModes {
// A mode missing from this list can still be written by toRaw, but fromRaw would not find it
// again.
QList<DeviceScanRules::ScheduleMode> allCases()
{
    using M = DeviceScanRules::ScheduleMode;
    return {M::inherit, M::disabled, M::custom};
}
QString toRaw(DeviceScanRules::ScheduleMode m)
{
    using M = DeviceScanRules::ScheduleMode;
    switch (m) {
    case M::inherit: return QStringLiteral("inherit");
    case M::disabled: return QStringLiteral("disabled");
    case M::custom: return QStringLiteral("custom");
    }
    return QStringLiteral("inherit");
}
std::optional<DeviceScanRules::ScheduleMode> fromRaw(const QString& raw)
{
    for (auto m : allCases())
        if (toRaw(m) == raw)
            return m;
    return std::nullopt;
}
} // namespace ScheduleModes

namespace {

// Lets an optional key holding an explicit null count as a missing one, so its field stays unset.
bool isAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// toInteger returns its argument when the value is not a whole number that fits 64 bits, so two
// different defaults expose a failure: 2.5 gives 0 and 1, which differ, while 7 gives 7 twice.
std::optional<int64_t> wholeNumber(const QJsonValue& v)
{
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (!v.isDouble() || a != b)
        return std::nullopt;
    return a;
}

// The decoder proper: nothing unless every key decodes.
std::optional<DeviceScanRules> decode(const QJsonObject& o)
{
    DeviceScanRules r;
    auto required = [&](const char* key) { return o.value(QLatin1String(key)); };

    const QJsonValue ignored = required("ignored");
    const QJsonValue allow = required("allowScanning");
    const QJsonValue onConnect = required("onConnect");
    const QJsonValue schedule = required("scheduleMode");
    const QJsonValue times = required("customTimes");
    const QJsonValue weekdays = required("customWeekdays");
    const QJsonValue patterns = required("excludePatterns");
    // A missing key yields an undefined value, which fails these type tests, so absent and wrongly
    // typed keys are rejected alike.
    if (!ignored.isBool() || !allow.isBool() || !onConnect.isString() || !schedule.isString() ||
        !times.isArray() || !weekdays.isArray() || !patterns.isArray())
        return std::nullopt;
    r.ignored = ignored.toBool();
    r.allowScanning = allow.toBool();
    const auto action = ConnectActions::fromRaw(onConnect.toString());
    const auto mode = ScheduleModes::fromRaw(schedule.toString());
    if (!action || !mode)
        return std::nullopt;
    r.onConnect = *action;
    r.scheduleMode = *mode;

    // The stored list replaces whatever times a default-constructed object holds.
    r.customTimes.clear();
    for (const QJsonValue& t : times.toArray()) {
        const auto time = TimeOfDay::fromJson(t);
        if (!time)
            return std::nullopt;
        r.customTimes.append(*time);
    }
    r.customWeekdays.clear();
    for (const QJsonValue& d : weekdays.toArray()) {
        const auto day = wholeNumber(d);
        // Must come before the cast, which would narrow 4294967297 to 1 and store a different day.
        if (!day || *day < std::numeric_limits<int>::min() || *day > std::numeric_limits<int>::max())
            return std::nullopt;
        r.customWeekdays.insert(int(*day));
    }
    for (const QJsonValue& p : patterns.toArray()) {
        if (!p.isString())
            return std::nullopt;
        r.excludePatterns.append(p.toString());
    }

    const QJsonValue minDays = o.value(QLatin1String("minRescanDays"));
    if (!isAbsent(minDays)) {
        r.minRescanDays = wholeNumber(minDays);
        // The key is present here, so an empty result means a bad value such as 1.5, not an unset
        // field.
        if (!r.minRescanDays)
            return std::nullopt;
    }
    const QJsonValue profile = o.value(QLatin1String("profile"));
    if (!isAbsent(profile)) {
        // A value that is not a string and a name that fromRaw does not know both end as nullopt
        // and reject the rules.
        r.profile = profile.isString() ? ScanProfiles::fromRaw(profile.toString()) : std::nullopt;
        if (!r.profile)
            return std::nullopt;
    }
    const QJsonValue hash = o.value(QLatin1String("hashMode"));
    if (!isAbsent(hash)) {
        r.hashMode = hash.isString() ? HashModes::fromRaw(hash.toString()) : std::nullopt;
        if (!r.hashMode)
            return std::nullopt;
    }
    struct Flag {
        const char* key;
        std::optional<bool>* field;
    };
    // Pairs each key with the member it fills, so the optional switches share one loop and one
    // type check.
    const Flag flags[] = {{"extractMetadata", &r.extractMetadata},
                          {"generateThumbnails", &r.generateThumbnails},
                          {"indexContent", &r.indexContent},
                          {"classifyImages", &r.classifyImages},
                          {"semanticSearch", &r.semanticSearch}};
    for (const Flag& f : flags) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        if (isAbsent(v))
            continue;
        if (!v.isBool())
            return std::nullopt;
        *f.field = v.toBool();
    }
    return r;
}

} // namespace

DeviceScanRules DeviceScanRules::fromJson(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    // Text that cannot be decoded and text holding default rules give the same result; a caller
    // cannot tell them apart.
    return decode(doc.object()).value_or(DeviceScanRules{});
}

QString DeviceScanRules::json() const
{
    // Compares values, so rules that were changed and then set back also give an empty string.
    if (*this == DeviceScanRules{})
        return QString();
    QJsonObject o;
    o.insert("ignored", ignored);
    o.insert("allowScanning", allowScanning);
    o.insert("onConnect", ConnectActions::toRaw(onConnect));
    o.insert("scheduleMode", ScheduleModes::toRaw(scheduleMode));
    QJsonArray times;
    for (const TimeOfDay& t : customTimes)
        times.append(t.toJson());
    o.insert("customTimes", times);
    QJsonArray days;
    for (int d : customWeekdays)
        days.append(d);
    o.insert("customWeekdays", days);
    // Unset optionals are left out rather than written as null; decode reads a missing key as
    // unset.
    if (minRescanDays)
        o.insert("minRescanDays", qint64(*minRescanDays));
    QJsonArray patterns;
    for (const QString& p : excludePatterns)
        patterns.append(p);
    o.insert("excludePatterns", patterns);
    if (profile)
        o.insert("profile", ScanProfiles::toRaw(*profile));
    if (hashMode)
        o.insert("hashMode", HashModes::toRaw(*hashMode));
    if (extractMetadata)
        o.insert("extractMetadata", *extractMetadata);
    if (generateThumbnails)
        o.insert("generateThumbnails", *generateThumbnails);
    if (indexContent)
        o.insert("indexContent", *indexContent);
    if (classifyImages)
        o.insert("classifyImages", *classifyImages);
    if (semanticSearch)
        o.insert("semanticSearch", *semanticSearch);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Works on a copy, so the caller's options stay as they were. The profile goes first because
// applying it later could overwrite the single settings chosen below.
ScanOptions DeviceScanRules::apply(const ScanOptions& options) const
{
    ScanOptions out = options;
    if (profile && *profile != ScanProfile::custom)
        out.apply(*profile);
    // Patterns are added to the incoming ones and none is removed: "*.tmp", an empty one and
    // "*.bak" over a list holding "*.tmp" append just "*.bak".
    for (const QString& p : excludePatterns)
        if (!p.isEmpty() && !out.excludePatterns.contains(p))
            out.excludePatterns.append(p);
    if (hashMode)
        out.hashMode = *hashMode;
    // Tests whether a value is present, not what it is: a stored false switches the setting off,
    // while an unset field keeps the incoming or profile value.
    if (extractMetadata)
        out.extractMetadata = *extractMetadata;
    if (generateThumbnails)
        out.generateThumbnails = *generateThumbnails;
    if (indexContent)
        out.indexContent = *indexContent;
    if (classifyImages)
        out.classifyImages = *classifyImages;
    // A single setting can take the options away from the profile they name, so the name is worked
    // out again once all are in place. Added patterns alone do not trigger this.
    if (hashMode || extractMetadata || generateThumbnails || indexContent || classifyImages)
        out.profile = out.matchingProfile();
    return out;
}

} // namespace qm
