/*
 * Turns a schedule into a JSON object and back, and stores it through Defaults under the
 * schedule's key. Loading passes through stages: the stored bytes, a parsed document, an object,
 * and then fromJson, which checks the fields before it builds a schedule. Whichever stage fails,
 * load ends with a default-constructed schedule. toJson and fromJson must agree on key names and
 * types, because a key that only the reader knows makes every saved schedule unreadable.
 */
#include "ScanSchedule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <limits>

namespace qm {

namespace {

// A JSON number that is a whole number within 64 bits.
std::optional<int64_t> wholeNumber(const QJsonValue& value)
{
    // Checked first because toVariant on a string or bool would give a variant of another type,
    // and a missing key arrives here as an undefined value.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant v = value.toVariant();
    // Qt hands whole numbers out as LongLong and others as Double, so 2.5 is refused here and not
    // cut down to 2.
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

std::optional<bool> boolean(const QJsonObject& o, const char* name)
{
    // A missing key gives an undefined value, which fails isBool, so absent and wrongly typed look
    // the same to the caller. Numbers such as 0 or 1 are not taken as booleans.
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

} // namespace

QJsonObject ScanSchedule::toJson() const
{
    QJsonArray timeList;
    for (const TimeOfDay& t : times)
        timeList.append(t.toJson());
    QJsonArray days;
    // The set iterates in ascending order, so equal sets of weekdays give the same array.
    for (int d : weekdays)
        days.append(d);
    // The qint64 casts select QJsonValue's 64-bit constructor; a plain int64_t may be another
    // integer type, for which the overload is ambiguous.
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("times"), timeList},
        {QStringLiteral("weekdays"), days},
        {QStringLiteral("scanOnConnect"), scanOnConnect},
        {QStringLiteral("quietHoursEnabled"), quietHoursEnabled},
        {QStringLiteral("quietStart"), quietStart.toJson()},
        {QStringLiteral("quietEnd"), quietEnd.toJson()},
        {QStringLiteral("onlyOnACPower"), onlyOnACPower},
        {QStringLiteral("pauseOnLowBattery"), pauseOnLowBattery},
        {QStringLiteral("batteryThresholdPercent"), qint64(batteryThresholdPercent)},
        {QStringLiteral("pauseInLowPowerMode"), pauseInLowPowerMode},
        {QStringLiteral("maxConcurrentScans"), qint64(maxConcurrentScans)},
        {QStringLiteral("minRescanDays"), qint64(minRescanDays)},
        {QStringLiteral("lowPriority"), lowPriority},
    };
}

std::optional<ScanSchedule> ScanSchedule::fromJson(const QJsonObject& o)
{
    const auto enabled = boolean(o, "enabled");
    const auto scanOnConnect = boolean(o, "scanOnConnect");
    const auto quietHoursEnabled = boolean(o, "quietHoursEnabled");
    const auto onlyOnACPower = boolean(o, "onlyOnACPower");
    const auto pauseOnLowBattery = boolean(o, "pauseOnLowBattery");
    const auto pauseInLowPowerMode = boolean(o, "pauseInLowPowerMode");
    const auto lowPriority = boolean(o, "lowPriority");
    const auto threshold = wholeNumber(o.value(QLatin1String("batteryThresholdPercent")));
    const auto maxScans = wholeNumber(o.value(QLatin1String("maxConcurrentScans")));
    const auto rescanDays = wholeNumber(o.value(QLatin1String("minRescanDays")));
    const auto quietStart = TimeOfDay::fromJson(o.value(QLatin1String("quietStart")));
    const auto quietEnd = TimeOfDay::fromJson(o.value(QLatin1String("quietEnd")));
    const QJsonValue times = o.value(QLatin1String("times"));
    const QJsonValue weekdays = o.value(QLatin1String("weekdays"));
    // The tests on the optionals ask whether a value was read, not what it is: a stored false for
    // "enabled" passes. Everything is checked before the first dereference below.
    if (!enabled || !scanOnConnect || !quietHoursEnabled || !onlyOnACPower || !pauseOnLowBattery ||
        !pauseInLowPowerMode || !lowPriority || !threshold || !maxScans || !rescanDays || !quietStart ||
        !quietEnd || !times.isArray() || !weekdays.isArray())
        return std::nullopt;

    ScanSchedule s;
    // A new schedule already holds one default time and all seven weekdays. Without the two clear
    // calls the stored entries would be added to those. An empty stored array is valid and leaves
    // the list empty.
    s.times.clear();
    for (const QJsonValue& t : times.toArray()) {
        const auto time = TimeOfDay::fromJson(t);
        if (!time)
            return std::nullopt;
        s.times.append(*time);
    }
    s.weekdays.clear();
    for (const QJsonValue& d : weekdays.toArray()) {
        const auto day = wholeNumber(d);
        // The range test comes before the narrowing to int, which could otherwise turn a huge
        // number into a plausible weekday. It does not limit the value to 1 to 7. Duplicates
        // collapse in the set.
        if (!day || *day < std::numeric_limits<int>::min() || *day > std::numeric_limits<int>::max())
            return std::nullopt;
        s.weekdays.insert(int(*day));
    }
    s.enabled = *enabled;
    s.scanOnConnect = *scanOnConnect;
    s.quietHoursEnabled = *quietHoursEnabled;
    s.quietStart = *quietStart;
    s.quietEnd = *quietEnd;
    s.onlyOnACPower = *onlyOnACPower;
    s.pauseOnLowBattery = *pauseOnLowBattery;
    // Numbers are kept exactly as stored, without clamping.
    s.batteryThresholdPercent = *threshold;
    s.pauseInLowPowerMode = *pauseInLowPowerMode;
    s.maxConcurrentScans = *maxScans;
    s.minRescanDays = *rescanDays;
    s.lowPriority = *lowPriority;
    return s;
}

ScanSchedule ScanSchedule::load(const Defaults& defaults)
{
    const auto data = defaults.jsonData(key);
    if (!data)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    // Valid JSON with an array at the top level also ends here, since only an object can carry the
    // keys.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return fromJson(doc.object()).value_or(ScanSchedule{});
}

void ScanSchedule::save(Defaults& defaults) const
{
    defaults.setJsonData(key, QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace qm
