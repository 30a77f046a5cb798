#pragma once
// What the search accelerator can answer of a search, read from the
// search's typed plan (SearchPlan) alone: the shape of the index query,
// its words, order and filters, and the conditions left to SQL over the
// candidates. Nothing here reads SQL text; a condition the set has no
// value for (Cond::Other) is opaque, and the SQL answers whatever this
// reading refuses.
//
// Every shape of the plan and who answers it ("memory": the index alone;
// "filter": the index's candidates, the conditions it cannot test run as
// SQL over those ids; "SQL": the statement itself):
//
//   match / first condition      order                     conditions    answered by
//   ---------------------------  ------------------------  ------------  -----------
//   words, prefixes, ORs of      relevance (with or         held          memory
//     them (AND of ORs)          without name bonus),       other         filter
//                                name asc/desc
//   ... with a phrase of         the same                   held          memory (*)
//     several words                                         other         SQL
//   a column-scoped phrase, a    any                        any           SQL
//     NOT, a mixed AND/OR level
//   any match                    kind, size, date, path,    any           SQL
//                                device, online, added
//   word or device (no match)    name tiers, name asc/desc  held          memory
//                                                           other         SQL
//   either of the three above,   the same                   held          memory
//     with more words naming                                other         SQL
//     devices ("lib a e")
//   name pattern "*x*", glob's   name asc/desc              held          memory
//     "?" and "*" (folded LIKE)                             other         filter
//   name regex, caseless, no     name asc/desc              held          memory
//     inline flag or class                                  other         SQL
//   no match (filters alone,     name asc/desc              held          memory
//     the empty query)                                      other         SQL
//   anything else                any                        any           SQL
//
// (*) while the index holds exactly the catalog state the full-text index
// is read at (SearchAccelerator::fullTextHits), else SQL.
//
// "held" conditions are those the index holds the columns of: Compare on
// size or modified date (not IS NOT NULL), InList on kind (not NOT IN) or
// device, the extension's AnyEqual, Online, Folder{false}, Removed{false},
// Never, Always, and Copies while the index's copy flags are trusted; and,
// after words, phrases or a word naming devices (not after a name pattern,
// a regex or filters alone), WordsOrDevices whose words are an AND of ORs
// of one-word phrases: a word typed beside one-letter ones that start a
// word of a device's label, as in "lib a e" with a device "Archive". The
// bm25 of such a search is the first match's alone, as in the statement,
// where the others are subqueries. Each is tested in memory, and
// only when every condition of the rest is held; otherwise all of them go
// to SQL together. A condition left to SQL that reads the full-text table
// (a WordsOrDevices, a NOT over words) makes the whole search SQL's.
#include "AcceleratorIndex.h"
#include "SearchPlan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct AcceleratorPlan {
    enum class Shape {
        words,          // an AND of ORs of one-word phrases
        phrases,        // the same with phrases of several words
        wordsOrDevices, // a word's match or any item of the devices it names
        nameContains,   // names holding a literal
        namePattern,    // names matching a LIKE pattern
        nameRegex,      // names matching a regular expression
        everything,     // no match: every item, under the filters
    };
    Shape shape = Shape::everything;

    // words, phrases and wordsOrDevices: the groups of phrases.
    AcceleratorIndex::Groups groups;
    // phrases: the expression MATCH is bound to, and each phrase as an
    // expression alone, in bm25's order.
    QString matchText;
    QStringList phraseTexts;
    // wordsOrDevices: the devices; and the word when ranked in tiers.
    std::vector<std::string> devices;
    std::optional<QString> tierTerm;

    AcceleratorIndex::Order order = AcceleratorIndex::Order::nameAscending;
    QString rankTerm; // relevanceWithTerm
    bool descending() const { return order == AcceleratorIndex::Order::nameDescending; }

    // nameContains: the literal; namePattern: the LIKE pattern;
    // nameRegex: the pattern, matched without case.
    QString pattern;

    bool skipRemoved = false;
    // The conditions tested in memory, when there are any.
    std::optional<AcceleratorIndex::ItemFilter> columns;
    // The conditions left to SQL over the candidates (all or nothing).
    QList<SearchCondition> rest;
    // `rest` joined with " AND ", and its values.
    QString restSQL(QList<SQLValue>& params) const;

    // The number of tokens of `text` as the index cuts it, the first of
    // them in `first`.
    using Tokenize = std::function<int(const QString& text, std::string& first)>;

    // The reading of `plan`, or nothing for a shape the index does not
    // answer. `copies`: whether the index's copy flags may answer.
    static std::optional<AcceleratorPlan> read(const SearchPlan& plan, bool copies, const Tokenize& tokenize);
    // The conditions of a statement without a match, as the substring
    // fallback filters its names (shape `everything`, any rest allowed).
    static std::optional<AcceleratorPlan> readFilters(const QList<SearchCondition>& conditions, bool copies);
};

// Who answers a search, as the table above says.
enum class ServedBy { memory, filter, sql };
ServedBy servedBy(const std::optional<AcceleratorPlan>& plan);

// The conditions as a filter over the index's columns; nothing when one
// of them is not held (see the table above). Words that also name devices
// are held when `tokenize` is given and their groups read.
std::optional<AcceleratorIndex::ItemFilter> heldFilter(const QList<SearchCondition>& conditions, bool copies,
                                                       const AcceleratorPlan::Tokenize* tokenize = nullptr);

// The groups of a word that also names devices, as the index reads them:
// nothing when its match is not an AND of ORs of one-word phrases, or has
// more groups than the index counts per item.
std::optional<AcceleratorIndex::Groups> deviceWordGroups(const FullTextMatch& words,
                                                         const AcceleratorPlan::Tokenize& tokenize);

} // namespace qm
