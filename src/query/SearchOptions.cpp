/*
 * Maps the search options to and from their stored JSON, and gives them a short readable summary
 * and a hash. Each enum has one list of cases and one switch for raw values; fromRaw searches the
 * list through toRaw, so reading and writing share a single set of spellings. toJson writes those
 * raw values, and fromJson refuses the whole object at the first problem it meets. The captions
 * only feed what people read, summary among them, and take no part in storage.
 */
#include "SearchOptions.h"

#include <QHashFunctions>
#include <QStringList>

namespace qm {

namespace TextMatchModes {

// A new mode must be listed here as well: fromRaw finds only what this list holds, so a mode left
// out could be written by toRaw but not read back.
QList<TextMatchMode> allCases()
{
    return {TextMatchMode::smart,    TextMatchMode::contains, TextMatchMode::startsWith,
            TextMatchMode::endsWith, TextMatchMode::exact,    TextMatchMode::wholeWord};
}

// These spellings are stored under "mode"; changing one makes records saved with the old spelling
// unreadable.
QString toRaw(TextMatchMode m)
{
    switch (m) {
    case TextMatchMode::smart: return QStringLiteral("smart");
    case TextMatchMode::contains: return QStringLiteral("contains");
    case TextMatchMode::startsWith: return QStringLiteral("startsWith");
    case TextMatchMode::endsWith: return QStringLiteral("endsWith");
    case TextMatchMode::exact: return QStringLiteral("exact");
    case TextMatchMode::wholeWord: return QStringLiteral("wholeWord");
    }
    // Reached only by a value outside the enumerators, and gives a null string.
    return {};
}

// The comparison is exact and case-sensitive: "startsWith" is found, "startswith" gives nullopt.
std::optional<TextMatchMode> fromRaw(const QString& raw)
{
    for (TextMatchMode m : allCases())
        if (toRaw(m) == raw)
            return m;
    return std::nullopt;
}

QString title(TextMatchMode m)
{
    switch (m) {
    case TextMatchMode::smart: return QStringLiteral("Smart (words and prefixes)");
    case TextMatchMode::contains: return QStringLiteral("Contains");
    case TextMatchMode::startsWith: return QStringLiteral("Starts with");
    case TextMatchMode::endsWith: return QStringLiteral("Ends with");
    case TextMatchMode::exact: return QStringLiteral("Exactly");
    case TextMatchMode::wholeWord: return QStringLiteral("Whole word");
    }
    return {};
}

} // namespace TextMatchModes

namespace SearchScopes {

// fromRaw depends on this list in the same way as for the match modes.
QList<SearchScope> allCases()
{
    return {SearchScope::all,      SearchScope::name, SearchScope::path,  SearchScope::ext,
            SearchScope::metadata, SearchScope::tags, SearchScope::notes, SearchScope::content};
}

QString toRaw(SearchScope s)
{
    switch (s) {
    case SearchScope::all: return QStringLiteral("all");
    case SearchScope::name: return QStringLiteral("name");
    case SearchScope::path: return QStringLiteral("path");
    case SearchScope::ext: return QStringLiteral("ext");
    case SearchScope::metadata: return QStringLiteral("metadata");
    case SearchScope::tags: return QStringLiteral("tags");
    case SearchScope::notes: return QStringLiteral("notes");
    case SearchScope::content: return QStringLiteral("content");
    }
    return {};
}

std::optional<SearchScope> fromRaw(const QString& raw)
{
    for (SearchScope s : allCases())
        if (toRaw(s) == raw)
            return s;
    return std::nullopt;
}

// Captions are not raw values: content reads "File contents" and ext reads "Extension", so fromRaw
// does not accept them.
QString title(SearchScope s)
{
    switch (s) {
    case SearchScope::all: return QStringLiteral("Everywhere");
    case SearchScope::name: return QStringLiteral("Name");
    case SearchScope::path: return QStringLiteral("Path");
    case SearchScope::ext: return QStringLiteral("Extension");
    case SearchScope::metadata: return QStringLiteral("Metadata");
    case SearchScope::tags: return QStringLiteral("Tags");
    case SearchScope::notes: return QStringLiteral("Notes");
    case SearchScope::content: return QStringLiteral("File contents");
    }
    return {};
}

} // namespace SearchScopes

// Collects the parts in a fixed order, whatever order they were switched on in: fuzzy, startsWith
// and the tags scope give "fuzzy, starts with, in tags".
QString SearchOptions::summary() const
{
    QStringList parts;
    if (matchCase)
        parts << QStringLiteral("match case");
    if (diacriticSensitive)
        parts << QStringLiteral("accents matter");
    if (fuzzy)
        parts << QStringLiteral("fuzzy");
    if (regex)
        parts << QStringLiteral("regex");
    if (mode != TextMatchMode::smart)
        parts << TextMatchModes::title(mode).toLower();
    if (scope != SearchScope::all)
        parts << QStringLiteral("in ") + SearchScopes::title(scope).toLower();
    if (semantic)
        parts << QStringLiteral("by meaning");
    return parts.join(QStringLiteral(", "));
}

// Writes every key even at its default, because fromJson demands each one.
QJsonObject SearchOptions::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("matchCase"), matchCase);
    o.insert(QStringLiteral("diacriticSensitive"), diacriticSensitive);
    o.insert(QStringLiteral("fuzzy"), fuzzy);
    o.insert(QStringLiteral("regex"), regex);
    // The enums go out as words, not numbers, so reordering the enumerators leaves stored records
    // valid.
    o.insert(QStringLiteral("mode"), TextMatchModes::toRaw(mode));
    o.insert(QStringLiteral("scope"), SearchScopes::toRaw(scope));
    o.insert(QStringLiteral("semantic"), semantic);
    o.insert(QStringLiteral("includeDeviceText"), includeDeviceText);
    return o;
}

