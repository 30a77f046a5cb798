#pragma once
// The working state of one parse: the lexemes, the position in them, and the
// tokens and diagnostics gathered so far. Lives for one QueryParser::parse
// call and is never shared. Internal to the query library; the field-filter
// step (FieldFilters.cpp) is part of it.
#include "CalendarSettings.h"
#include "QueryDiagnostic.h"
#include "QueryLexer.h"
#include "QueryNode.h"
#include "QueryToken.h"
#include "SearchOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::QueryParser {

class ParserState {
public:
    // What the field-filter step made of one field:value word.
    struct FieldResult {
        enum class Type { node, invalid, option, notAFilter };
        Type type = Type::notAFilter;
        QueryNode node;
        QueryToken::Kind kind = QueryToken::Kind::filter;
        QString message;

        static FieldResult makeNode(QueryNode n, QueryToken::Kind k) { return {Type::node, std::move(n), k, {}}; }
        static FieldResult makeInvalid(QString m) { return {Type::invalid, {}, {}, std::move(m)}; }
        static FieldResult makeOption() { return {Type::option, {}, {}, {}}; }
        static FieldResult makeNotAFilter() { return {}; }
    };

    ParserState(SearchOptions options, double now, CalendarSettings calendar, std::vector<Lexeme> lexemes,
                std::u32string_view source);

    std::optional<QueryNode> parseOr(int depth);
    std::optional<QueryNode> parseAnd(int depth);
    std::optional<QueryNode> parseUnary(int depth);
    std::optional<QueryNode> nodeForWord(const Lexeme& lexeme);

    // The field filters; may change `options`.
    FieldResult fieldNode(const QString& field, const Lexeme& lexeme);
    std::pair<QStringList, bool> alternatives(const QString& field, const Lexeme& lexeme) const;
    static std::optional<QueryNode> combine(std::vector<QueryNode> nodes, bool all);
    static QString stripNegation(const QString& text);
    static DateField dateField(const QString& name);
    // Field names whose unquoted value may be a comma-separated list.
    static const QStringList& commaFields();
    // Metadata keys usable as field names.
    static const QStringList& metaOperators();

    QList<QueryDiagnostic> dedupedDiagnostics() const;

    SearchOptions options;
    double now;
    CalendarSettings calendar;
    std::vector<Lexeme> lexemes;
    std::u32string_view source;
    size_t pos = 0;
    QList<QueryToken> tokens;
    QList<QueryDiagnostic> diagnostics;
    bool stray = false;

private:
    const Lexeme* peek() const { return pos < lexemes.size() ? &lexemes[pos] : nullptr; }
    void addToken(const Lexeme& l, QueryToken::Kind kind, bool valid = true, std::optional<QString> hint = {});
    void warn(const QString& message) { diagnostics.append(QueryDiagnostic::warning(message)); }
    // False, with a warning, when the term is a regular expression that does
    // not compile.
    bool validate(const TextTerm& term);
};

} // namespace qm::QueryParser
