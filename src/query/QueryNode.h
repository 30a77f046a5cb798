#pragma once
// The query tree: a free-text term, a field filter, an AND list, an OR list or
// a negation. Children are held by value, so a tree copies as a whole and two
// trees compare structurally. The C++ keywords `and`, `or` and `not` cannot
// name the cases, hence the trailing underscores.
#include "FilterValue.h"
#include "TextTerm.h"

#include <QList>
#include <QString>

#include <vector>

namespace qm {

class QueryNode {
public:
    enum class Kind { text, filter, and_, or_, not_ };

    QueryNode() = default;

    static QueryNode makeText(TextTerm term);
    // `raw` is the filter as typed, without one leading "-", "!" or "+".
    static QueryNode makeFilter(FilterValue value, QString raw);
    static QueryNode makeAnd(std::vector<QueryNode> children);
    static QueryNode makeOr(std::vector<QueryNode> children);
    static QueryNode makeNot(QueryNode child);

    Kind kind() const { return kind_; }
    bool isText() const { return kind_ == Kind::text; }
    bool isFilter() const { return kind_ == Kind::filter; }

    // Meaningful for text nodes.
    const TextTerm& term() const { return term_; }
    // Meaningful for filter nodes.
    const FilterValue& filter() const { return filter_; }
    const QString& raw() const { return raw_; }
    // The children of an AND or OR list; the one operand of a negation.
    const std::vector<QueryNode>& children() const { return children_; }
    const QueryNode& operand() const { return children_.front(); }

    // Terms not under a negation, left to right, depth first.
    QList<TextTerm> positiveTerms() const;
    // Every filter value of the tree in order, negated ones included.
    QList<FilterValue> filters() const;

    bool operator==(const QueryNode&) const = default;

private:
    Kind kind_ = Kind::text;
    TextTerm term_;
    FilterValue filter_;
    QString raw_;
    std::vector<QueryNode> children_;
};

} // namespace qm
