/*
 * Holds the rule builder's vocabulary in constant tables whose row number equals the enum value.
 * Going from value to text is a direct index, while going from text to value is a linear search
 * that returns the matching row's number as the enum. The tables must therefore keep the
 * declaration order of their enums. Stored or typed text enters through the fromRaw() functions,
 * which give no value for an unknown spelling, and options() then narrows the operators to those
 * that suit a field's type.
 */
#include "AdvancedField.h"

#include <iterator>

namespace qm {

namespace {

// One field's query key, optional caption and type. The key can differ from the enum name:
// folderPath is "in" and hasGPS is "has:gps".
struct FieldRow {
    const char* raw;
    // Only where the caption is not the capitalised key.
    const char* title;
    // Passed to AdvancedOps::options(), this selects the operators the field offers.
    AdvancedFieldType type;
};

using T = AdvancedFieldType;

// In the declaration order of AdvancedField.
const FieldRow kFields[] = {
    {"anywhere", "Anything", T::text},
    {"name", nullptr, T::text},
    {"path", nullptr, T::text},
    {"metadata", nullptr, T::text},
    {"tags", nullptr, T::text},
    {"notes", nullptr, T::text},
    {"content", nullptr, T::text},
    {"meaning", "Meaning", T::text},
    {"artist", nullptr, T::text},
    {"album", nullptr, T::text},
    {"title", nullptr, T::text},
    {"author", nullptr, T::text},
    {"camera", nullptr, T::text},
    {"lens", nullptr, T::text},
    {"codec", nullptr, T::text},
    {"genre", nullptr, T::text},
    {"make", nullptr, T::text},
    {"model", nullptr, T::text},
    {"comment", nullptr, T::text},
    {"kind", nullptr, T::choice},
    {"ext", "Extension", T::choice},
    {"device", nullptr, T::choice},
    {"volume", nullptr, T::choice},
    {"location", nullptr, T::choice},
    {"tag", nullptr, T::choice},
    {"in", "Folder path", T::choice},
    {"size", nullptr, T::number},
    {"duration", nullptr, T::number},
    {"width", nullptr, T::number},
    {"height", nullptr, T::number},
    {"bitrate", nullptr, T::number},
    {"pages", nullptr, T::number},
    {"depth", nullptr, T::number},
    {"modified", nullptr, T::date},
    {"created", nullptr, T::date},
    {"added", "Added to catalog", T::date},
    {"lastseen", "Last seen", T::date},
    {"taken", "Date taken", T::date},
    {"modifiedtime", "Modified time of day", T::timeOfDay},
    {"createdtime", "Created time of day", T::timeOfDay},
    {"takentime", "Taken time of day", T::timeOfDay},
    {"weekday", nullptr, T::weekday},
    {"online", nullptr, T::flag},
    {"duplicate", nullptr, T::flag},
    {"singlecopy", "Only copy", T::flag},
    {"folder", nullptr, T::flag},
    {"hidden", nullptr, T::flag},
    {"inarchive", "Inside archive", T::flag},
    {"snapshot", "In Time Machine snapshot", T::flag},
    {"removed", "Removed from device", T::flag},
    {"has:thumbnail", "Has thumbnail", T::flag},
    {"has:gps", "Has GPS location", T::flag},
    {"has:hash", "Has checksum", T::flag},
    {"has:tags", "Has tags", T::flag},
    {"has:note", "Has note", T::flag},
    {"has:metadata", "Has metadata", T::flag},
    {"has:content", "Has indexed contents", T::flag},
    {"has:labels", "Has image labels", T::flag},
    {"orientation", nullptr, T::orientation},
};
// Catches a missing or extra row, as long as orientation stays the last enum value. It can't
// notice two swapped rows, which would silently exchange the keys, captions and types of two
// fields.
static_assert(std::size(kFields) == size_t(AdvancedField::orientation) + 1);

// Unlike a field, an operator has its caption written out in every row, so title() needs no
// fallback.
struct OpRow {
    const char* raw;
    const char* title;
};

// Rows follow the declaration order of AdvancedOp. Captions aren't unique: isChoice and eq both
// read "is", so only the raw text can identify an operator.
const OpRow kOps[] = {
    {"contains", "contains"},
    {"notContains", "does not contain"},
    {"exactly", "is exactly"},
    {"startsWith", "starts with"},
    {"endsWith", "ends with"},
    {"regex", "matches regex"},
    {"fuzzy", "is close to (typos ok)"},
    {"isChoice", "is"},
    {"isNotChoice", "is not"},
    {"eq", "is"},
    {"gt", "is greater than / after"},
    {"gte", "is at least / on or after"},
    {"lt", "is less than / before"},
    {"lte", "is at most / on or before"},
    {"between", "is between"},
    {"yes", "is yes"},
    {"no", "is no"},
};
// The same count check as for the fields, here relying on no being the last operator.
static_assert(std::size(kOps) == size_t(AdvancedOp::no) + 1);

// Indexed by GroupMode, so the order must stay all, any, none.
const char* const kModes[] = {"all", "any", "none"};

} // namespace

namespace AdvancedFields {

QList<AdvancedField> allCases()
{
    QList<AdvancedField> out;
    // Counting through the table yields the fields in declaration order, and a newly added row is
    // included without a change here.
    for (size_t i = 0; i < std::size(kFields); ++i)
        out.append(AdvancedField(i));
    return out;
}

QString toRaw(AdvancedField f)
{
    // Indexes without a bounds check, so f must be a declared field.
    return QLatin1String(kFields[size_t(f)].raw);
}

std::optional<AdvancedField> fromRaw(const QString& raw)
{
    // The comparison covers the whole key, prefix included: "has:gps" gives hasGPS, while "gps",
    // "GPS" and an empty text match no row.
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (raw == QLatin1String(kFields[i].raw))
            return AdvancedField(i);
    return std::nullopt;
}

QString title(AdvancedField f)
{
    const FieldRow& row = kFields[size_t(f)];
    if (row.title)
        return QString::fromUtf8(row.title);
    // Without a caption of its own, the key gets an upper-case first letter and keeps the rest:
    // "bitrate" becomes "Bitrate". Keys such as "lastseen" carry an explicit caption because this
    // rule would give "Lastseen".
    const QString raw = QLatin1String(row.raw);
    return raw.left(1).toUpper() + raw.mid(1);
}

AdvancedFieldType fieldType(AdvancedField f)
{
    return kFields[size_t(f)].type;
}

// The menu is grouped by subject, not by type or enum order; "Item", for example, mixes choice,
// number, flag and orientation fields. A new enum value doesn't appear by itself and must be
// placed in a section here.
const QList<MenuGroup>& groups()
{
    using F = AdvancedField;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<MenuGroup> menu = {
        {QStringLiteral("Text"), {F::anywhere, F::name, F::path, F::metadata, F::tags, F::notes, F::content, F::meaning}},
        {QStringLiteral("Item"), {F::kind, F::ext, F::size, F::folder, F::hidden, F::depth, F::orientation}},
        {QStringLiteral("Dates"),
         {F::modified, F::created, F::added, F::lastseen, F::taken, F::modifiedtime, F::createdtime, F::takentime,
          F::weekday}},
        {QStringLiteral("Media"),
         {F::duration, F::width, F::height, F::bitrate, F::pages, F::artist, F::album, F::title, F::author, F::camera,
          F::lens, F::codec, F::genre, F::make, F::model, F::comment}},
        {QStringLiteral("Catalog"),
         {F::device, F::volume, F::location, F::online, F::tag, F::folderPath, F::duplicate, F::singlecopy,
          F::inarchive, F::snapshot, F::removed}},
        {QStringLiteral("Has"),
         {F::hasThumbnail, F::hasGPS, F::hasHash, F::hasTags, F::hasNote, F::hasMetadata, F::hasContent,
          F::hasLabels}},
    };
    return menu;
}

} // namespace AdvancedFields

namespace AdvancedOps {

QList<AdvancedOp> allCases()
{
    QList<AdvancedOp> out;
    for (size_t i = 0; i < std::size(kOps); ++i)
        out.append(AdvancedOp(i));
    return out;
}

QString toRaw(AdvancedOp op)
{
    return QLatin1String(kOps[size_t(op)].raw);
}

std::optional<AdvancedOp> fromRaw(const QString& raw)
{
    // Matches the raw text, never the caption, so "gte" is found and "is at least / on or after"
    // is not.
    for (size_t i = 0; i < std::size(kOps); ++i)
        if (raw == QLatin1String(kOps[i].raw))
            return AdvancedOp(i);
    return std::nullopt;
}

QString title(AdvancedOp op)
{
    return QLatin1String(kOps[size_t(op)].title);
}

// The type picks the list, and the field is consulted only within the text case. The order of each
// returned list is the order shown to the user, so rearranging one changes the menu.
QList<AdvancedOp> options(AdvancedFieldType type, AdvancedField field)
{
    using O = AdvancedOp;
    switch (type) {
    case AdvancedFieldType::text:
        if (field == AdvancedField::anywhere || field == AdvancedField::name)
            return {O::contains, O::notContains, O::exactly, O::startsWith, O::endsWith, O::fuzzy, O::regex};
        // Meaning can only be asked for, not negated; the remaining text fields offer both forms.
        if (field == AdvancedField::meaning)
            return {O::contains};
        return {O::contains, O::notContains};
    case AdvancedFieldType::choice:
    case AdvancedFieldType::weekday:
    case AdvancedFieldType::orientation: return {O::isChoice, O::isNotChoice};
    case AdvancedFieldType::number:
    // Numbers and dates share these six operators, which is why the captions carry both wordings,
    // as in "is greater than / after".
    case AdvancedFieldType::date: return {O::eq, O::gt, O::gte, O::lt, O::lte, O::between};
    // Times of day have no exact or strict comparison: only a range and the two inclusive bounds
    // are offered.
    case AdvancedFieldType::timeOfDay: return {O::between, O::gte, O::lte};
    case AdvancedFieldType::flag: return {O::yes, O::no};
    }
    // Reached only by a type outside the enum, which gets no operators.
    return {};
}

} // namespace AdvancedOps

namespace GroupModes {

QList<GroupMode> allCases()
{
    return {GroupMode::all, GroupMode::any, GroupMode::none};
}

QString toRaw(GroupMode m)
{
    // The mode's enum value is the index into kModes, so GroupMode::any (1) gives "any".
    return QLatin1String(kModes[size_t(m)]);
}

std::optional<GroupMode> fromRaw(const QString& raw)
{
    // The inverse lookup: "none" matches at index 2, which is GroupMode::none. Matching is
    // case-sensitive, so "All" gives no value.
    for (size_t i = 0; i < std::size(kModes); ++i)
        if (raw == QLatin1String(kModes[i]))
            return GroupMode(i);
    return std::nullopt;
}

} // namespace GroupModes

} // namespace qm
