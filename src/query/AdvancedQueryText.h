#pragma once
// Rule trees written as query text, the form in which a built search is shown
// beside the rules and saved. Whatever a rule holds, its text stays one piece
// of the query: values that would read as operators, filters, groups or
// lists are quoted, so a rule can never change the structure around it.
// Rules without a value are left out; an empty tree gives empty text.
#include "AdvancedRule.h"

#include <QString>

#include <optional>

namespace qm::AdvancedQueryText {

// The query text of the whole tree.
QString text(const AdvancedGroup& root);

// One value as a single query token, quoted and escaped when it needs it.
QString quote(const QString& value);

// The text of one rule; absent when it carries no value.
std::optional<QString> fragment(const AdvancedRow& row);

} // namespace qm::AdvancedQueryText
