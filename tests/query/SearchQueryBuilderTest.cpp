// The statement around the compiled query: base SQL, filter bar, removed
// items, orderings with their tie-breaks, paging and the folder scope. The
// shape of the SQL is checked where callers depend on it; behaviour is
// checked by running it on the fixture catalog.
#include "QueryParser.h"
#include "SearchCatalogTest.h"
#include "SearchQueryBuilder.h"

#include <QSet>

namespace qm::test {
namespace {

// Uses the clock and calendar of the fixture catalog, so a text parsed here means the same as one
// run there.
SearchQuery parse(const QString& text, const SearchOptions& options = {})
{
    const CompileEnvironment env = SearchCatalog::searchEnv();
    return QueryParser::parse(text, options, env.now, env.calendar);
}

// Builds the statement without running it. The default context knows no devices and none online,
// which matters for the orderings that depend on them.
BuiltQuery build(const QString& text, const SearchFilters& filters = {}, ResultSort sort = ResultSort::relevance,
                 bool ascending = true, const SearchContext& context = {})
{
    return SearchQueryBuilder::build(parse(text), filters, context, sort, ascending, SearchCatalog::searchEnv());
}

// Counts question marks anywhere in the text, so it suits statements whose literals contain none.
int placeholders(const QString& sql)
{
    return int(sql.count(QLatin1Char('?')));
}

TEST(SearchQueryBuilderShape, EmptyQueryIsTheBaseStatement)
{
    BuiltQuery q = build(QString());
    EXPECT_EQ(q.from, "items i");
    // Leaving out removed items is a condition of its own. When it is switched off, "1=1" takes
    // its place, so a caller can write WHERE in front without checking for an empty text.
    EXPECT_EQ(q.whereSQL, "i.deleted=0");
    EXPECT_TRUE(q.params.isEmpty());
    EXPECT_FALSE(q.usesFTS);
    // Without words there is nothing to rank, so relevance falls back to the name, with the id to
    // settle equal names.
    EXPECT_EQ(q.order, "i.name COLLATE NOCASE ASC, i.id");
    EXPECT_TRUE(q.orderParams.isEmpty());

    SearchFilters all;
    all.includeRemoved = true;
    EXPECT_EQ(build(QString(), all).whereSQL, "1=1");
}

TEST(SearchQueryBuilderShape, WordsDriveTheStatementFromTheFullTextIndex)
{
    const BuiltQuery q = build(QStringLiteral("report"));
    EXPECT_TRUE(q.usesFTS);
    // In SQLite a CROSS JOIN keeps the written order of the tables, so the full-text index is read
    // first and each hit is looked up by its id.
    EXPECT_EQ(q.from, "items_fts CROSS JOIN items i ON i.id = items_fts.rowid");
    EXPECT_TRUE(q.whereSQL.startsWith("items_fts MATCH ? AND "));
    // The match expression comes first because its placeholder is the first in the condition. The
    // star behind the quoted word asks for a prefix, so "reports" is found too.
    EXPECT_EQ(q.params.front(), SQLValue("\"report\"*"));
    // In SQLite's bm25 a better match has a lower value, so advantages are subtracted: 8.0 for an
    // equal name, 2.5 for a name that begins with the text. Each slash adds 0.04, so a file two
    // folders deep gets 0.08 and drops slightly behind one nearer the root.
    EXPECT_EQ(q.order,
              "bm25(items_fts, 10.0, 2.0, 1.0, 1.0, 2.0, 3.0) - (CASE WHEN i.name = ? COLLATE NOCASE THEN 8.0 "
              "WHEN i.name LIKE ? ESCAPE '\\' THEN 2.5 ELSE 0.0 END) + 0.04 * "
              "(length(i.path) - length(replace(i.path,'/',''))), i.id");
    EXPECT_EQ(q.orderParams, (QList<SQLValue>{"report", "report%"}));

    // Only excluded words: no join, the exclusion is an ordinary condition.
    const BuiltQuery neg = build(QStringLiteral("-report"));
    // The NOT of FTS5 needs an expression on its left, so a query of excluded words alone cannot
    // be written as one match.
    EXPECT_FALSE(neg.usesFTS);
    EXPECT_EQ(neg.from, "items i");
    EXPECT_TRUE(neg.whereSQL.startsWith("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)"));
    EXPECT_EQ(neg.order, "i.name COLLATE NOCASE ASC, i.id");

    const BuiltQuery both = build(QStringLiteral("beach -backup"));
    // With a wanted word present, the exclusion joins the same match expression instead of a
    // subquery.
    EXPECT_EQ(both.params.front(), SQLValue("(\"beach\"*) NOT (\"backup\"*)"));
}

// Of the four terms, only the quoted one can be compared with a name; the regular expression, the
// field term and the wildcard are passed over. It supplies two values: the raw text for equality,
// and the escaped text with a closing percent sign for the prefix test.
TEST(SearchQueryBuilderShape, RankingTermSkipsTermsThatCannotRankNames)
{
    // The escaped placeholders of the ranking term are literal characters,
    // and the LIKE form escapes what LIKE would read as wildcards.
    EXPECT_EQ(build(QStringLiteral("re:x* artist:y a*b \"50%_c\"")).orderParams,
              (QList<SQLValue>{"50%_c", "50\\%\\_c%"}));
    EXPECT_EQ(build(QStringLiteral("a*b")).order, "i.name COLLATE NOCASE ASC, i.id");
}

TEST(SearchQueryBuilderShape, EveryOrderingEndsWithTheItemIdAndFlipsOnlyItsMainKey)
{
    // Two labels differ only in letter case, as do their ids, so the test can tell the order of
    // labels from the order of ids and see how ties are settled.
    SearchContext context;
    context.devices = {{QStringLiteral("id-b"), QStringLiteral("beta"), {}, {}, {}},
                       {QStringLiteral("id-A"), QStringLiteral("Alpha"), {}, {}, {}},
                       {QStringLiteral("id-a"), QStringLiteral("alpha"), {}, {}, {}}};
    context.onlineIDs = {QStringLiteral("id-b"), QStringLiteral("id-A")};
    struct Case {
        ResultSort sort;
        const char* ascending;
        const char* descending;
    };
    // Relevance has the same text in both columns, since without words it uses names and ignores
    // the direction. For devices the labels become the positions 0 to 2, and ELSE 3 puts an item
    // of an unlisted device behind them in ascending order.
    const Case cases[] = {
        {ResultSort::relevance, "i.name COLLATE NOCASE ASC, i.id", "i.name COLLATE NOCASE ASC, i.id"},
        {ResultSort::name, "i.name COLLATE NOCASE ASC, i.id", "i.name COLLATE NOCASE DESC, i.id"},
        {ResultSort::kind, "i.kind ASC, i.name COLLATE NOCASE, i.id", "i.kind DESC, i.name COLLATE NOCASE, i.id"},
        {ResultSort::size, "i.size ASC, i.id", "i.size DESC, i.id"},
        {ResultSort::modified, "i.modified ASC, i.id", "i.modified DESC, i.id"},
        {ResultSort::device,
         "CASE i.device_id WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 ELSE 3 END ASC, i.name COLLATE NOCASE, i.id",
         "CASE i.device_id WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 ELSE 3 END DESC, i.name COLLATE NOCASE, i.id"},
        {ResultSort::path, "i.path COLLATE NOCASE ASC, i.id", "i.path COLLATE NOCASE DESC, i.id"},
        {ResultSort::online, "CASE WHEN i.device_id IN (?,?) THEN 0 ELSE 1 END ASC, i.name COLLATE NOCASE, i.id",
         "CASE WHEN i.device_id IN (?,?) THEN 0 ELSE 1 END DESC, i.name COLLATE NOCASE, i.id"},
        {ResultSort::added, "i.first_seen ASC, i.id", "i.first_seen DESC, i.id"},
    };
    for (const Case& c : cases) {
        const BuiltQuery up = build(QString(), {}, c.sort, true, context);
        const BuiltQuery down = build(QString(), {}, c.sort, false, context);
        EXPECT_EQ(up.order, c.ascending) << ResultSorts::toRaw(c.sort).toStdString();
        EXPECT_EQ(down.order, c.descending) << ResultSorts::toRaw(c.sort).toStdString();
        // A missing or surplus value would shift what the placeholders receive, so their number
        // must equal that of the parameters.
        EXPECT_EQ(placeholders(up.order), up.orderParams.size());
    }
    // Labels in case-insensitive order; equal labels keep the context's order.
    EXPECT_EQ(build(QString(), {}, ResultSort::device, true, context).orderParams,
              (QList<SQLValue>{"id-A", "id-a", "id-b"}));
    // The ids come out sorted although id-b was listed first, so the same set of online devices
    // gives the same parameters.
    EXPECT_EQ(build(QString(), {}, ResultSort::online, true, context).orderParams,
              (QList<SQLValue>{"id-A", "id-b"}));
    // Without devices, or without online ones, the item id alone orders.
    EXPECT_EQ(build(QString(), {}, ResultSort::device, false).order, "i.id");
    // Descending is requested, yet the id stays ascending, because it serves as the tie-break and
    // not as the main key.
    EXPECT_EQ(build(QString(), {}, ResultSort::online, false).order, "i.id");
}

TEST(SearchQueryBuilderShape, PagesWriteLimitAndOffsetAndBindWhereBeforeOrder)
{
    SearchFilters filters;
    filters.minSize = 5;
    const BuiltQuery q = build(QStringLiteral("report"), filters);
    const BuiltQuery::Page page = q.pageSQL(1000, 2000);
    EXPECT_TRUE(page.sql.startsWith(QStringLiteral("SELECT ") + CatalogRow::selectColumns
                                    + " FROM items_fts CROSS JOIN items i ON i.id = items_fts.rowid WHERE "));
    // Limit and offset are written as digits and take no placeholder, so the parameters are the
    // same for each page.
    EXPECT_TRUE(page.sql.endsWith(" LIMIT 1000 OFFSET 2000"));
    // Values bind from left to right and ORDER BY follows WHERE. In the reverse order the ranking
    // texts would land in the conditions.
    EXPECT_EQ(page.params, q.params + q.orderParams);
    EXPECT_EQ(placeholders(page.sql), page.params.size());
}

TEST(SearchQueryBuilderShape, WordListsForTypoToleranceAndTheFallback)
{
    // "Photograph" is lower-cased, "foo-barbaz" falls into two words, the three-letter words "cat"
    // and "foo" drop out, and "other" is left aside because it is excluded.
    EXPECT_EQ(SearchQueryBuilder::fuzzyTokens(parse(QStringLiteral("fuzzy:yes cat Photograph foo-barbaz -other"))),
              (QStringList{"photograph", "barbaz"}));
    // Long words do not count when they are bound to the notes or the content.
    EXPECT_EQ(SearchQueryBuilder::fuzzyTokens(parse(QStringLiteral("fuzzy:yes notes:photograph content:letters"))),
              QStringList());
    // Without the fuzzy option in the query there are no words to correct, however long they are.
    EXPECT_EQ(SearchQueryBuilder::fuzzyTokens(parse(QStringLiteral("photograph"))), QStringList());
    EXPECT_EQ(SearchQueryBuilder::fallbackTerms(parse(QStringLiteral("beach report"))),
              (QStringList{"beach", "report"}));
    // Quoting or a backslash turns the star into an ordinary character, so these terms stay
    // eligible and lose their quotes and backslash.
    EXPECT_EQ(SearchQueryBuilder::fallbackTerms(parse(QStringLiteral("\"a*b\" \\*x"))), (QStringList{"a*b", "*x"}));
    // One filter beside the word is enough to empty the list, and so is an OR between two words,
    // as the next check shows.
    EXPECT_EQ(SearchQueryBuilder::fallbackTerms(parse(QStringLiteral("beach kind:image"))), QStringList());
    EXPECT_EQ(SearchQueryBuilder::fallbackTerms(parse(QStringLiteral("beach OR report"))), QStringList());
}

TEST(SearchQueryBuilderShape, AThousandWordsCompileToAtMost64Terms)
{
    QStringList words;
    for (int i = 0; i < 1000; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    const BuiltQuery q = build(words.join(QLatin1Char(' ')));
    ASSERT_TRUE(q.usesFTS);
    // One quoted phrase per kept term in the full-text expression.
    EXPECT_EQ(q.params.front().toText().count(QLatin1Char('"')), 2 * QueryParser::termLimit);
    // The terms that are kept are the first ones in the order typed, beginning with w0; later
    // words are dropped.
    EXPECT_EQ(q.fallbackTerms, words.mid(0, QueryParser::termLimit));

    QStringList copies;
    for (int i = 0; i < 1000; ++i)
        copies.append(QStringLiteral("a"));
    const BuiltQuery same = build(copies.join(QLatin1Char(' ')));
    // Repeated words merge into a single term, so a thousand copies of "a" leave one phrase.
    EXPECT_EQ(same.params.front(), SQLValue("\"a\"*"));
    EXPECT_EQ(same.fallbackTerms, QStringList{"a"});
}

TEST(SearchQueryBuilderShape, FtsTokensKeepLettersMarksAndNumbersOnly)
{
    struct Case {
        const char* text;
        QStringList tokens;
    };
    // Hyphen, underscore, apostrophe, dot, quote and colon separate words. The raised 2 counts as
    // a number and stays inside "x²y", while the full-width percent sign is dropped after 50.
    // Japanese text without spaces remains one token.
    const Case cases[] = {
        {"foo-bar", {"foo", "bar"}},
        {"Émile's_file.TXT", {"Émile", "s", "file", "TXT"}},
        {"a\"b c:d", {"a", "b", "c", "d"}},
        {"e\xCC\x81t\xC3\xA9", {"e\xCC\x81t\xC3\xA9"}}, // a decomposed accent stays in its word
        {"日本語テキスト", {"日本語テキスト"}},
        {"x²y 50％", {"x²y", "50"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& t : c.tokens)
            expected << t;
        EXPECT_EQ(SearchQueryBuilder::ftsTokens(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(SearchQueryBuilderShape, FolderScopeIsACaseSensitiveRangeOnThePath)
{
    // The equality takes the folder itself and the range takes what lies below it.
    // "Photos/beach.jpg" lies between "Photos/" and "Photos0", because 0 is the character after
    // the slash. No LIKE is involved, so wildcards in a folder name need no escaping.
    const Frag::Part p = SearchQueryBuilder::folderScope(QStringLiteral("dev"), QStringLiteral("Photos"));
    EXPECT_EQ(p.sql, "i.device_id = ? AND (i.path = ? OR (i.path > ? AND i.path < ?))");
    EXPECT_EQ(p.params, (QList<SQLValue>{"dev", "Photos", "Photos/", "Photos0"}));
}

// Gives the tests that run statements a suite of their own. They share the one catalog the base
// creates for it, so a test must leave that catalog as it found it.
class SearchQueryBuilderRunTest : public SearchCatalogTest {};

TEST_F(SearchQueryBuilderRunTest, FolderScopeTakesTheFolderAndItsSubtreeOnly)
{
    SearchRun run;
    run.extra = SearchQueryBuilder::folderScope(kD1, QStringLiteral("Photos"));
    // Not the sibling "photos", nor "Photos0" which sorts right after "Photos/".
    EXPECT_EQ(catalog().sortedPaths(run),
              list({"Photos", "Photos/beach.jpg", "Photos/Portrait.png", "Photos/2024_trip%",
                    "Photos/2024_trip%/sunset.jpg"}));
    // The name holds both LIKE wildcards, yet it selects just this folder and its one file.
    run.extra = SearchQueryBuilder::folderScope(kD1, QStringLiteral("Photos/2024_trip%"));
    EXPECT_EQ(catalog().sortedPaths(run), list({"Photos/2024_trip%", "Photos/2024_trip%/sunset.jpg"}));
    // The text stays set for the scopes that follow, so each of them is combined with the word
    // "beach".
    run.text = QStringLiteral("beach");
    run.extra = SearchQueryBuilder::folderScope(kD1, QStringLiteral("photos"));
    EXPECT_EQ(catalog().sortedPaths(run), list({"photos/beach.jpg"}));
    run.extra = SearchQueryBuilder::folderScope(kD2, QStringLiteral("Photos"));
    EXPECT_EQ(catalog().sortedPaths(run), QStringList());
    // An empty folder path takes in the whole device. The word is still "beach", which leaves the
    // one file of that name on D2.
    run.extra = SearchQueryBuilder::folderScope(kD2, QString());
    EXPECT_EQ(catalog().sortedPaths(run), list({"Backup/beach.jpg"}));
}

TEST_F(SearchQueryBuilderRunTest, FilterBar)
{
    // Each call goes through sortedPaths and therefore also compares the count with the rows of
    // the page.
    auto run = [&](const QString& text, const SearchFilters& filters) {
        SearchRun r;
        r.text = text;
        r.filters = filters;
        return catalog().sortedPaths(r);
    };
    SearchFilters f;
    // Several kinds are alternatives: an item has to match one of them.
    f.kinds = {ItemKind::audio, ItemKind::video};
    EXPECT_EQ(run(QString(), f), list({"Music/song.mp3", "Backup/song.mp3", "Video/clip.mov"}));

    // Any size bound leaves folders out, even a minimum of 0.
    f = {};
    f.maxSize = 0;
    EXPECT_EQ(run(QString(), f), list({"Empty/zero.dat"}));
    f = {};
    f.minSize = 0;
    f.maxSize = 10;
    // The text and the bar both apply. The other items of this kind have 12 and 64 bytes, above
    // the maximum of 10, so the empty file is left.
    EXPECT_EQ(run(QStringLiteral("kind:other"), f), list({"Empty/zero.dat"}));
    f = {};
    f.minSize = 5'000'000;
    // The minimum is inclusive, as both songs have exactly 5,000,000 bytes.
    EXPECT_EQ(run(QString(), f), list({"Music/song.mp3", "Backup/song.mp3", "Video/clip.mov"}));

    // From inclusive, to exclusive.
    f = {};
    // The start is exactly when Photos/beach.jpg was modified and the end exactly when Docs/report
    // final.pdf was. The first is found and the second is not.
    f.dateFrom = utc(2024, 3, 15, 23, 30);
    f.dateTo = utc(2024, 3, 17, 1, 15);
    EXPECT_EQ(run(QString(), f), list({"Photos/beach.jpg"}));

    f = {};
    f.deviceIDs = {kD2, kD3};
    // Exclusion wins over inclusion: D2 is in both sets and its picture is missing from the
    // result. With D2 alone wanted and still excluded, nothing remains.
    f.excludedDeviceIDs = {kD2};
    EXPECT_EQ(run(QStringLiteral("kind:image"), f), list({"DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}));
    f.deviceIDs = {kD2};
    EXPECT_EQ(run(QString(), f), QStringList());

    f = {};
    f.availability = Availability::offlineOnly;
    EXPECT_EQ(run(QStringLiteral("kind:image"), f),
              list({"Backup/beach.jpg", "DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}));
    // The same filter is reused with the opposite choice. Both files found lie on D1, the one
    // device online.
    f.availability = Availability::onlineOnly;
    EXPECT_EQ(run(QStringLiteral("beach"), f), list({"Photos/beach.jpg", "photos/beach.jpg"}));

    f = {};
    // Two files have this name, and by default the removed one stays hidden. Including removed
    // items adds it to the present one and does not replace it.
    EXPECT_EQ(run(QStringLiteral("gone"), f), list({"Travel/gone.txt"}));
    f.includeRemoved = true;
    EXPECT_EQ(run(QStringLiteral("gone"), f), list({"Old/gone.txt", "Travel/gone.txt"}));
}

TEST_F(SearchQueryBuilderRunTest, AvailabilityWithNoDeviceOnline)
{
    SearchContext context = catalog().context();
    // Works on a copy, so the other tests of the suite still see D1 online.
    context.onlineIDs.clear();
    SearchFilters f;
    f.availability = Availability::onlineOnly;
    const SearchQuery query = parse(QString());
    // Calls the builder directly because the catalog's own build passes the catalog's context,
    // where a device is online.
    const BuiltQuery none =
        SearchQueryBuilder::build(query, f, context, ResultSort::name, true, SearchCatalog::searchEnv());
    // With no device online the choice must give an empty result and not fall away as if there
    // were no filter.
    EXPECT_EQ(catalog().page(none, 1000, 0), QStringList());
    f.availability = Availability::offlineOnly;
    const BuiltQuery all =
        SearchQueryBuilder::build(query, f, context, ResultSort::name, true, SearchCatalog::searchEnv());
    // The opposite choice then takes in each item that is not removed, including those whose
    // device is normally online.
    EXPECT_EQ(sorted(catalog().page(all, 1000, 0)), catalog().presentPaths());
}

// Paging through any ordering in small pages gives the one full ordering:
// no row twice, none left out.
TEST_F(SearchQueryBuilderRunTest, SmallPagesOfEveryOrderingAddUpToTheWhole)
{
    for (ResultSort sort : ResultSorts::allCases()) {
        for (bool ascending : {true, false}) {
            // The three texts cover a statement without a search condition, one driven by the
            // full-text index, and a substring search.
            for (const char* text : {"", "txt", "contains:s"}) {
                SearchRun run;
                run.text = QString::fromUtf8(text);
                run.sort = sort;
                run.ascending = ascending;
                // Built once, so the pages differ in limit and offset alone.
                const BuiltQuery built = catalog().build(run);
                const QStringList whole = catalog().page(built, 1000, 0);
                QStringList paged;
                // Runs one page beyond the end: for 14 rows the offsets are 0, 7 and 14. The last
                // page has to be empty, or the joined list would be too long.
                for (int64_t offset = 0; offset < whole.size() + 7; offset += 7)
                    paged << catalog().page(built, 7, offset);
                EXPECT_EQ(paged, whole) << ResultSorts::toRaw(sort).toStdString() << " " << ascending << " '"
                                        << text << "'";
                // A row returned twice by the full page could repeat in the small pages too and
                // pass the comparison above, so the distinct paths are counted separately.
                EXPECT_EQ(QSet<QString>(whole.begin(), whole.end()).size(), whole.size());
            }
        }
    }
}

TEST_F(SearchQueryBuilderRunTest, OrderingsOnTheCatalog)
{
    // For an empty result value(0) gives an empty string, so a search without hits fails the
    // comparison instead of reading past the list.
    auto first = [&](const char* text, ResultSort sort, bool ascending) {
        SearchRun run;
        run.text = QString::fromUtf8(text);
        run.sort = sort;
        run.ascending = ascending;
        return catalog().paths(run).value(0);
    };
    // An exact name ranks first, with or without full-text words.
    EXPECT_EQ(first("emile.txt", ResultSort::relevance, true), "Docs/Emile.txt");
    // Here the text is only the beginning of the name. By default SQLite's NOCASE and LIKE fold
    // ASCII letters alone, so a name with é does not count as beginning with "emile".
    EXPECT_EQ(first("contains:emile", ResultSort::relevance, true), "Docs/Emile.txt");
    EXPECT_EQ(first("", ResultSort::size, false), "Video/clip.mov");
    EXPECT_EQ(first("-kind:folder", ResultSort::kind, true), "Archives/stuff.zip");
    // The camera card's label sorts first, the travel disk's last.
    EXPECT_EQ(first("kind:image", ResultSort::device, true), "DCIM/IMG_0001.jpg");
    // The travel disk holds a single picture, so this result does not depend on the tie-break by
    // name.
    EXPECT_EQ(first("kind:image", ResultSort::device, false), "Backup/beach.jpg");
    // Two online files are named beach.jpg, and the item id decides between them in favour of the
    // one written first.
    EXPECT_EQ(first("kind:image", ResultSort::online, true), "Photos/beach.jpg");
    // Reversing brings the offline devices to the front, but names inside the group stay
    // ascending, so beach.jpg comes before the camera's IMG files.
    EXPECT_EQ(first("kind:image", ResultSort::online, false), "Backup/beach.jpg");
    // Modified on 18 March 2024 at 15:00, later than the report of 17 March, which comes next.
    EXPECT_EQ(first("", ResultSort::modified, false), "readme.md");
}

} // namespace
} // namespace qm::test
