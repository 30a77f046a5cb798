/*
 * Answers questions about a parsed query by walking its tree; without a root the answers are an
 * empty list or false.
 */
#include "SearchQuery.h"

namespace qm {

QList<TextTerm> SearchQuery::semanticTerms() const
{
    QList<TextTerm> out;
    if (!root)
        return out;
    for (const TextTerm& t : root->positiveTerms())
        if (t.semantic)
            out.append(t);
    return out;
}

bool SearchQuery::mentionsRemoved() const
{
    if (!root)
        return false;
    for (const FilterValue& f : root->filters())
        if (const auto* flag = f.as<FilterValue::Flag>(); flag && flag->key == FlagKey::removed)
            return true;
    return false;
}

bool SearchQuery::isPlain(const TextTerm& t)
{
    if (t.regex || t.fuzzy || t.semantic || t.metaField || t.mode || t.scope)
        return false;
    // Tested before the wildcards, because * and ? are literal inside quotes: a quoted "a*b" is
    // plain, a bare a*b is not.
    if (t.quoted)
        return true;
    return !t.text.contains(QLatin1Char('*')) && !t.text.contains(QLatin1Char('?'));
}

bool SearchQuery::isPlainWords() const
{
    if (!root)
        return false;
    switch (root->kind()) {
    case QueryNode::Kind::text: return isPlain(root->term());
    // Only one level is accepted: a nested group, or any child that is not text, makes the query
    // not plain.
    case QueryNode::Kind::and_:
        for (const QueryNode& c : root->children())
            if (!c.isText() || !isPlain(c.term()))
                return false;
        return true;
    default: return false;
    }
}

} // namespace qm
