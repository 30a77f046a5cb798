// The nesting cap of the parser exists so that no query text can compile to
// a statement SQLite's own parsers refuse ("parser stack overflow"). This
// test builds the deepest trees the parser lets through, renders them the
// way the compiler combines fragments (AND concatenates conditions, OR and
// NOT wrap them, pure full-text children stay one FTS5 expression) with the
// heaviest filter conditions, and has SQLite prepare and run the capped
// count statement over a catalog-shaped table.
#include "QueryParser.h"
#include "QueryTestSupport.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The copy condition: the deepest single filter condition.
const char* const kCopy =
    "(i.is_dir=0 AND i.in_archive=0 AND i.size>0 AND ((i.hash IS NOT NULL AND EXISTS (SELECT 1 FROM items j "
    "WHERE j.hash = i.hash AND j.device_id <> i.device_id AND j.deleted=0)) OR (i.hash IS NULL AND EXISTS "
    "(SELECT 1 FROM items j WHERE j.name = i.name AND j.size = i.size AND j.is_dir=0 AND j.size>0 AND "
    "j.in_archive=0 AND j.device_id <> i.device_id AND j.deleted=0))))";

// A rendered subtree, kept in pieces so that the parent can still merge them. fts is the full-text
// expression a row must match, neg the one it must not match, and parts are SQL conditions that
// must all hold.
struct Frag {
    std::optional<std::string> fts;
    std::optional<std::string> neg;
    std::vector<std::string> parts;
    bool pure() const { return fts && !neg && parts.empty(); }
    std::string sql() const
    {
        std::vector<std::string> conds;
        // FTS5's NOT needs a left operand, so an exclusion goes inside MATCH only beside a
        // positive expression: "w"* and "v"* give ("w"*) NOT ("v"*). An exclusion alone becomes
        // NOT IN around its own subquery.
        if (fts)
            conds.push_back("i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH '"
                            + (neg ? "(" + *fts + ") NOT (" + *neg + ")" : *fts) + "')");
        else if (neg)
            conds.push_back("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH '" + *neg + "')");
        for (const auto& p : parts)
            conds.push_back("(" + p + ")");
        if (conds.empty())
            return "1";
        std::string out;
        for (const auto& c : conds)
            out += (out.empty() ? "" : " AND ") + c;
        return out;
    }
};

// Several items come back in parentheses, one item bare: a and b with " OR " give (a OR b), a
// alone gives a. The text gets deeper only where items are really combined.
std::string joined(const std::vector<std::string>& items, const char* sep)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : sep) + s;
    return items.size() == 1 ? out : "(" + out + ")";
}

Frag render(const QueryNode& n)
{
    switch (n.kind()) {
    case QueryNode::Kind::text: return {"\"" + n.term().text.toStdString() + "\"*", std::nullopt, {}};
    case QueryNode::Kind::filter: {
        const auto* flag = n.filter().as<FilterValue::Flag>();
        if (flag && flag->key == FlagKey::duplicate)
            return {std::nullopt, std::nullopt, {flag->value ? std::string(kCopy) : "i.is_dir=0 AND NOT " + std::string(kCopy)}};
        if (flag && flag->key == FlagKey::hidden)
            return {std::nullopt, std::nullopt, {"NOT (i.name LIKE '.%' OR i.path LIKE '%/.%')"}};
        return {std::nullopt, std::nullopt, {"i.size > 1"}};
    }
    // Collects the children's pieces by kind instead of nesting them. Exclusions are joined with
    // OR, since leaving out v and leaving out u is leaving out whatever matches either: w -v -u
    // renders as ("w"*) NOT (("v"* OR "u"*)) in a single MATCH.
    case QueryNode::Kind::and_: {
        std::vector<std::string> fts, neg;
        Frag out;
        for (const QueryNode& c : n.children()) {
            Frag f = render(c);
            if (f.fts)
                fts.push_back(*f.fts);
            if (f.neg)
                neg.push_back(*f.neg);
            out.parts.insert(out.parts.end(), f.parts.begin(), f.parts.end());
        }
        if (!fts.empty())
            out.fts = joined(fts, " AND ");
        if (!neg.empty())
            out.neg = joined(neg, " OR ");
        return out;
    }
    case QueryNode::Kind::or_: {
        std::vector<Frag> kids;
        // One child that is not pure moves the entire OR to SQL, and each pure child then gets a
        // MATCH subquery of its own. A negated word is not pure, because its text sits in neg.
        bool allPure = true;
        for (const QueryNode& c : n.children()) {
            kids.push_back(render(c));
            allPure = allPure && kids.back().pure();
        }
        std::vector<std::string> items;
        for (const Frag& k : kids)
            items.push_back(allPure ? *k.fts : "(" + k.sql() + ")");
        if (allPure)
            return {"(" + joined(items, " OR ").substr(1, std::string::npos), std::nullopt, {}};
        return {std::nullopt, std::nullopt, {joined(items, " OR ")}};
    }
    // A pure operand moves to neg, so an enclosing AND can still merge it into its own MATCH;
    // anything else, a second negation included, is wrapped in an SQL NOT.
    case QueryNode::Kind::not_: {
        Frag c = render(n.operand());
        if (c.pure())
            return {std::nullopt, c.fts, {}};
        return {std::nullopt, std::nullopt, {"NOT (" + c.sql() + ")"}};
    }
    }
    return {};
}