std::optional<SearchOptions> SearchOptions::fromJson(const QJsonObject& json)
{
    // A missing key yields an undefined value, which is not a bool, so one test covers both
    // absence and wrong type. There is no conversion: 1 or "true" is refused.
    auto flag = [&json](const char* key, bool& out) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    };
    // Starts from the defaults, but none of them survives: each field is overwritten below or the
    // function returns nullopt.
    SearchOptions o;
    if (!flag("matchCase", o.matchCase) || !flag("diacriticSensitive", o.diacriticSensitive)
        || !flag("fuzzy", o.fuzzy) || !flag("regex", o.regex) || !flag("semantic", o.semantic)
        || !flag("includeDeviceText", o.includeDeviceText))
        return std::nullopt;
    const QJsonValue mode = json.value(QLatin1String("mode"));
    const QJsonValue scope = json.value(QLatin1String("scope"));
    if (!mode.isString() || !scope.isString())
        return std::nullopt;
    const auto m = TextMatchModes::fromRaw(mode.toString());
    const auto s = SearchScopes::fromRaw(scope.toString());
    if (!m || !s)
        return std::nullopt;
    o.mode = *m;
    o.scope = *s;
    return o;
}

// Packs the options into one number before hashing: six flags in bits 0 to 5, the mode from bit 6,
// the scope from bit 10. The mode therefore has four bits, room for 16 values. Fuzzy, exact and
// tags with device text on give 4 + 32 + 4*64 + 5*1024 = 5412. A new flag needs a bit that none of
// these uses.
size_t qHash(const SearchOptions& o, size_t seed)
{
    const unsigned bits = unsigned(o.matchCase) | unsigned(o.diacriticSensitive) << 1 | unsigned(o.fuzzy) << 2
        | unsigned(o.regex) << 3 | unsigned(o.semantic) << 4 | unsigned(o.includeDeviceText) << 5
        | unsigned(o.mode) << 6 | unsigned(o.scope) << 10;
    // The leading :: reaches Qt's overload for unsigned; the bare name would find the overloads in
    // qm, which hide it.
    return ::qHash(bits, seed);
}

} // namespace qm
