#include "AdvancedRule.h"

namespace qm {

void AdvancedRow::changeField(AdvancedField f)
{
    const AdvancedFieldType oldType = AdvancedFields::fieldType(field);
    const AdvancedFieldType newType = AdvancedFields::fieldType(f);
    field = f;
    const QList<AdvancedOp> offered = AdvancedOps::options(newType, f);
    if (!offered.contains(op))
        op = offered.isEmpty() ? AdvancedOp::contains : offered.front();
    // A value means the same under another field of its class (a size stays
    // a size), except for choices: kinds are no extensions, devices no tags.
    if (oldType != newType || newType == AdvancedFieldType::choice) {
        value.clear();
        value2.clear();
        values.clear();
    }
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
