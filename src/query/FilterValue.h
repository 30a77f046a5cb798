#pragma once
// One parsed field filter and the keys and ranges it is made of. The raw
// values of the key enumerations equal their case names; they name the
// filters in rule models and never change.
#include "ItemKind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <variant>

namespace qm {

enum class NumField { size, duration, width, height, bitrate, pages, depth };
enum class DateField { modified, created, added, lastseen, taken };
enum class StrKey { ext, device, tag, volume, location, hash, inPath };
enum class FlagKey { online, duplicate, singlecopy, folder, hidden, inarchive, snapshot, removed };
enum class HasKey { thumbnail, gps, hash, tags, note, metadata, content, labels, ocr, place, transcript, phash };
enum class Orientation { landscape, portrait, square };

namespace NumFields {
QList<NumField> allCases();
QString toRaw(NumField f);
std::optional<NumField> fromRaw(const QString& raw);
} // namespace NumFields

namespace DateFields {
QList<DateField> allCases();
QString toRaw(DateField f);
std::optional<DateField> fromRaw(const QString& raw);
} // namespace DateFields

namespace StrKeys {
QString toRaw(StrKey k);
std::optional<StrKey> fromRaw(const QString& raw);
} // namespace StrKeys

namespace FlagKeys {
QList<FlagKey> allCases();
QString toRaw(FlagKey k);
std::optional<FlagKey> fromRaw(const QString& raw);
} // namespace FlagKeys

namespace HasKeys {
QList<HasKey> allCases();
QString toRaw(HasKey k);
std::optional<HasKey> fromRaw(const QString& raw);
} // namespace HasKeys

namespace Orientations {
QString toRaw(Orientation o);
std::optional<Orientation> fromRaw(const QString& raw);
} // namespace Orientations

// A numeric interval; an absent end is open and its inclusive flag means
// nothing. Units: bytes, seconds, pixels, kilobits per second, pages, levels.
struct NumRange {
    std::optional<double> lo;
    std::optional<double> hi;
    bool loInclusive = true;
    bool hiInclusive = true;
    bool operator==(const NumRange&) const = default;
};

// Points in time as seconds since 1970; `from` inclusive, `to` exclusive.
struct DateRange {
    std::optional<double> from;
    std::optional<double> to;
    bool operator==(const DateRange&) const = default;
};

// Minutes after local midnight, 0 to 1439, both inclusive; lo > hi crosses
// midnight.
struct TimeRange {
    int lo = 0;
    int hi = 1439;
    bool operator==(const TimeRange&) const = default;
};

size_t qHash(const NumRange& r, size_t seed = 0);
size_t qHash(const DateRange& r, size_t seed = 0);
size_t qHash(const TimeRange& r, size_t seed = 0);

struct FilterValue {
    enum class Kind { kinds, strings, number, date, timeOfDay, weekdays, flag, has, orientation };

    struct Kinds {
        QList<ItemKind> kinds;
        bool operator==(const Kinds&) const = default;
    };
    struct Strings {
        StrKey key;
        QStringList values;
        bool operator==(const Strings&) const = default;
    };
    struct Number {
        NumField field;
        NumRange range;
        bool operator==(const Number&) const = default;
    };
    struct Date {
        DateField field;
        DateRange range;
        bool operator==(const Date&) const = default;
    };
    struct TimeOfDay {
        DateField field;
        TimeRange range;
        bool operator==(const TimeOfDay&) const = default;
    };
    // Weekdays numbered 1 = Sunday ... 7 = Saturday.
    struct Weekdays {
        DateField field;
        std::set<int> days;
        bool operator==(const Weekdays&) const = default;
    };
    struct Flag {
        FlagKey key;
        bool value;
        bool operator==(const Flag&) const = default;
    };
    struct Has {
        HasKey key;
        bool value;
        bool operator==(const Has&) const = default;
    };
    struct Orient {
        Orientation orientation;
        bool operator==(const Orient&) const = default;
    };

    // Alternatives in the order of Kind.
    using Payload = std::variant<Kinds, Strings, Number, Date, TimeOfDay, Weekdays, Flag, Has, Orient>;
    Payload payload;

    Kind kind() const { return Kind(payload.index()); }
    template <typename T> const T* as() const { return std::get_if<T>(&payload); }

    static FilterValue kinds(QList<ItemKind> kinds) { return {Kinds{std::move(kinds)}}; }
    static FilterValue strings(StrKey key, QStringList values) { return {Strings{key, std::move(values)}}; }
    static FilterValue number(NumField f, NumRange r) { return {Number{f, r}}; }
    static FilterValue date(DateField f, DateRange r) { return {Date{f, r}}; }
    static FilterValue timeOfDay(DateField f, TimeRange r) { return {TimeOfDay{f, r}}; }
    static FilterValue weekdays(DateField f, std::set<int> days) { return {Weekdays{f, std::move(days)}}; }
    static FilterValue flag(FlagKey k, bool v) { return {Flag{k, v}}; }
    static FilterValue has(HasKey k, bool v) { return {Has{k, v}}; }
    static FilterValue orientation(Orientation o) { return {Orient{o}}; }

    bool operator==(const FilterValue&) const = default;
};

} // namespace qm
