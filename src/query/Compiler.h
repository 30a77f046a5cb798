#pragma once
// Compiles a parsed query tree into a Frag: FTS5 expressions over items_fts
// plus SQL conditions over the item row `i`. Pure value work: it reads its
// three fields and the tree, never touches the database and never fails;
// input that can match nothing, or that restricts nothing, becomes a fixed
// "0" or "1".
//
// Safety rules every operation keeps:
// - Every text that comes from the user, the devices or meaning search is a
//   bound parameter. Only fixed SQL, column names and numbers computed here
//   (weekday digits) are written into statements.
// - FTS5 expression text is assembled from phrases made by ftsPhrase() alone,
//   whatever their source (split words, vocabulary expansions, contents).
// - LIKE patterns escape "\", "%" and "_" with "\" (used with ESCAPE '\');
//   folding never maps a character to one of these, so a full-width "％"
//   stays a literal character.
// - A pattern holding a NUL becomes "0": SQLite's LIKE and GLOB stop reading
//   a text at its first NUL, and no catalogued text holds one, so a literal
//   match would find nothing either.
//
// The query builder (SearchQueryBuilder) makes one Compiler per statement;
// search execution should go through the builder rather than use this class
// directly. The per-part helpers are public for the builder and for tests.
#include "CompileEnvironment.h"
#include "FilterValue.h"
#include "Frag.h"
#include "QueryNode.h"
#include "SearchContext.h"
#include "SearchOptions.h"
#include "TextTerm.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class Compiler {
public:
    // How a LIKE pattern and its column are folded before comparing.
    enum class Fold {
        none,           // as stored; LIKE itself ignores ASCII case only
        caseOnly,       // Unicode letter case folded, accents kept
        caseAndAccents, // the catalog's one fold (cat_fold)
    };

    SearchOptions options;
    SearchContext context;
    CompileEnvironment env;

    Compiler(SearchOptions options, SearchContext context, CompileEnvironment env);

    // ---- The tree and free-text terms ----

    Frag compile(const QueryNode& node) const;
    Frag compileText(const TextTerm& term) const;

    // Online: the item's device is in context.onlineIDs. "0" (online) or
    // "1" (offline) when no device is online.
    Frag::Part onlinePredicate(bool online) const;

    // `"tok1 tok2"` (with "*" for a prefix), behind "col : " for the scopes
    // with their own full-text column; absent without tokens.
    static std::optional<FullTextMatch> ftsExpr(const QStringList& tokens, SearchScope scope, bool prefix);
    // The one place FTS5 phrase text is made: the text between double quotes,
    // any double quote inside doubled.
    static QString ftsPhrase(const QString& text);

    // The literal check added on top of a full-text match when case or
    // accents matter; absent otherwise.
    std::optional<Frag::Part> exactnessPart(const QString& text, SearchScope scope) const;
    // Meaning terms: the ids meaning search found (env.semanticIDs).
    Frag semanticFrag() const;
    Frag regexFrag(const QString& pattern, SearchScope scope) const;
    Frag metaFrag(const TextTerm& term) const;
    Frag contentFrag(const TextTerm& term) const;
    Frag patternFrag(const TextTerm& term, SearchScope scope, TextMatchMode mode) const;
    // The one column a pattern term is matched against.
    static ItemColumn patternColumn(SearchScope scope, TextMatchMode mode, const QString& text);
    // The pattern term over `column` as the case and accent options ask
    // for; absent for a pattern holding a NUL.
    std::optional<Cond::Pattern> typedPattern(ItemColumn column, const QString& text, TextMatchMode mode) const;

    // A column compared without case and accents; cat_fold runs only for
    // values with a character outside printable ASCII.
    static QString foldExpr(const QString& column);
    // A column compared without case (Unicode) but with its accents.
    static QString foldCaseExpr(const QString& column);
    // "*" -> "%", "?" -> "_", the escaped-wildcard placeholders -> literal
    // "*" and "?", "\", "%" and "_" escaped; then wrapped by the mode.
    static QString likePattern(const QString& text, TextMatchMode mode, Fold fold);
    // "*" and "?" live, placeholders -> "[*]" and "[?]", "[" and "]" escaped.
    static QString globPattern(const QString& text, TextMatchMode mode);
    // "\" -> "\\", "%" -> "\%", "_" -> "\_": a text matched literally by LIKE.
    static QString likeEscape(const QString& text);

    // Metadata field name -> the attribute labels it searches.
    static const QHash<QString, QStringList>& metaKeys();
    // The condition an item meets when another device holds a copy of it,
    // as duplicate: and singlecopy: write it over the items row `i`.
    static const QString& copyCondition();

    // ---- Field filters ----

    // Always exactly one part and no full-text members.
    Frag compileFilter(const FilterValue& filter) const;
    Frag stringFilter(StrKey key, const QStringList& values) const;
    Frag flagFilter(FlagKey key, bool value) const;
    // "0" for an empty list; otherwise the unique values, sorted, bound.
    static Frag inList(ItemColumn column, const QStringList& values);
    // What strftime gets after 'unixepoch': "localtime" when the calendar is
    // in the host's zone, else that zone's offset at env.now ("-18000 seconds").
    QString tzModifier() const;

private:
    // `expr LIKE ? ESCAPE '\'` / `expr GLOB ?`, or "0" for a pattern with a NUL.
    static Frag::Part likeCondition(const QString& expr, const QString& pattern);
    static Frag::Part globCondition(const QString& expr, const QString& pattern);
    // A text condition against `column` in the way the case and accent
    // options ask for: GLOB, LIKE on the case-folded column, or LIKE on the
    // folded column.
    Frag::Part patternCondition(const QString& column, const QString& text, TextMatchMode mode) const;

    Frag numberFilter(const FilterValue::Number& f) const;
    Frag dateFilter(const FilterValue::Date& f) const;
    Frag timeOfDayFilter(const FilterValue::TimeOfDay& f) const;
    Frag weekdayFilter(const FilterValue::Weekdays& f) const;
    Frag hasFilter(HasKey key, bool value) const;
};

} // namespace qm
