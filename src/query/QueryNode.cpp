/*
 * Builds query trees and gathers their terms and filters. Each factory sets the kind and the
 * members that kind uses, leaving the others at their defaults, so the defaulted comparison sees
 * two nodes built from equal parts as equal. The two collectors walk the tree recursively and
 * differ in how they treat a negation.
 */
#include "QueryNode.h"

namespace qm {

QueryNode QueryNode::makeText(TextTerm term)
{
    QueryNode n;
    n.kind_ = Kind::text;
    n.term_ = std::move(term);
    return n;
}

QueryNode QueryNode::makeFilter(FilterValue value, QString raw)
{
    QueryNode n;
    n.kind_ = Kind::filter;
    n.filter_ = std::move(value);
    n.raw_ = std::move(raw);
    return n;
}

QueryNode QueryNode::makeAnd(std::vector<QueryNode> children)
{
    QueryNode n;
    n.kind_ = Kind::and_;
    n.children_ = std::move(children);
    return n;
}

QueryNode QueryNode::makeOr(std::vector<QueryNode> children)
{
    QueryNode n;
    n.kind_ = Kind::or_;
    n.children_ = std::move(children);
    return n;
}

QueryNode QueryNode::makeNot(QueryNode child)
{
    // A negation holds exactly one child, which operand() relies on when it takes the front of the
    // list.
    QueryNode n;
    n.kind_ = Kind::not_;
    n.children_.push_back(std::move(child));
    return n;
}

namespace {

// Stops at any negation, even a double one, so "a NOT (b c)" yields just "a".
void collectPositive(const QueryNode& n, QList<TextTerm>& out)
{
    switch (n.kind()) {
    case QueryNode::Kind::text: out.append(n.term()); break;
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_:
        for (const QueryNode& c : n.children())
            collectPositive(c, out);
        break;
    case QueryNode::Kind::filter:
    case QueryNode::Kind::not_: break;
    }
}

// Goes into negations too: a caller cannot tell from the list whether a filter was negated.
void collectFilters(const QueryNode& n, QList<FilterValue>& out)
{
    switch (n.kind()) {
    case QueryNode::Kind::filter: out.append(n.filter()); break;
    case QueryNode::Kind::text: break;
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_:
    case QueryNode::Kind::not_:
        for (const QueryNode& c : n.children())
            collectFilters(c, out);
        break;
    }
}

} // namespace

QList<TextTerm> QueryNode::positiveTerms() const
{
    QList<TextTerm> out;
    collectPositive(*this, out);
    return out;
}

QList<FilterValue> QueryNode::filters() const
{
    QList<FilterValue> out;
    collectFilters(*this, out);
    return out;
}

} // namespace qm
