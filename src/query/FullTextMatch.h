#pragma once
// A full-text expression over items_fts as a value: phrases, and ANDs, ORs
// and "a NOT b" of them, each written with or without its parentheses as
// the compiler chose (every "(" is a level of FTS5's parser stack). The
// expression text that MATCH is bound to is rendered from it alone, so a
// reader of the value (the search accelerator) and the statement always
// mean the same search.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct FullTextMatch {
    enum class Kind {
        phrase, // "words", "words"* for a prefix, behind "column : " when scoped
        all,    // items joined by " AND "
        any,    // items joined by " OR "
        butNot, // "(first) NOT (second)"
    };
    Kind kind = Kind::phrase;

    // A phrase: its words joined by single spaces, as typed or expanded;
    // rendered between double quotes.
    QString words;
    bool prefix = false;
    // The full-text column the phrase is limited to ("name", "meta", ...).
    std::optional<QString> column;

    // all, any and butNot: the items in order; `wrapped` when written in
    // parentheses (butNot always is).
    QList<FullTextMatch> items;
    bool wrapped = false;

    static FullTextMatch phrase(QString words, bool prefix, std::optional<QString> column = std::nullopt);
    // The items joined by `kind`, in parentheses when `wrapped`; one item
    // alone stands as it is (neither joined nor wrapped).
    static FullTextMatch join(Kind kind, QList<FullTextMatch> items, bool wrapped);
    static FullTextMatch butNot(FullTextMatch match, FullTextMatch excluded);

    // The FTS5 expression text.
    QString text() const;
    // The text between a phrase's quotes: its words with any double quote
    // doubled and a NUL (where FTS5 stops reading) made a space.
    QString quotedBody() const;

    bool operator==(const FullTextMatch&) const = default;
};

// The rendered expression against an expected text (tests compare so).
bool operator==(const FullTextMatch& match, const QString& text);

} // namespace qm