class CatalogShape : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        exec("CREATE TABLE items(id INTEGER PRIMARY KEY, device_id TEXT, name TEXT, path TEXT, size INTEGER, "
             "is_dir INTEGER, in_archive INTEGER, hash TEXT, deleted INTEGER)");
        exec("CREATE VIRTUAL TABLE items_fts USING fts5(name, path, ext, kind, meta, tags, "
             "tokenize='unicode61 remove_diacritics 2', prefix='2 3 4')");
        // One live row lets the conditions be evaluated and not just prepared. Its NULL hash leads
        // the copy condition to its second EXISTS, and its id equals the full-text rowid below,
        // the link that i.id IN (SELECT rowid ...) relies on.
        exec("INSERT INTO items VALUES(1,'d','a','a',5,0,0,NULL,0)");
        exec("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) VALUES(1,'a','a','','','','')");
    }
    void TearDown() override { sqlite3_close(db_); }

    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // The error text of the capped count statement, or "" when it ran.
    std::string count(const QueryNode& root)
    {
        const Frag f = render(root);
        const std::string sql =
            "SELECT count(*) FROM (SELECT 1 FROM items i WHERE " + f.sql() + " AND i.deleted=0 LIMIT 100001)";
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
        }
        // Covers a failed prepare as well as a failed step, as rc is SQLITE_DONE only after a full
        // run. The message is copied before the statement is finalized, since later calls on the
        // connection may replace it.
        std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return error;
    }

    sqlite3* db_ = nullptr;
};

// "X OR Y (X OR Y (... (X)))": every level adds an OR and an AND.
QString alternating(int levels, const QString& x, const QString& y)
{
    // With w and v, two levels give w OR v (w OR v (w)). The older text is used once per step, so
    // length grows in line with depth.
    QString text = x;
    for (int i = 0; i < levels; ++i)
        text = x + QStringLiteral(" OR ") + y + QStringLiteral(" (") + text + QLatin1Char(')');
    return text;
}

// "X OR -(Y OR -(...))": a negation and a group per step.
QString negated(int levels, const QString& x, const QString& y)
{
    QString text = x;
    // Halved because one step nests twice. A single step with w and v gives w OR v -(w OR w).
    for (int i = 0; i < levels / 2; ++i)
        text = x + QStringLiteral(" OR ") + y + QStringLiteral(" -(") + x + QStringLiteral(" OR ") + text + QLatin1Char(')');
    return text;
}

SearchQuery parse(const QString& text)
{
    return QueryParser::parse(text, SearchOptions{}, 0, CalendarSettings{QStringLiteral("UTC"), {}, std::nullopt});
}

} // namespace

TEST_F(CatalogShape, TheDeepestAcceptedQueriesCompileToStatementsSQLiteCanRead)
{
    const int levels = QueryParser::nestingLimit + 1;
    const QString heavy = QStringLiteral("-duplicate:(no no)");
    // The shapes load different parsers: plain words grow a single MATCH expression, while the
    // copy condition and the negated word move ORs into SQL.
    const QString shapes[] = {
        alternating(levels, heavy, heavy),
        alternating(levels, QStringLiteral("hidden:no"), heavy),
        alternating(levels, QStringLiteral("w"), QStringLiteral("v")), // one FTS5 expression
        alternating(levels, QStringLiteral("-w"), QStringLiteral("v")),
        negated(levels, heavy, heavy),
        negated(levels, QStringLiteral("w"), heavy),
    };
    for (const QString& text : shapes) {
        const SearchQuery q = parse(text);
        ASSERT_TRUE(q.root) << text.toStdString();
        // An empty list shows that nothing was flattened, so the tree is as deep as its text.
        EXPECT_TRUE(q.diagnostics.isEmpty()) << text.toStdString() << ": " << test::describeDiagnostics(q);
        EXPECT_EQ(count(*q.root), "") << text.toStdString();
    }
}

TEST_F(CatalogShape, DeeperTextIsFlattenedIntoAStatementSQLiteCanRead)
{
    // From one level past the accepted depth to far beyond it, SQLite must still read the
    // statement, however much deeper the text goes.
    for (int extra : {1, 2, 10, 200}) {
        const SearchQuery q = parse(alternating(QueryParser::nestingLimit + 1 + extra, QStringLiteral("-duplicate:(no no)"),
                                                QStringLiteral("-duplicate:(no no)")));
        ASSERT_TRUE(q.root);
        EXPECT_NE(test::describeDiagnostics(q).find("Parentheses are nested too deeply; the rest was flattened."),
                  std::string::npos);
        EXPECT_EQ(count(*q.root), "") << extra;
    }
}
