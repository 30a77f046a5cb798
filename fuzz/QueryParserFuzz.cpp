// Feeds arbitrary text to the query lexer, the parser and the value readers.
// Query text comes from users, saved searches and other programs, so these
// must never crash, hang or grow without bound; on top of the sanitizers the
// harness checks the properties every caller relies on and traps when one
// does not hold.
#include "QueryLexer.h"
#include "QueryParser.h"
#include "QueryValues.h"
#include "SearchQueryBuilder.h"
#include "TextUtil.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace qm;

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Tree invariants of a simplified tree; returns the depth.
int checkTree(const QueryNode& n)
{
    switch (n.kind()) {
    case QueryNode::Kind::text:
    case QueryNode::Kind::filter: return 1;
    case QueryNode::Kind::not_:
        require(n.children().size() == 1);
        require(n.operand().kind() != QueryNode::Kind::not_);
        return 1 + checkTree(n.operand());
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        require(n.children().size() >= 2);
        int depth = 0;
        for (const QueryNode& c : n.children()) {
            require(c.kind() != n.kind());
            depth = std::max(depth, checkTree(c));
        }
        return 1 + depth;
    }
    }
    return 0;
}

// The distinct text terms of the tree, left to right; no AND or OR list
// may hold two equal children.
void collectTerms(const QueryNode& n, QList<TextTerm>& terms)
{
    if (n.isText() && !terms.contains(n.term()))
        terms.append(n.term());
    if (n.kind() == QueryNode::Kind::and_ || n.kind() == QueryNode::Kind::or_)
        for (size_t i = 0; i < n.children().size(); ++i)
            for (size_t j = i + 1; j < n.children().size(); ++j)
                require(!(n.children()[i] == n.children()[j]));
    for (const QueryNode& c : n.children())
        collectTerms(c, terms);
}

// What SQL and the database would leave in a text. A diagnostic or hint may
// quote the user's own words, so a marker counts only when the query text
// does not hold it itself.
void requireNoSQL(const QString& shown, const QString& source)
{
    static const char* const markers[] = {"SELECT", "FROM items", "items_fts", "MATCH ?", "LIKE ?", "ESCAPE",
                                          "i.id", "i.name", "SQLite", "preparing:"};
    for (const char* m : markers) {
        const QLatin1String marker(m);
        if (shown.contains(marker, Qt::CaseInsensitive))
            require(source.contains(marker, Qt::CaseInsensitive));
    }
}

const CalendarSettings kCalendars[] = {
    {QStringLiteral("UTC"), QStringLiteral("en_US"), std::nullopt},
    {QStringLiteral("Europe/Berlin"), QStringLiteral("de_DE"), std::nullopt},
    {QStringLiteral("America/Santiago"), QStringLiteral("es_CL"), 2},
    {QStringLiteral("No/Such_Zone"), QStringLiteral("xx"), 9},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    // Bit 0x10 reads the bytes as UTF-16, so unpaired surrogates reach the
    // parser as they can from a QString.
    const QString text = (flags & 0x10)
        ? QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2))
        : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    SearchOptions options;
    options.regex = flags & 1;
    options.matchCase = flags & 2;
    options.fuzzy = flags & 4;
    const CalendarSettings& calendar = kCalendars[(flags >> 5) & 3];
    const double now = 1750249800.0 + double(flags) * 86400.0 * 37.0;

    const SearchQuery q = QueryParser::parse(text, options, now, calendar);

    require(TextUtil::characterCount(q.source) <= QueryParser::inputLimit);
    const std::u32string scalars = QueryParser::toScalars(q.source);
    const int n = int(scalars.size());
    int previous = -1;
    for (const QueryToken& t : q.tokens) {
        require(t.start > previous); // sorted, and no two share a start
        require(t.start >= 0 && t.start <= t.end && t.end <= n);
        require(t.text == QueryParser::fromScalars(std::u32string_view(scalars).substr(size_t(t.start), size_t(t.end - t.start))));
        previous = t.start;
    }
    QSet<QString> messages;
    for (const QueryDiagnostic& d : q.diagnostics) {
        require(!messages.contains(d.message));
        messages.insert(d.message);
        requireNoSQL(d.message, q.source);
    }
    for (const QueryToken& t : q.tokens)
        if (t.hint)
            requireNoSQL(*t.hint, q.source);
    QList<TextTerm> terms;
    if (q.root) {
        // Two tree levels per admitted text level, the top level, and a
        // negated value group at the leaves.
        require(checkTree(*q.root) <= 2 * (QueryParser::nestingLimit + 2) + 3);
        collectTerms(*q.root, terms);
    }
    // Repeats count once; past the cap terms are dropped, and only then is
    // there the warning.
    require(terms.size() <= QueryParser::termLimit);
    const bool capped = messages.contains(
        QStringLiteral("Only the first %1 search terms are used; the rest were left out.").arg(QueryParser::termLimit));
    require(!capped || terms.size() == QueryParser::termLimit);
    if (size <= 4096) {
        CompileEnvironment env;
        env.calendar = calendar;
        env.now = now;
        const BuiltQuery built = SearchQueryBuilder::build(q, {}, {}, ResultSort::relevance, true, env);
        require(built.fallbackTerms.size() <= QueryParser::termLimit);
    }

    // The lexer alone in both modes, and the value readers on the raw text.
    for (bool raw : {false, true}) {
        const auto lexemes = QueryParser::Lexer(scalars, raw, 0).run();
        for (const auto& l : lexemes)
            require(l.start >= 0 && l.start < l.end && l.end <= n);
    }
    if (size <= 512) {
        QueryValues::parseDate(text, now, calendar);
        QueryValues::parseSizeRange(text);
        QueryValues::parseRange(text, &QueryValues::parseDuration);
        QueryValues::parseRange(text, &QueryValues::parseBitrate);
        QueryValues::parseDimensionRanges(text);
        QueryValues::parseTimeRange(text);
        QueryValues::parseWeekdays(text);
    }
    return 0;
}
