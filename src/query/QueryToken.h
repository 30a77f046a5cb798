#pragma once
// A coloured span of the search field. Positions count Unicode scalars of the
// parsed text (start inclusive, end exclusive); the search field maps them to
// its own text positions. A query never holds two tokens with the same start,
// so the start identifies a token in list views.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct QueryToken {
    enum class Kind { word, phrase, filter, textOperator, keyword, paren, regex };

    Kind kind = Kind::word;
    int start = 0;
    int end = 0;
    QString text;
    bool negated = false;
    // Lower-case field name of a field:value span.
    std::optional<QString> field;
    // False when the value is unreadable or the regular expression invalid.
    bool valid = true;
    std::optional<QString> hint;

    bool operator==(const QueryToken&) const = default;

    static QString kindToRaw(Kind k);
    static std::optional<Kind> kindFromRaw(const QString& raw);
};

} // namespace qm
