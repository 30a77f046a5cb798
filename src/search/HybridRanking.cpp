// Joining meaning hits with word hits: the demotion of meaning terms that
// found nothing, and the merged order of the two kinds of hits.
#include "CatalogSearch.h"

#include "MergeSort.h"
#include "SearchQueryBuilder.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace qm {

namespace {

TextTerm plainWord(const QString& token, std::optional<SearchScope> scope)
{
    TextTerm t;
    t.text = token;
    t.scope = scope;
    return t;
}

// Turns a meaning term into ordinary words. Tokens a and b become (a AND b) OR (a AND b in
// contents), so one side must hold all the words; one word found unscoped and the other only in
// contents is not enough.
QueryNode demoteTerm(const TextTerm& term)
{
    const QStringList tokens = SearchQueryBuilder::ftsTokens(term.plain());
    if (tokens.isEmpty()) {
        // With no token to search for, the term stays as plain text, so the query keeps a
        // condition in this place.
        TextTerm t = term;
        t.quoted = false;
        t.semantic = false;
        return QueryNode::makeText(t);
    }
    std::vector<QueryNode> anywhere;
    std::vector<QueryNode> inContents;
    for (const QString& token : tokens) {
        anywhere.push_back(QueryNode::makeText(plainWord(token, std::nullopt)));
        inContents.push_back(QueryNode::makeText(plainWord(token, SearchScope::content)));
    }
    std::vector<QueryNode> either;
    either.push_back(QueryNode::makeAnd(std::move(anywhere)));
    either.push_back(QueryNode::makeAnd(std::move(inContents)));
    return QueryNode::makeOr(std::move(either));
}

QString withoutLastExtension(const QString& name)
{
    // Only the last extension goes: "archive.tar.gz" gives "archive.tar". A name without a dot
    // gives -1 and is returned whole by the same test as a hidden file.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file rather than starting an extension.
    if (dot <= 0)
        return name;
    return name.left(dot);
}

} // namespace

// Rebuilds the tree in the same shape, replacing only the text nodes marked semantic; the given
// tree is left as it was.
QueryNode CatalogSearch::demoteSemanticTerms(const QueryNode& node)
{
    switch (node.kind()) {
    case QueryNode::Kind::text:
        return node.term().semantic ? demoteTerm(node.term()) : node;
    case QueryNode::Kind::filter:
        return node;
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        std::vector<QueryNode> children;
        children.reserve(node.children().size());
        for (const QueryNode& c : node.children())
            children.push_back(demoteSemanticTerms(c));
        return node.kind() == QueryNode::Kind::and_ ? QueryNode::makeAnd(std::move(children))
                                                    : QueryNode::makeOr(std::move(children));
    }
    case QueryNode::Kind::not_:
        return QueryNode::makeNot(demoteSemanticTerms(node.operand()));
    }
    return node;
}

// Orders rows by a sum of word coverage, an exact-name bonus, the meaning score and the incoming
// order. Meaning scores are measured against the mean and spread of these rows alone, so a row's
// score changes with the rows passed beside it, and results of separate calls cannot be compared.
QList<CatalogRow> CatalogSearch::hybridSort(const QList<CatalogRow>& rows, const SemanticScores& semanticScores,
                                            const QStringList& queryTerms)
{
    if (rows.isEmpty())
        return rows;

    QStringList needles;
    for (const QString& term : queryTerms)
        for (const QString& token : SearchQueryBuilder::ftsTokens(term)) {
            // A word given twice is kept twice and so weighs double in the coverage.
            const QString lower = token.toLower();
            if (!lower.isEmpty())
                needles.append(lower);
        }
    const QString joined = needles.join(QLatin1Char(' '));

    double sum = 0;
    int scored = 0;
    for (const CatalogRow& r : rows)
        if (auto it = semanticScores.constFind(r.id); it != semanticScores.constEnd()) {
            sum += double(it.value());
            ++scored;
        }
    double mean = 0;
    double variance = 1;
    if (scored > 0) {
        mean = sum / scored;
        double squares = 0;
        for (const CatalogRow& r : rows)
            if (auto it = semanticScores.constFind(r.id); it != semanticScores.constEnd()) {
                const double d = double(it.value()) - mean;
                squares += d * d;
            }
        variance = squares / scored;
    }
    // One scored row, or equal scores, have a variance of 0, and the floor prevents dividing by
    // it. It also keeps small differences small: 0.50 and 0.52 deviate by 0.01 from their mean,
    // which gives 0.2 either way instead of 1.
    const double spread = std::max(std::sqrt(variance), 0.05);

    QHash<int64_t, int> position;
    // If an id occurs twice, its last position counts for both rows.
    for (int k = 0; k < rows.size(); ++k)
        position.insert(rows[k].id, k);
    const double n = double(rows.size());

    struct Scored {
        int index = 0;
        int position = 0;
        double score = 0;
    };
    std::vector<Scored> items;
    items.reserve(size_t(rows.size()));
    for (int k = 0; k < rows.size(); ++k) {
        const CatalogRow& r = rows[k];
        const QString name = r.name.toLower();
        const QString path = r.path.toLower();
        double coverage = 0;
        double bonus = 0;
        if (!needles.isEmpty()) {
            int found = 0;
            for (const QString& needle : needles)
                if (name.contains(needle) || path.contains(needle))
                    ++found;
            coverage = double(found) / double(needles.size());
            // With the words "annual" and "report", a file "Annual Report.pdf" gets the bonus. Its
            // 10 compares with at most 2.7 from coverage and incoming order together.
            if (name == joined || withoutLastExtension(name) == joined)
                bonus = 10;
        }
        // A row without a meaning score counts as 1.5 spreads below the mean, -1.2 after
        // weighting, so a scored row far below the mean can still rank under it.
        double meaning = -1.5 * 0.8;
        if (auto it = semanticScores.constFind(r.id); it != semanticScores.constEnd())
            meaning = 0.8 * (double(it.value()) - mean) / spread;
        const int pos = position.value(r.id);
        // Falls evenly from 1 for the first row: four rows get 1, 0.75, 0.5 and 0.25, halved
        // below.
        const double lexical = std::max(0.0, 1.0 - double(pos) / n);
        // The exponent favours rows that hold all the words: full coverage gives 2.2, half of it
        // about 0.78 rather than 1.1.
        double score = 2.2 * std::pow(coverage, 1.5);
        score += bonus;
        score += meaning;
        score += 0.5 * lexical;
        items.push_back({k, pos, score});
    }

    mergeSort(items, [](const Scored& a, const Scored& b) {
        // Scores this close count as equal, so rounding noise does not disturb the incoming order.
        if (std::abs(a.score - b.score) <= 1e-6)
            return a.position < b.position;
        return a.score > b.score;
    });

    QList<CatalogRow> out;
    out.reserve(rows.size());
    for (const Scored& s : items)
        out.append(rows[s.index]);
    return out;
}

} // namespace qm
