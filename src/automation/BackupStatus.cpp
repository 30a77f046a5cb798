/*
 * Keeps the date and path of the last backup and the text and date of the last error as one JSON
 * object, with dates as seconds counted from the start of 2001 in UTC. Each field is optional, but
 * one unusable field discards the whole object. Loading then falls back to an older key that can
 * supply only the date.
 */
#include "BackupStatus.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <QVariant>

#include <cmath>

namespace qm {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;

// Beyond this the date has no meaning and the conversion to milliseconds
// would overflow; such a value is unreadable.
constexpr double kLimitSeconds = 1e13;

// A missing field succeeds and leaves `out` unset; only one that is present but unusable, null
// included, returns false.
bool readDate(const QJsonObject& o, const QString& name, std::optional<QDateTime>& out)
{
    if (!o.contains(name))
        return true;
    const QJsonValue v = o.value(name);
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > kLimitSeconds)
        return false;
    out = BackupStatus::fromReferenceSeconds(v.toDouble());
    return true;
}

bool readText(const QJsonObject& o, const QString& name, std::optional<QString>& out)
{
    if (!o.contains(name))
        return true;
    const QJsonValue v = o.value(name);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

// Midnight UTC on 2 January 2001 gives 86400; earlier dates than 2001 give negative numbers.
double BackupStatus::toReferenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

QDateTime BackupStatus::fromReferenceSeconds(double seconds)
{
    // Rounded, not truncated: the sum can land a hair below a whole millisecond, and truncating
    // would then lose one on each round trip.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kReferenceEpoch) * 1000.0)),
                                          QTimeZone::utc());
}

QJsonObject BackupStatus::toJson() const
{
    QJsonObject o;
    if (lastDate)
        o.insert(QStringLiteral("lastDate"), toReferenceSeconds(*lastDate));
    if (lastPath)
        o.insert(QStringLiteral("lastPath"), *lastPath);
    if (lastError)
        o.insert(QStringLiteral("lastError"), *lastError);
    if (lastErrorDate)
        o.insert(QStringLiteral("lastErrorDate"), toReferenceSeconds(*lastErrorDate));
    return o;
}

std::optional<BackupStatus> BackupStatus::fromJson(const QJsonObject& o)
{
    // Filled field by field, so a failure halfway drops the partly filled value. An empty object
    // is valid and gives a status with nothing set, in which case load does not consult the older
    // key.
    BackupStatus s;
    if (!readDate(o, QStringLiteral("lastDate"), s.lastDate) || !readText(o, QStringLiteral("lastPath"), s.lastPath) ||
        !readText(o, QStringLiteral("lastError"), s.lastError) ||
        !readDate(o, QStringLiteral("lastErrorDate"), s.lastErrorDate))
        return std::nullopt;
    return s;
}

BackupStatus BackupStatus::load(const Defaults& defaults)
{
    if (const auto doc = defaults.json(key); doc && doc->isObject()) {
        if (auto s = fromJson(doc->object()))
            return *s;
    }
    BackupStatus s;
    // The settings file keeps a date either as a typed value or as the ISO
    // text a launch argument gives.
    if (const auto v = defaults.value(legacyDateKey)) {
        // Starts out invalid and stays so for any other type or unparsable text, which leaves
        // lastDate unset.
        QDateTime date;
        if (v->typeId() == QMetaType::QDateTime)
            date = v->toDateTime();
        else if (v->typeId() == QMetaType::QString)
            date = QDateTime::fromString(v->toString(), Qt::ISODateWithMs);
        // Text without an offset is read as local time; toUTC keeps the instant and changes only
        // how it is expressed.
        if (date.isValid())
            s.lastDate = date.toUTC();
    }
    return s;
}

void BackupStatus::save(Defaults& defaults) const
{
    defaults.setJsonData(key, QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace qm
