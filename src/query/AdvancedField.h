#pragma once
// The vocabulary of the advanced rule builder: the fields a rule can look at,
// the operators it can compare with and the modes of a rule group. A field's
// raw value is its query key, the prefix written before the colon when rules
// become query text, so it never changes. The values are lookups only; what a
// rule means is decided by the text it renders to.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class AdvancedField {
    anywhere, name, path, metadata, tags, notes, content, meaning,
    artist, album, title, author, camera, lens, codec, genre, make, model, comment,
    kind, ext, device, volume, location, tag, folderPath,
    size, duration, width, height, bitrate, pages, depth,
    modified, created, added, lastseen, taken,
    modifiedtime, createdtime, takentime,
    weekday,
    online, duplicate, singlecopy, folder, hidden, inarchive, snapshot, removed,
    hasThumbnail, hasGPS, hasHash, hasTags, hasNote, hasMetadata, hasContent, hasLabels,
    orientation,
};

// Decides which operators a field offers and how its rule is written.
enum class AdvancedFieldType { text, choice, number, date, timeOfDay, weekday, flag, orientation };

enum class AdvancedOp {
    contains, notContains, exactly, startsWith, endsWith, regex, fuzzy,
    isChoice, isNotChoice,
    eq, gt, gte, lt, lte, between,
    yes, no,
};

// all: every child matches; any: at least one does; none: no child does.
enum class GroupMode { all, any, none };

namespace AdvancedFields {
// The 59 fields in declaration order.
QList<AdvancedField> allCases();
// The query key: "name", "in", "has:gps" ...
QString toRaw(AdvancedField f);
// Exact, case-sensitive.
std::optional<AdvancedField> fromRaw(const QString& raw);
// The builder's caption.
QString title(AdvancedField f);
AdvancedFieldType fieldType(AdvancedField f);

struct MenuGroup {
    QString title;
    QList<AdvancedField> fields;
    bool operator==(const MenuGroup&) const = default;
};
// The sections of the field menu, in menu order; every field is in one.
const QList<MenuGroup>& groups();
} // namespace AdvancedFields

namespace AdvancedOps {
QList<AdvancedOp> allCases();
// The raw value is the case name.
QString toRaw(AdvancedOp op);
std::optional<AdvancedOp> fromRaw(const QString& raw);
QString title(AdvancedOp op);
// The operator menu for a field, in menu order. The field matters only for
// text fields, where the match modes are offered by name and anywhere alone.
QList<AdvancedOp> options(AdvancedFieldType type, AdvancedField field);
} // namespace AdvancedOps

namespace GroupModes {
QList<GroupMode> allCases();
QString toRaw(GroupMode m);
std::optional<GroupMode> fromRaw(const QString& raw);
} // namespace GroupModes

} // namespace qm
