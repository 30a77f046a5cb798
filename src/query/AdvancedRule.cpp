#include "AdvancedRule.h"

namespace qm {

void AdvancedRow::changeField(AdvancedField f)
{
    field = f;
    const QList<AdvancedOp> offered = AdvancedOps::options(AdvancedFields::fieldType(f), f);
    if (!offered.contains(op))
        op = offered.front();
}

AdvancedGroup AdvancedGroup::makeRoot()
{
    AdvancedGroup g;
    g.mode = GroupMode::all;
    g.children.emplace_back(AdvancedRow{});
    return g;
}

AdvancedGroup AdvancedGroup::makeNested()
{
    AdvancedGroup g;
    g.mode = GroupMode::any;
    g.children.emplace_back(AdvancedRow{});
    return g;
}

QUuid AdvancedNode::id() const
{
    if (const AdvancedRow* r = row())
        return r->id;
    return group()->id;
}

} // namespace qm
