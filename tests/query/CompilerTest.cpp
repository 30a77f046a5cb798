// The compiler's pieces where their exact text is what other code relies
// on: full-text expressions and their combination, rendering, the online
// predicate, meaning terms, pattern escapes and the time-zone modifier.
// What the SQL finds is tested by running it (CompiledQueryTest).
#include "Compiler.h"
#include "QueryParser.h"
#include "SearchCatalog.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <memory>

namespace qm::test {
namespace {

// The parse reads env.now and env.calendar before env is moved into the compiler, so the two
// statements must stay in this order. The text needs at least one search word: q.root is
// dereferenced here, and a query made only of option words has no root.
Frag compileText(const QString& text, SearchOptions options = {}, CompileEnvironment env = SearchCatalog::searchEnv(),
                 SearchContext context = {})
{
    const SearchQuery q = QueryParser::parse(text, options, env.now, env.calendar);
    // The compiler gets q.options and not the options argument, because words such as fuzzy:yes in
    // the text change the options while parsing.
    return Compiler(q.options, std::move(context), std::move(env)).compile(*q.root);
}

TEST(CompilerTest, FullTextExpressions)
{
    // A null fts or neg means that the optional must be unset, which is not the same as holding an
    // empty string.
    struct Case {
        const char* text;
        const char* fts;
        const char* neg;
    };
    // An unquoted word is a prefix search, so it ends in a star outside the quotes; a quoted
    // phrase and word: drop that star, even when the user typed one. A hyphenated word becomes a
    // phrase whose last word is the prefix, but with fuzzy on it splits into words joined by AND.
    // Excluded words are collected in neg and joined by OR: "a -b -c" means a without b and
    // without c, which equals a NOT (b OR c).
    const Case cases[] = {
        {"report", "\"report\"*", nullptr},
        {"report final", "(\"report\"* AND \"final\"*)", nullptr},
        {"\"report final\"", "\"report final\"", nullptr},
        {"foo-bar", "\"foo bar\"*", nullptr},
        {"foo*", "\"foo\"*", nullptr},
        {"word:foo*", "\"foo\"", nullptr},
        {"name:beach", "name : \"beach\"*", nullptr},
        {"tags:x", "tags : \"x\"*", nullptr},
        {"meta:x", "meta : \"x\"*", nullptr},
        {"a OR b", "(\"a\"* OR \"b\"*)", nullptr},
        {"a -b -c", "\"a\"*", "(\"b\"* OR \"c\"*)"},
        {"-b", nullptr, "\"b\"*"},
        {"fuzzy:yes foo-bar", "(\"foo\"* AND \"bar\"*)", nullptr},
    };
    for (const Case& c : cases) {
        SearchOptions o;
        // With device text on, a word that names a device turns into a condition in parts and
        // leaves fts unset, as a later test shows.
        o.includeDeviceText = false;
        const Frag f = compileText(QString::fromUtf8(c.text), o);
        EXPECT_EQ(f.fts, c.fts ? std::optional<QString>(c.fts) : std::nullopt) << c.text;
        EXPECT_EQ(f.neg, c.neg ? std::optional<QString>(c.neg) : std::nullopt) << c.text;
        // No parts means that fts and neg carry the whole query and no separate SQL condition is
        // added.
        EXPECT_TRUE(f.parts.isEmpty()) << c.text;
    }
}

TEST(CompilerTest, TypoExpansionsAreAlternativesOfTheirWord)
{
    CompileEnvironment env = SearchCatalog::searchEnv();
    // The key is lower case while the query below says "Raport", so the lookup must ignore case.
    // The typed word keeps its spelling and its prefix star; the expansions are added as whole
    // words without a star.
    env.fuzzy.insert(QStringLiteral("raport"), {QStringLiteral("report"), QStringLiteral("rapport")});
    SearchOptions o;
    o.includeDeviceText = false;
    // The alternatives need their own parentheses because AND binds tighter than OR in a full-text
    // expression. "nice" has no entry in the map and stays a single term.
    EXPECT_EQ(compileText(QStringLiteral("fuzzy:yes Raport nice"), o, env).fts,
              "((\"Raport\"* OR \"report\" OR \"rapport\") AND \"nice\"*)");
    // The column is repeated before each alternative, since a column filter applies to just the
    // phrase that follows it.
    EXPECT_EQ(compileText(QStringLiteral("fuzzy:yes name:raport"), o, env).fts,
              "(name : \"raport\"* OR name : \"report\" OR name : \"rapport\")");
    // A star typed by the user keeps the word as written.
    EXPECT_EQ(compileText(QStringLiteral("fuzzy:yes raport*"), o, env).fts, "\"raport\"*");
}

TEST(CompilerTest, RenderingAndCombination)
{
    SearchOptions o;
    o.includeDeviceText = false;
    // The wanted and the excluded words go into a single MATCH, so one subquery with one bound
    // parameter serves both.
    EXPECT_EQ(compileText(QStringLiteral("a -b"), o).asSQL(),
              (Frag::Part{"i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)", {"(\"a\"*) NOT (\"b\"*)"}}));
    // NOT in a full-text expression needs a left operand, which "-b" alone does not have. The
    // positive expression is searched instead and its rows are excluded with NOT IN.
    EXPECT_EQ(compileText(QStringLiteral("-b"), o).asSQL().sql,
              "i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
    // An empty fragment renders as the constant 1, which is true for every row and so restricts
    // nothing.
    EXPECT_EQ(Frag{}.asSQL(), (Frag::Part{"1", {}}));

    // A full-text expression cannot hold a column test, so an OR of both has to render its text
    // side as a subquery. The result is one condition in parts, and fts stays unset.
    const Frag orFilter = compileText(QStringLiteral("a OR folder:yes"), o);
    ASSERT_EQ(orFilter.parts.size(), 1);
    EXPECT_FALSE(orFilter.fts);
    // No "(" more than the operators need: each is a level of SQLite's parser stack.
    EXPECT_EQ(orFilter.parts[0].sql, "(i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?) OR (i.is_dir=1))");
    // Putting NOT in front is enough because the OR already has its outer parentheses. Without
    // them NOT would apply to the first operand only.
    const Frag negated = compileText(QStringLiteral("-(a OR folder:yes)"), o);
    EXPECT_EQ(negated.parts[0].sql, "NOT " + orFilter.parts[0].sql);
    EXPECT_EQ(negated.parts[0].params, orFilter.parts[0].params);
}

TEST(CompilerTest, DeviceTextTurnsTheWordIntoOneCondition)
{
    SearchContext context;
    // The third value of each device is the lower-case text that the word is compared with.
    // "Report" starts a word in both: "reports" and the middle word of "archive report box".
    context.devices = {{QStringLiteral("d2"), QStringLiteral("Reports"), QStringLiteral("reports"), {}, {}},
                       {QStringLiteral("d1"), QStringLiteral("Archive"), QStringLiteral("archive report box"), {}, {}}};
    const Frag f = compileText(QStringLiteral("Report"), {}, SearchCatalog::searchEnv(), context);
    EXPECT_FALSE(f.fts);
    ASSERT_EQ(f.parts.size(), 1);
    EXPECT_EQ(f.parts[0].sql,
              "((i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)) OR i.device_id IN (?,?))");
    // The list above has d2 before d1, yet the IDs are bound in sorted order after the full-text
    // expression.
    EXPECT_EQ(f.parts[0].params, (QList<SQLValue>{"\"Report\"*", "d1", "d2"}));
    // Quoted phrases, words bound to a field and whole-word terms do not look at device text, so
    // they stay pure full-text searches.
    for (const char* text : {"\"Report\"", "name:Report", "word:Report"})
        EXPECT_TRUE(compileText(QString::fromUtf8(text), {}, SearchCatalog::searchEnv(), context).parts.isEmpty())
            << text;
    // A word names a device only where it starts a word of its text, as the
    // word search matches: inside a word ("epor", "x" of "box") it names none.
    context.devices.append({QStringLiteral("d3"), QStringLiteral("Shelf"), QStringLiteral("shelf box 0x1af4"), {}, {}});
    for (const char* text : {"epor", "x", "ox", "af4"})
        EXPECT_TRUE(compileText(QString::fromUtf8(text), {}, SearchCatalog::searchEnv(), context).parts.isEmpty())
            << text;
    // The first parameter is the full-text expression, so mid(1) leaves the device IDs. With no
    // parts, value(0) yields an empty part and the comparison fails without an index out of range.
    EXPECT_EQ(compileText(QStringLiteral("bo"), {}, SearchCatalog::searchEnv(), context).parts.value(0).params.mid(1),
              (QList<SQLValue>{"d1", "d3"})); // "box" of the archive too
}

TEST(CompilerTest, ExactnessChecksBindTheWordOncePerColumn)
{
    // Case and accent options add a condition in parts that compares the stored text itself with
    // the typed word.
    SearchOptions o;
    o.includeDeviceText = false;
    o.matchCase = true;
    const Frag f = compileText(QStringLiteral("Report"), o);
    ASSERT_EQ(f.parts.size(), 1);
    // instr compares exactly, so "report" does not satisfy "Report". The word may stand in the
    // path, the attributes or a tag, and it is bound once for each of the three places. The
    // coalesce turns missing attributes into an empty text, as instr on NULL would give NULL.
    EXPECT_EQ(f.parts[0].sql, "(instr(i.path, ?) > 0 OR instr(coalesce(i.attrs,''), ?) > 0 OR EXISTS (SELECT 1 "
                              "FROM item_tags t WHERE t.item_id=i.id AND instr(t.tag, ?) > 0))");
    EXPECT_EQ(f.parts[0].params, (QList<SQLValue>{"Report", "Report", "Report"}));
    // Tags take no part in the case option, so no condition is added.
    EXPECT_TRUE(compileText(QStringLiteral("tags:Report"), o).parts.isEmpty());
    // Accents only: both sides case-folded by Unicode rules.
    o.matchCase = false;
    o.diacriticSensitive = true;
    // The typed word is folded once to "émile" and compared with the folded column. The GLOB finds
    // names with a character outside the range from space to tilde; those go through
    // cat_fold_case, because SQLite's own lower() changes ASCII letters only.
    EXPECT_EQ(compileText(QStringLiteral("name:ÉMILE"), o).parts[0],
              (Frag::Part{"(instr((CASE WHEN i.name GLOB '*[^ -~]*' THEN cat_fold_case(i.name) ELSE lower(i.name) "
                          "END), ?) > 0)",
                          {"émile"}}));
}

TEST(CompilerTest, MeaningTermsAndTheOnlinePredicate)
{
    CompileEnvironment env = SearchCatalog::searchEnv();
    Compiler c({}, {}, env);
    // Three states must stay apart: no list set gives 1 and restricts nothing, an empty list gives
    // 0 and matches nothing, and a filled list restricts to its IDs.
    EXPECT_EQ(c.semanticFrag().parts[0], (Frag::Part{"1", {}}));
    c.env.semanticIDs = QList<qint64>{};
    EXPECT_EQ(c.semanticFrag().parts[0], (Frag::Part{"0", {}}));
    c.env.semanticIDs = QList<qint64>{5, 12};
    // The IDs travel as one JSON text, so the number of bound parameters stays at one however long
    // the list is.
    EXPECT_EQ(c.semanticFrag().parts[0], (Frag::Part{"i.id IN (SELECT value FROM json_each(?))", {"[5,12]"}}));

    // With no device online the answer is a constant: no row is online and every row is offline.
    EXPECT_EQ(c.onlinePredicate(true), (Frag::Part{"0", {}}));
    EXPECT_EQ(c.onlinePredicate(false), (Frag::Part{"1", {}}));
    // The IDs are given as z, a and bound as a, z, so equal sets of devices give equal SQL and
    // parameters.
    c.context.onlineIDs = {QStringLiteral("z"), QStringLiteral("a")};
    EXPECT_EQ(c.onlinePredicate(true), (Frag::Part{"i.device_id IN (?,?)", {"a", "z"}}));
    EXPECT_EQ(c.onlinePredicate(false), (Frag::Part{"i.device_id NOT IN (?,?)", {"a", "z"}}));
}

TEST(CompilerTest, PatternsEscapeWhatTheirOperatorWouldRead)
{
    using M = TextMatchMode;
    using F = Compiler::Fold;
    // These characters stand for a star or question mark that the user escaped. The patterns must
    // turn them back into the literal sign, while a plain star or question mark stays a wildcard.
    const QString star(QChar(TextTerm::escapedStar));
    const QString question(QChar(TextTerm::escapedQuestion));
    struct Like {
        QString text;
        M mode;
        F fold;
        QString pattern;
    };
    // Wildcards become the LIKE signs: star to percent, question mark to underscore. Percent,
    // underscore and backslash in the text get a backslash, and the percent added by the mode does
    // not: "50%_\" with startsWith ends in a bare percent after three escaped signs.
    const Like likes[] = {
        {"foo*bar", M::exact, F::none, "foo%bar"},
        {"a?b", M::contains, F::none, "%a_b%"},
        {"50%_\\", M::startsWith, F::none, "50\\%\\_\\\\%"},
        {"x" + star + question, M::endsWith, F::none, "%x*?"},
        {"ÉMILE", M::exact, F::caseAndAccents, "emile"},
        {"ÉMILE", M::exact, F::caseOnly, "émile"},
        // No compatibility mappings: these stay the characters they are.
        {"50％＿", M::exact, F::caseAndAccents, "50％＿"},
        {"①²", M::exact, F::caseAndAccents, "①²"},
    };
    for (const Like& l : likes)
        EXPECT_EQ(Compiler::likePattern(l.text, l.mode, l.fold), l.pattern) << l.text.toStdString();

    // GLOB has no escape character, so a literal special sign is put into a class of its own: "["
    // becomes "[[]" and an escaped star "[*]". The plain star and question mark pass through, and
    // contains adds a star at both ends.
    EXPECT_EQ(Compiler::globPattern("a*b?[c]" + star + question, M::contains), "*a*b?[[]c[]][*][?]*");
    EXPECT_EQ(Compiler::globPattern("x", M::endsWith), "*x");
    // In plain characters the input is a backslash, a percent and an underscore. Each gets one
    // backslash in front, which makes six characters.
    EXPECT_EQ(Compiler::likeEscape("\\%_"), "\\\\\\%\\_");
}

TEST(CompilerTest, PatternColumnsByScopeAndMode)
{
    SearchOptions o;
    o.includeDeviceText = false;
    // A lone star is a pattern over the whole name that every name matches.
    EXPECT_EQ(compileText(QStringLiteral("*"), o).parts[0],
              (Frag::Part{"((CASE WHEN i.name GLOB '*[^ -~]*' THEN cat_fold(i.name) ELSE i.name END) LIKE ? "
                          "ESCAPE '\\')",
                          {"%"}}));
    // A sign without letters or digits gives the word search nothing to look up, so it is sought
    // as a substring.
    EXPECT_EQ(compileText(QStringLiteral("#"), o).parts[0].params, (QList<SQLValue>{"%#%"}));
    EXPECT_TRUE(compileText(QStringLiteral("#"), o).parts[0].sql.contains("cat_fold(i.path)"));
    EXPECT_TRUE(compileText(QStringLiteral("re:a/b"), o).parts[0].sql.startsWith("(i.path REGEXP ?"));
    o.matchCase = true;
    // With matchCase the pattern goes to GLOB, which respects case, on the unfolded name. It
    // covers the whole name, so no stars are added at its ends.
    EXPECT_EQ(compileText(QStringLiteral("foo*bar"), o).parts[0], (Frag::Part{"(i.name GLOB ?)", {"foo*bar"}}));
    EXPECT_EQ(compileText(QStringLiteral("tags:Vac"), o).parts.size(), 0);
    // Tag patterns ignore case and accent options alike; a leading star is
    // a pattern, a trailing one a full-text prefix.
    const Frag tag = compileText(QStringLiteral("tags:*ac"), o);
    ASSERT_EQ(tag.parts.size(), 1);
    EXPECT_EQ(tag.parts[0],
              (Frag::Part{"EXISTS (SELECT 1 FROM item_tags t WHERE t.item_id=i.id AND t.tag LIKE ? ESCAPE '\\')",
                          {"%ac"}}));
    EXPECT_EQ(compileText(QStringLiteral("tags:Va*"), o).fts, "tags : \"Va\"*");
}

TEST(CompilerTest, FilterConditions)
{
    Compiler c({}, {}, SearchCatalog::searchEnv());
    // An empty set of kinds becomes the constant 0 and matches nothing.
    EXPECT_EQ(c.compileFilter(FilterValue::kinds({})).parts[0], (Frag::Part{"0", {}}));
    // Duplicates are dropped and the values sorted, so b, a, b binds a, b.
    EXPECT_EQ(Compiler::inList(ItemColumn::kind, {"b", "a", "b"}).parts[0], (Frag::Part{"i.kind IN (?,?)", {"a", "b"}}));
    // A size filter without bounds still asks for a file with a known size.
    EXPECT_EQ(c.compileFilter(FilterValue::number(NumField::size, {})).parts[0],
              (Frag::Part{"i.is_dir=0 AND i.size IS NOT NULL", {}}));
    // The two flags say whether the lower and the upper bound belong to the range: false, true
    // gives "> 1" and "<= 2".
    EXPECT_EQ(c.compileFilter(FilterValue::number(NumField::width, {1.0, 2.0, false, true})).parts[0],
              (Frag::Part{"i.width > ? AND i.width <= ?", {1.0, 2.0}}));
    // Filters count weekdays from 1 for Sunday to 7 for Saturday, while strftime's %w counts from
    // 0. Each day is therefore lowered by one, and 7 and 1 become 6 and 0, written in sorted
    // order.
    EXPECT_EQ(c.compileFilter(FilterValue::weekdays(DateField::taken, {7, 1})).parts[0].sql,
              "i.taken IS NOT NULL AND CAST(strftime('%w', i.taken, 'unixepoch', ?) AS INTEGER) IN (0,6)");
    // The window runs from minute 1320 (22:00) to minute 120 (02:00) and so crosses midnight. The
    // parentheses keep its tests together behind the check for a missing date.
    const Frag::Part night = c.compileFilter(FilterValue::timeOfDay(DateField::modified, {1320, 120})).parts[0];
    EXPECT_TRUE(night.sql.startsWith("i.modified IS NOT NULL AND ("));
    EXPECT_EQ(night.params.size(), 6);
    EXPECT_EQ(night.params[2], SQLValue(1320));
    // A hash typed without its algorithm is looked up under both stored prefixes. The typed
    // percent is escaped; the last percent lets the value be the start of a longer hash.
    EXPECT_EQ(c.compileFilter(FilterValue::strings(StrKey::hash, {"ab%"})).parts[0],
              (Frag::Part{"((i.hash LIKE ? ESCAPE '\\' OR i.hash LIKE ? ESCAPE '\\'))",
                          {"sha256:ab\\%%", "p256:ab\\%%"}}));
    EXPECT_EQ(c.compileFilter(FilterValue::strings(StrKey::ext, {"jpg"})).parts[0],
              (Frag::Part{"(i.ext = ?)", {"jpg"}}));
}

TEST(CompilerTest, TimeZoneModifier)
{
    Compiler c({}, {}, SearchCatalog::searchEnv());
    c.env.calendar.timeZoneID.clear();
    // Without a zone ID the SQL uses SQLite's "localtime", which follows the clock settings of the
    // machine.
    EXPECT_EQ(c.tzModifier(), "localtime");
    // detectHostTimeZone hands over ownership of the object, so the unique_ptr has to delete it.
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString hostID;
    host->getID(hostID);
    // Both string classes hold UTF-16 units, so the buffer can be read as QChar. The length is
    // passed along because the buffer need not end in a zero.
    c.env.calendar.timeZoneID = QString(reinterpret_cast<const QChar*>(hostID.getBuffer()), hostID.length());
    EXPECT_EQ(c.tzModifier(), "localtime");

    c.env.calendar.timeZoneID = QStringLiteral("America/New_York");
    c.env.now = utc(2024, 1, 15);
    // A zone other than the host's becomes a fixed number of seconds, taken from the zone at
    // env.now and not from the dates compared. New York is five hours behind UTC in January and
    // four in July, which gives -18000 and then -14400.
    EXPECT_EQ(c.tzModifier(), "-18000 seconds");
    c.env.now = utc(2024, 7, 15);
    EXPECT_EQ(c.tzModifier(), "-14400 seconds");
    c.env.calendar.timeZoneID = QStringLiteral("Asia/Kolkata");
    EXPECT_EQ(c.tzModifier(), "19800 seconds");
}

} // namespace
} // namespace qm::test
