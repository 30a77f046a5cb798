#pragma once
// One free-text term of a query. Wildcards "*" and "?" in `text` are live;
// a wildcard the user escaped with a backslash travels as a private-use
// placeholder so that every later stage can tell the two apart without
// re-reading the escapes.
#include "SearchOptions.h"

#include <QChar>
#include <QString>

#include <optional>

namespace qm {

struct TextTerm {
    // Placeholders of an escaped "*" and an escaped "?".
    static constexpr char16_t escapedStar = u'\uE000';
    static constexpr char16_t escapedQuestion = u'\uE001';

    QString text;
    bool quoted = false;
    std::optional<TextMatchMode> mode;
    std::optional<SearchScope> scope;
    bool regex = false;
    bool fuzzy = false;
    // Lower-case metadata key the term is limited to, such as "artist".
    std::optional<QString> metaField;
    bool semantic = false;

    bool operator==(const TextTerm&) const = default;

    // The text as the user means it: placeholders turned back into "*" and "?".
    QString plain() const;
    // Live wildcards only; quoted and regular-expression terms have none.
    bool hasWildcards() const;
};

} // namespace qm
