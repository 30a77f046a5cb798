#pragma once
// One condition over the item row `i` as a value of a small closed set,
// and the SQL it is written as. The query compiler and builder make these;
// the statement's text is rendered from them (render()), and the search
// accelerator reads the values themselves to decide what it can answer, so
// the two never mean different searches. Whatever the set has no value for
// is `Other`: its SQL alone, opaque to every reader.
#include "FullTextMatch.h"
#include "SQLValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace qm {

// The item columns (or expressions over one) conditions compare.
enum class ItemColumn {
    size, duration, width, height, bitrate, pages, depth,  // numbers
    modified, created, added, lastSeen, taken,             // dates
    kind, ext, device, volume,                              // codes
    name, path, attrs, note,                                // texts
};

namespace Cond {

// `column op ?`, or `column IS NOT NULL` (no value).
struct Compare {
    enum class Op { less, lessEqual, greater, greaterEqual, notNull };
    ItemColumn column;
    Op op;
    SQLValue value;
    bool operator==(const Compare&) const = default;
};
// `column IN (?,...)` / `column NOT IN (?,...)`, never empty.
struct InList {
    ItemColumn column;
    bool negated = false;
    QStringList values;
    bool operator==(const InList&) const = default;
};
// `(column = ? OR column = ? ...)`: the extension filter's form.
struct AnyEqual {
    ItemColumn column;
    QStringList values;
    bool operator==(const AnyEqual&) const = default;
};
// A name (or other text column) pattern, in parentheses: GLOB when case
// matters, else LIKE over the column folded as `fold` says.
struct Pattern {
    enum class Match { glob, likeCaseFolded, likeFolded };
    ItemColumn column;
    Match match;
    QString pattern; // as bound: a GLOB or LIKE (ESCAPE '\') pattern
    bool operator==(const Pattern&) const = default;
};
// `(column REGEXP ?)`, bound to the pattern behind "(?i)" when caseless.
struct Regex {
    ItemColumn column;
    QString pattern;
    bool caseless = false;
    bool operator==(const Regex&) const = default;
};
// Another device holds a copy of the item (or, `has` false, none does).
struct Copies {
    bool has = true;
    bool operator==(const Copies&) const = default;
};
// `i.deleted=1` / `i.deleted=0`.
struct Removed {
    bool removed = false;
    bool operator==(const Removed&) const = default;
};
// `i.is_dir=1` / `i.is_dir=0`.
struct Folder {
    bool folder = false;
    bool operator==(const Folder&) const = default;
};
// The item's device is (or is not) one of the online ones; with none
// online, "0" for online and "1" for offline.
struct Online {
    bool online = true;
    QStringList devices;
    bool operator==(const Online&) const = default;
};
// One folder of one device and everything below it; the whole device for
// an empty path.
struct FolderScope {
    QString device;
    QString path;
    bool operator==(const FolderScope&) const = default;
};
// A word that also names devices: its full-text match, or any item of
// those devices.
struct WordsOrDevices {
    FullTextMatch words;
    QStringList devices;
    bool operator==(const WordsOrDevices&) const = default;
};
// "0" and "1".
struct Never {
    bool operator==(const Never&) const = default;
};
struct Always {
    bool operator==(const Always&) const = default;
};
// Anything else. `fullText`: the SQL reads the full-text table.
struct Other {
    QString sql;
    QList<SQLValue> params;
    bool fullText = false;
    bool operator==(const Other&) const = default;
};

} // namespace Cond

using SearchCondition = std::variant<Cond::Compare, Cond::InList, Cond::AnyEqual, Cond::Pattern, Cond::Regex,
                                     Cond::Copies, Cond::Removed, Cond::Folder, Cond::Online, Cond::FolderScope,
                                     Cond::WordsOrDevices, Cond::Never, Cond::Always, Cond::Other>;

// The SQL of `c` (appending its "?" values to `params`).
QString renderCondition(const SearchCondition& c, QList<SQLValue>& params);
// The SQL text of a column or the expression the compiler compares.
QString columnSQL(ItemColumn column);
// Whether the condition's SQL reads the full-text table.
bool readsFullText(const SearchCondition& c);

} // namespace qm
