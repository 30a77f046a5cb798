#pragma once
// The published vocabulary of the query language and the completion of the
// word being typed in the search field. The table documents and completes;
// which spellings the parser accepts is the field filters' business, so the
// table holds exactly its rows even where the parser reads more. Completion
// keeps no state: everything it offers comes from the table, its fixed
// value lists and the catalogue names it is handed.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace qm {

struct SyntaxOperator {
    // Canonical field prefix without the colon, lower case.
    QString name;
    QStringList aliases;
    QString summary;
    QString example;
    QString category;
    bool operator==(const SyntaxOperator&) const = default;
};

namespace SearchSyntax {

struct Suggestion {
    // The whole search-field text once the completion is chosen.
    QString replacement;
    QString title;
    QString detail;
    bool operator==(const Suggestion&) const = default;
};

// The catalogue names that value completion draws on.
struct SuggestionContext {
    QStringList deviceLabels;
    QStringList tags;
    QStringList extensions;
    QStringList volumeNames;
    QStringList locations;
    // Newest first.
    QStringList recentSearches;
    bool operator==(const SuggestionContext&) const = default;
};

// The 59 rows, in runs per category: "Where to look", "How to match",
// "Item", "Dates and times", "Media and documents", "Catalog".
const QList<SyntaxOperator>& operators();

// Field names whose values complete with yes and no.
const QSet<QString>& boolFields();

// (head, word): the last word, where blanks inside double quotes belong to
// the word, and everything before it. head + word is the text.
std::pair<QString, QString> splitLastWord(const QString& text);

// A value as it must be written after a field prefix to read back as that
// one value.
QString quote(const QString& value);

// At most `limit` completions of the text's last word.
QList<Suggestion> suggestions(const QString& text, const SuggestionContext& context, int limit);

} // namespace SearchSyntax

} // namespace qm
