#pragma once
// Options for a whole query, as the search field's options menu sets them and
// as inline option words such as case:yes change them. Stored as JSON with
// every key required, so a record written by another version that lacks a key
// is refused rather than silently completed.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

// How a word matches.
enum class TextMatchMode { smart, contains, startsWith, endsWith, exact, wholeWord };

namespace TextMatchModes {
QList<TextMatchMode> allCases();
QString toRaw(TextMatchMode m);
std::optional<TextMatchMode> fromRaw(const QString& raw);
// The caption of the options menu.
QString title(TextMatchMode m);
} // namespace TextMatchModes

// Where words are looked for.
enum class SearchScope { all, name, path, ext, metadata, tags, notes, content };

namespace SearchScopes {
QList<SearchScope> allCases();
QString toRaw(SearchScope s);
std::optional<SearchScope> fromRaw(const QString& raw);
QString title(SearchScope s);
} // namespace SearchScopes

struct SearchOptions {
    bool matchCase = false;
    bool diacriticSensitive = false;
    bool fuzzy = false;
    // Unquoted words are regular expressions, and the lexer keeps parentheses,
    // bars and backslashes inside words.
    bool regex = false;
    TextMatchMode mode = TextMatchMode::smart;
    SearchScope scope = SearchScope::all;
    bool semantic = false;
    // Words also match the text of the item's device (labels, location, ...).
    bool includeDeviceText = true;

    bool operator==(const SearchOptions&) const = default;

    // The options that differ from the defaults, for the options button:
    // "match case, exactly, in file contents"; empty for the defaults.
    QString summary() const;

    QJsonObject toJson() const;
    // Absent when a key is missing, has the wrong type or an unknown raw value.
    static std::optional<SearchOptions> fromJson(const QJsonObject& json);
};

size_t qHash(const SearchOptions& o, size_t seed = 0);

} // namespace qm
