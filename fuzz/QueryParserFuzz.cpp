// Feeds arbitrary text to the query lexer, the parser and the value readers.
// Query text comes from users, saved searches and other programs, so these
// must never crash, hang or grow without bound; on top of the sanitizers the
// harness checks the properties every caller relies on and traps when one
// does not hold.
#include "QueryLexer.h"
#include "QueryParser.h"
#include "QueryValues.h"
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
    }
    if (q.root) {
        // Two tree levels per admitted text level, the top level, and a
        // negated value group at the leaves.
        require(checkTree(*q.root) <= 2 * (QueryParser::nestingLimit + 2) + 3);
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
