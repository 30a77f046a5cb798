/*
 * Turns a query's positive terms into patterns and finds where they occur in a text. patterns()
 * makes each term a compiled expression or a list of literal pieces, and ranges() runs both kinds
 * and merges the hits. Expressions run on the original text, literals on a folded copy whose
 * characters remember their source range, so both report original positions. ranges() needs the
 * same matchCase the patterns were made with, or text and literals are folded differently.
 */
#include "SearchHighlighter.h"

#include "EditDistance.h"
#include "IcuString.h"
#include "TextFold.h"

#include <QTextBoundaryFinder>

#include <unicode/regex.h>

#include <algorithm>
#include <vector>

namespace qm::SearchHighlighter {

namespace {

// About a few tens of milliseconds of matching per find; a highlighted text
// is drawn on the interface thread.
constexpr int32_t kRegexTimeLimit = 30;
// Bytes of backtracking stack for one match: 1 << 20 is 1048576. A match that needs more ends with
// an error.
constexpr int32_t kRegexStackLimit = 1 << 20;

bool searchedAsRegex(const TextTerm& t, const SearchOptions& options)
{
    return t.regex || (options.regex && !t.quoted && !t.metaField);
}

// An expression that does not compile, such as a lone "(", gives nothing, and patterns() then
// leaves the term out.
std::optional<Pattern> regexPattern(const TextTerm& t, const SearchOptions& options)
{
    const QString text = t.plain();
    UErrorCode status = U_ZERO_ERROR;
    UParseError perr;
    const uint32_t flags = options.matchCase ? 0 : UREGEX_CASE_INSENSITIVE;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toIcu(text), flags, perr, status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    Pattern p;
    p.regex = std::shared_ptr<const icu::RegexPattern>(compiled.release());
    p.regexText = text;
    return p;
}

// Splits a term at its wildcards, since the text they stand for is unknown: "foto*2019?" gives
// "foto" and "2019". Escaped wildcards are ordinary characters and stay inside their piece.
QStringList literalPieces(const TextTerm& t, bool matchCase)
{
    QStringList pieces;
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty())
            pieces.append(matchCase ? piece : TextFold::fold(piece));
        piece.clear();
    };
    for (QChar c : t.text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?'))
            flush();
        else if (c.unicode() == TextTerm::escapedStar)
            piece.append(QLatin1Char('*'));
        else if (c.unicode() == TextTerm::escapedQuestion)
            piece.append(QLatin1Char('?'));
        else
            piece.append(c);
    }
    flush();
    // flush() tests a piece before folding it, so one that folding empties is removed here.
    pieces.removeAll(QString());
    return pieces;
}

// A carriage return is refused although it is ASCII: followed by a line feed it forms one
// grapheme, which the unit-by-unit path in foldText() would split.
bool isPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r'))
            return false;
    return true;
}

// The searched text as folded characters, each remembering the range of the
// original character it came from.
struct FoldedText {
    std::vector<uint32_t> chars;
    std::vector<Range> source;
};

FoldedText foldText(const QString& text, bool matchCase, CharacterKeys& keys)
{
    FoldedText out;
    if (isPlainAscii(text)) {
        out.chars.reserve(size_t(text.size()));
        out.source.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            // This shortcut bypasses CharacterKeys, so it needs an ASCII character's key to be its
            // own code: 'A' is 65 and becomes 97, 'a'.
            out.chars.push_back(matchCase || u < u'A' || u > u'Z' ? u : u + 32);
            out.source.push_back({i, i + 1});
        }
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        for (uint32_t k : keys.keys(matchCase ? cluster : TextFold::fold(cluster))) {
            // A cluster may give several keys. Each carries the range of the whole cluster, so a
            // hit on one of them still covers it all.
            out.chars.push_back(k);
            out.source.push_back({start, end});
        }
        start = end;
    }
    return out;
}

void findLiteral(const FoldedText& folded, const std::vector<uint32_t>& literal, QList<Range>& found)
{
    const size_t n = folded.chars.size();
    const size_t len = literal.size();
    // The empty case must leave here, because literal[0] is read below.
    if (len == 0 || len > n)
        return;
    size_t i = 0;
    while (i + len <= n) {
        if (folded.chars[i] == literal[0] &&
            std::equal(literal.begin() + 1, literal.end(), folded.chars.begin() + ptrdiff_t(i) + 1)) {
            found.append({folded.source[i].start, folded.source[i + len - 1].end});
            // Hits of one literal do not overlap: "ana" in "banana" gives 1 to 4, and the search
            // goes on at 4.
            i += len;
        } else {
            ++i;
        }
    }
}

void findRegex(const QString& text, const icu::RegexPattern& pattern, QList<Range>& found)
{
    const QString prefix = text.size() > regexSearchLimit ? text.left(regexSearchLimit) : text;
    // The matcher refers to this string without copying it, so it must stay a named local that
    // outlives the matcher.
    const icu::UnicodeString input = toIcu(prefix);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return;
    matcher->setTimeLimit(kRegexTimeLimit, status);
    matcher->setStackLimit(kRegexStackLimit, status);
    // A find that exceeds the time or stack limit sets an error in status, which ends the loop.
    while (U_SUCCESS(status) && matcher->find(status)) {
        const int32_t s = matcher->start(status);
        const int32_t e = matcher->end(status);
        if (U_FAILURE(status))
            break;
        // Empty matches, which "a*" yields between other letters, would highlight nothing.
        if (e > s && s >= 0 && e <= prefix.size())
            found.append({s, e});
    }
}

} // namespace

QList<Pattern> patterns(const SearchQuery& query)
{
    QList<Pattern> out;
    if (!query.root)
        return out;
    const SearchOptions& options = query.options;
    for (const TextTerm& t : query.root->positiveTerms()) {
        if (t.semantic)
            continue;
        if (searchedAsRegex(t, options)) {
            if (auto p = regexPattern(t, options))
                out.append(*p);
            continue;
        }
        const QStringList pieces = literalPieces(t, options.matchCase);
        // A term of wildcards alone, such as "*", has no pieces and makes no pattern.
        if (!pieces.isEmpty())
            out.append(Pattern{pieces, nullptr, QString()});
    }
    return out;
}

QList<Range> ranges(const QString& text, const QList<Pattern>& patterns, bool matchCase)
{
    QList<Range> found;
    if (text.isEmpty() || patterns.isEmpty())
        return found;
    CharacterKeys keys;
    std::optional<FoldedText> folded;
    for (const Pattern& p : patterns) {
        if (p.regex) {
            findRegex(text, *p.regex, found);
            continue;
        }
        // Folded at the first literal pattern and then reused; a query of expressions alone never
        // pays for it.
        if (!folded)
            folded = foldText(text, matchCase, keys);
        for (const QString& literal : p.literals)
            findLiteral(*folded, keys.keys(literal), found);
    }
    std::sort(found.begin(), found.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    QList<Range> merged;
    for (const Range& r : found) {
        // The larger end is kept because a later range may lie inside an earlier one: 0 to 10 and
        // 2 to 5 stay 0 to 10. Touching ranges 0 to 3 and 3 to 5 become 0 to 5.
        if (!merged.isEmpty() && r.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, r.end);
        else
            merged.append(r);
    }
    return merged;
}

} // namespace qm::SearchHighlighter
