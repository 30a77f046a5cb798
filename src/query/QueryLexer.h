#pragma once
// The lexer of the query language. It cuts query text, held as Unicode
// scalars, into words, quoted phrases, field:value words (optionally with a
// parenthesised group of values), parentheses and the operators AND, OR and
// NOT with their symbol forms. Every position is an absolute scalar offset.
//
// In raw mode (regular-expression searches) only white space separates words,
// so patterns keep their parentheses, bars and backslashes; quotes still make
// phrases and upper-case AND/OR/NOT are still operators.
//
// The lexer never fails: unbalanced quotes and unclosed groups run to the end
// of the text, and stray parentheses are left for the parser to repair.
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace qm::QueryParser {

struct Lexeme {
    enum class Kind { word, lparen, rparen, and_, or_, not_ };

    Kind kind = Kind::word;
    int start = 0;
    int end = 0;
    bool negated = false;
    // Lower-cased field name of a field:value word.
    std::optional<QString> field;
    // The text after escapes, the phrase, or the field's value.
    QString value;
    bool quoted = false;
    // The lexemes of a field:(...) value group.
    std::optional<std::vector<Lexeme>> group;
    // The span exactly as typed; empty for symbol operators and for a NOT
    // made from a sign.
    QString rawText;

    bool operator==(const Lexeme&) const = default;
};

class Lexer {
public:
    // `scalars` must outlive the lexer; `base` is added to every position.
    Lexer(std::u32string_view scalars, bool raw, int base = 0);

    std::vector<Lexeme> run() const;

    // Value groups nested deeper than this inside other value groups are
    // still delimited but not lexed: nothing reads lexemes below a group's
    // first level, and this keeps recursion and rescanning bounded on
    // hostile text.
    static constexpr int maxGroupNesting = 32;

private:
    Lexer(std::u32string_view scalars, bool raw, int base, int nesting);

    Lexeme word(size_t& i) const;
    QString readQuoted(size_t& i) const;
    QString slice(size_t from, size_t to) const;

    std::u32string_view s_;
    bool raw_;
    int base_;
    int nesting_;
};

// Unicode scalars of a text; an unpaired surrogate becomes U+FFFD.
std::u32string toScalars(const QString& text);
QString fromScalars(std::u32string_view scalars);

} // namespace qm::QueryParser
