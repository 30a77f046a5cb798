#pragma once
// The rule tree of the advanced builder: groups that match all, any or none
// of their children, and rules of field, operator and value. Ids exist only
// so the builder can tell rows apart while editing; equality ignores them,
// so two trees are equal when they say the same thing. The tree is never
// stored: what persists is the query text made from it.
#include "AdvancedField.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <variant>
#include <vector>

namespace qm {

struct AdvancedRow {
    QUuid id = QUuid::createUuid();
    AdvancedField field = AdvancedField::anywhere;
    AdvancedOp op = AdvancedOp::contains;
    // Text to look for; the single operand or lower end; or the single choice
    // when `values` is empty.
    QString value;
    // The upper end of "between".
    QString value2;
    // The chosen values of list fields.
    QStringList values;

    bool operator==(const AdvancedRow& o) const
    {
        return field == o.field && op == o.op && value == o.value && value2 == o.value2 && values == o.values;
    }

    // Moves the rule to another field, keeping the operator when the new
    // field offers it and otherwise taking the first one it offers. The
    // values stay only when both fields share a value class other than
    // choice; otherwise they are cleared.
    void changeField(AdvancedField f);
};

struct AdvancedNode;

struct AdvancedGroup {
    QUuid id = QUuid::createUuid();
    GroupMode mode = GroupMode::all;
    std::vector<AdvancedNode> children;

    bool operator==(const AdvancedGroup& o) const;

    // The builder's starting tree: mode all with one new rule.
    static AdvancedGroup makeRoot();
    // A group added inside another: mode any with one new rule.
    static AdvancedGroup makeNested();
};

struct AdvancedNode {
    std::variant<AdvancedRow, AdvancedGroup> value;

    AdvancedNode(AdvancedRow row) : value(std::move(row)) {}
    AdvancedNode(AdvancedGroup group) : value(std::move(group)) {}

    const AdvancedRow* row() const { return std::get_if<AdvancedRow>(&value); }
    const AdvancedGroup* group() const { return std::get_if<AdvancedGroup>(&value); }
    QUuid id() const;

    bool operator==(const AdvancedNode& o) const { return value == o.value; }
};

inline bool AdvancedGroup::operator==(const AdvancedGroup& o) const
{
    return mode == o.mode && children == o.children;
}

} // namespace qm
