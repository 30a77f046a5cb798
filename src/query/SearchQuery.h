#pragma once
// One parsed query: the text that was read, its simplified tree, the options
// as inline option words left them, the syntax tokens of the search field and
// the diagnostics. Made only by QueryParser::parse.
#include "QueryDiagnostic.h"
#include "QueryNode.h"
#include "QueryToken.h"
#include "SearchOptions.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct SearchQuery {
    // At most 4000 user-perceived characters of the typed text.
    QString source;
    // Absent when nothing searchable is left (only operators, only options).
    std::optional<QueryNode> root;
    SearchOptions options;
    // Sorted by start.
    QList<QueryToken> tokens;
    QList<QueryDiagnostic> diagnostics;

    bool operator==(const SearchQuery&) const = default;

    // The root's positive terms that search by meaning.
    QList<TextTerm> semanticTerms() const;
    // Whether any filter of the tree is the removed flag, in any form.
    bool mentionsRemoved() const;
    // Nothing but plain words: the substring fallback relies on it.
    bool isPlainWords() const;

private:
    static bool isPlain(const TextTerm& t);
};

} // namespace qm
