/*
 * Turns the filter keys into their raw text and back, and hashes the range types. toRaw indexes a
 * name table by the enumerator's number, while fromRaw runs toRaw over the case list until the
 * text matches. A new key therefore needs its enumerator, its entry in the case list and its name
 * at the same position in the name table. The qHash overloads mix in the same members that the
 * ranges' operator== compares, so equal ranges hash alike.
 */
#include "FilterValue.h"

#include <QHashFunctions>

namespace qm {

namespace {

// Every key enumeration is listed once in case order; raw values are looked
// up through the same list so the two directions cannot drift apart.
template <typename E, size_t N>
std::optional<E> lookup(const QString& raw, const E (&cases)[N], QString (*toRaw)(E))
{
    // The comparison is exact and case-sensitive: "inPath" finds StrKey::inPath, while "inpath" or
    // an empty text runs through the list and gives nullopt.
    for (E e : cases)
        if (toRaw(e) == raw)
            return e;
    return std::nullopt;
}

constexpr NumField kNumFields[] = {NumField::size,   NumField::duration, NumField::width, NumField::height,
                                   NumField::bitrate, NumField::pages,   NumField::depth};
constexpr DateField kDateFields[] = {DateField::modified, DateField::created, DateField::added,
                                     DateField::lastseen, DateField::taken};
constexpr StrKey kStrKeys[] = {StrKey::ext,      StrKey::device, StrKey::tag,   StrKey::volume,
                               StrKey::location, StrKey::hash,   StrKey::inPath};
constexpr FlagKey kFlagKeys[] = {FlagKey::online, FlagKey::duplicate, FlagKey::singlecopy, FlagKey::folder,
                                 FlagKey::hidden, FlagKey::inarchive, FlagKey::snapshot,   FlagKey::removed};
constexpr HasKey kHasKeys[] = {HasKey::thumbnail, HasKey::gps,     HasKey::hash,   HasKey::tags,
                               HasKey::note,      HasKey::metadata, HasKey::content, HasKey::labels,
                               HasKey::ocr,       HasKey::place,   HasKey::transcript, HasKey::phash};
constexpr Orientation kOrientations[] = {Orientation::landscape, Orientation::portrait, Orientation::square};

// The order of the array becomes the order of the list that allCases() hands out.
template <typename E, size_t N> QList<E> listOf(const E (&cases)[N])
{
    return QList<E>(std::begin(cases), std::end(cases));
}

} // namespace

namespace NumFields {
QList<NumField> allCases() { return listOf(kNumFields); }
QString toRaw(NumField f)
{
    static const char* const names[] = {"size", "duration", "width", "height", "bitrate", "pages", "depth"};
    // The index is not checked, so f must be a declared case: NumField::height is 3 and reads
    // "height".
    return QLatin1String(names[int(f)]);
}
std::optional<NumField> fromRaw(const QString& raw) { return lookup(raw, kNumFields, &toRaw); }
} // namespace NumFields

namespace DateFields {
QList<DateField> allCases() { return listOf(kDateFields); }
QString toRaw(DateField f)
{
    static const char* const names[] = {"modified", "created", "added", "lastseen", "taken"};
    return QLatin1String(names[int(f)]);
}
std::optional<DateField> fromRaw(const QString& raw) { return lookup(raw, kDateFields, &toRaw); }
} // namespace DateFields

namespace StrKeys {
QString toRaw(StrKey k)
{
    static const char* const names[] = {"ext", "device", "tag", "volume", "location", "hash", "inPath"};
    return QLatin1String(names[int(k)]);
}
std::optional<StrKey> fromRaw(const QString& raw) { return lookup(raw, kStrKeys, &toRaw); }
} // namespace StrKeys

namespace FlagKeys {
QList<FlagKey> allCases() { return listOf(kFlagKeys); }
QString toRaw(FlagKey k)
{
    static const char* const names[] = {"online",    "duplicate", "singlecopy", "folder",
                                        "hidden",    "inarchive", "snapshot",   "removed"};
    return QLatin1String(names[int(k)]);
}
std::optional<FlagKey> fromRaw(const QString& raw) { return lookup(raw, kFlagKeys, &toRaw); }
} // namespace FlagKeys

namespace HasKeys {
QList<HasKey> allCases() { return listOf(kHasKeys); }
QString toRaw(HasKey k)
{
    static const char* const names[] = {"thumbnail", "gps",     "hash",   "tags",  "note",       "metadata",
                                        "content",   "labels", "ocr",    "place", "transcript", "phash"};
    // Position decides the name: HasKey::ocr is 8 and picks the ninth entry.
    return QLatin1String(names[int(k)]);
}
std::optional<HasKey> fromRaw(const QString& raw) { return lookup(raw, kHasKeys, &toRaw); }
} // namespace HasKeys

namespace Orientations {
QString toRaw(Orientation o)
{
    static const char* const names[] = {"landscape", "portrait", "square"};
    return QLatin1String(names[int(o)]);
}
std::optional<Orientation> fromRaw(const QString& raw) { return lookup(raw, kOrientations, &toRaw); }
} // namespace Orientations

namespace {
size_t hashOptional(const std::optional<double>& v, size_t seed)
{
    // An absent end still changes the seed, through a fixed number. The leading :: is needed
    // because the overloads in qm hide Qt's qHash for plain numbers.
    return v ? ::qHash(*v, seed) : ::qHash(0x5bd1e995u, seed);
}
} // namespace

size_t qHash(const NumRange& r, size_t seed)
{
    // Each result seeds the next step, so the same number counts differently as lo and as hi.
    seed = hashOptional(r.lo, seed);
    seed = hashOptional(r.hi, seed);
    // The flags share one number, lo in bit 0 and hi in bit 1: both inclusive gives 3, only hi
    // gives 2.
    return ::qHash(unsigned(r.loInclusive) | unsigned(r.hiInclusive) << 1, seed);
}

size_t qHash(const DateRange& r, size_t seed)
{
    return hashOptional(r.to, hashOptional(r.from, seed));
}

size_t qHash(const TimeRange& r, size_t seed)
{
    // Minutes stay below 2048, so each pair gets its own number before hashing: 1320 to 360 gives
    // 1320 * 2048 + 360 = 2703720.
    return ::qHash(r.lo * 2048 + r.hi, seed);
}

} // namespace qm
