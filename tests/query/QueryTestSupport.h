#pragma once
// Compact text forms of lexemes, trees and tokens, so that case tables can
// state whole results in one readable string.
#include "QueryLexer.h"
#include "QueryNode.h"
#include "QueryToken.h"
#include "SearchQuery.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qm::test {

// word@0-1'a', with "-" for negated, "field:" before the value, "q" after a
// quoted value and "(...)" for a value group; operators as and@1-3 etc.
std::string describe(const QueryParser::Lexeme& l);
std::string describe(const std::vector<QueryParser::Lexeme>& ls);

// Terms as 'text' with modifiers in brackets ('x'[q,name,exact,re,fuzzy,
// meta=artist,sem]); filters as their kind with payload (kinds[image],
// size[>1e9], date.modified[from,to) in seconds, ...); lists as and(...),
// or(...), not(...).
std::string describe(const QueryNode& n);
std::string describe(const std::optional<QueryNode>& n);

// "=5", ">1,<=9", ">=2" ...
std::string describe(const NumRange& r);

// kind@start-end'text' with "!" when invalid, "-" when negated and the hint
// after "#".
std::string describe(const QueryToken& t);
std::string describeTokens(const SearchQuery& q);
std::string describeDiagnostics(const SearchQuery& q);

// Seconds since 1970 of a UTC wall time.
inline double utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace qm::test
