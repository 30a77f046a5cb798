/*
 * Checks the data types of a query apart from how the parser builds them. SearchOptions is tested
 * for its summary, its JSON form and the raw names and titles of its enums. TextTerm objects are
 * built by hand to separate real wildcards from escaped ones. The questions a SearchQuery answers
 * about its own tree are asked of small parsed texts, including the empty query, which has no
 * root.
 */
#include "QueryParser.h"
#include "QueryTestSupport.h"
#include "SearchQuery.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Default options, a fixed time of 0 and a UTC calendar keep the result independent of the
// machine's clock, zone and locale.
SearchQuery parse(const char* text)
{
    return QueryParser::parse(QString::fromUtf8(text), SearchOptions{}, 0,
                              CalendarSettings{QStringLiteral("UTC"), QStringLiteral("en_US"), std::nullopt});
}

// Bypasses lexer and parser, so a test can place the wildcard placeholders in the text itself.
TextTerm term(const QString& text, bool quoted = false)
{
    TextTerm t;
    t.text = text;
    t.quoted = quoted;
    return t;
}

} // namespace

TEST(SearchOptions, SummarisesWhatDiffersFromTheDefaults)
{
    EXPECT_EQ(SearchOptions{}.summary(), QString());
    SearchOptions o;
    o.matchCase = true;
    o.mode = TextMatchMode::exact;
    o.scope = SearchScope::content;
    // This flag adds no words to the summary expected below.
    o.includeDeviceText = false;
    EXPECT_EQ(o.summary(), QStringLiteral("match case, exactly, in file contents"));
    SearchOptions all;
    all.matchCase = all.diacriticSensitive = all.fuzzy = all.regex = all.semantic = true;
    all.mode = TextMatchMode::startsWith;
    all.scope = SearchScope::name;
    // The phrases follow a fixed order, not the order of assignment: flags first, then mode and
    // scope, and "by meaning" last although semantic is a flag too.
    EXPECT_EQ(all.summary(), QStringLiteral("match case, accents matter, fuzzy, regex, starts with, in name, by meaning"));
}

TEST(SearchOptions, JsonNeedsEveryKeyAndKnownRawValues)
{
    SearchOptions o;
    o.fuzzy = true;
    o.mode = TextMatchMode::wholeWord;
    o.scope = SearchScope::tags;
    o.includeDeviceText = false;
    const QJsonObject json = o.toJson();
    // QJsonObject keeps its keys sorted, so the compact bytes are stable and can be compared as a
    // whole. The enums are stored by raw name, not by number.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              QByteArray(R"({"diacriticSensitive":false,"fuzzy":true,"includeDeviceText":false,"matchCase":false,)"
                         R"("mode":"wholeWord","regex":false,"scope":"tags","semantic":false})"));
    EXPECT_EQ(SearchOptions::fromJson(json), o);

    for (const char* key : {"matchCase", "diacriticSensitive", "fuzzy", "regex", "mode", "scope", "semantic",
                            "includeDeviceText"}) {
        // A fresh copy each round, so exactly one key is missing. Reading does not fall back to a
        // default for it but refuses the object.
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_EQ(SearchOptions::fromJson(missing), std::nullopt) << key;
    }
    QJsonObject badMode = json;
    // Raw names are case-sensitive: "smart" is the stored form, "Smart" is unknown.
    badMode.insert(QStringLiteral("mode"), QStringLiteral("Smart"));
    EXPECT_EQ(SearchOptions::fromJson(badMode), std::nullopt);
    QJsonObject badScope = json;
    badScope.insert(QStringLiteral("scope"), QStringLiteral("everywhere"));
    EXPECT_EQ(SearchOptions::fromJson(badScope), std::nullopt);
    QJsonObject numberFlag = json;
    // A flag must be a JSON boolean; the number 1 is not converted to true.
    numberFlag.insert(QStringLiteral("regex"), 1);
    EXPECT_EQ(SearchOptions::fromJson(numberFlag), std::nullopt);
}

TEST(SearchOptions, RawValuesAndTitles)
{
    // Joining all cases into one string fixes their order, raw names and titles together. The raw
    // names are also the stored form, so after renaming one, JSON written earlier would no longer
    // be read.
    QStringList modes;
    for (TextMatchMode m : TextMatchModes::allCases())
        modes << TextMatchModes::toRaw(m) + QLatin1Char('=') + TextMatchModes::title(m);
    EXPECT_EQ(modes.join(QLatin1Char('|')),
              QStringLiteral("smart=Smart (words and prefixes)|contains=Contains|startsWith=Starts with|"
                             "endsWith=Ends with|exact=Exactly|wholeWord=Whole word"));
    QStringList scopes;
    for (SearchScope s : SearchScopes::allCases())
        scopes << SearchScopes::toRaw(s) + QLatin1Char('=') + SearchScopes::title(s);
    EXPECT_EQ(scopes.join(QLatin1Char('|')),
              QStringLiteral("all=Everywhere|name=Name|path=Path|ext=Extension|metadata=Metadata|tags=Tags|"
                             "notes=Notes|content=File contents"));
    EXPECT_EQ(SearchScopes::fromRaw(QStringLiteral("Name")), std::nullopt);
}

TEST(TextTerm, PlaceholdersAreEscapedWildcards)
{
    // U+E000 stands for an escaped "*" and U+E001 for an escaped "?". plain() turns them back into
    // the characters, while hasWildcards() looks only for unescaped ones.
    const TextTerm escaped = term(QStringLiteral("a\uE000b\uE001"));
    EXPECT_EQ(escaped.plain(), QStringLiteral("a*b?"));
    EXPECT_FALSE(escaped.hasWildcards());
    EXPECT_TRUE(term(QStringLiteral("a*")).hasWildcards());
    EXPECT_TRUE(term(QStringLiteral("a?")).hasWildcards());
    EXPECT_FALSE(term(QStringLiteral("a*"), true).hasWildcards());
    TextTerm regex = term(QStringLiteral("a*"));
    // In a regular expression "*" is a quantifier, so it does not count as a wildcard.
    regex.regex = true;
    EXPECT_FALSE(regex.hasWildcards());
}

TEST(SearchQuery, DerivedPropertiesOfTheTree)
{
    const SearchQuery q = parse("a -b kind:image -removed:no");
    // The lines below dereference root, so the test has to stop here if it is empty.
    ASSERT_TRUE(q.root);
    QStringList positive;
    for (const TextTerm& t : q.root->positiveTerms())
        positive << t.text;
    EXPECT_EQ(positive, QStringList{QStringLiteral("a")});
    EXPECT_EQ(q.root->filters().size(), 2); // negated filters count too
    // Neither the minus sign nor the value "no" matters; the presence of the filter is enough.
    EXPECT_TRUE(q.mentionsRemoved());
    EXPECT_TRUE(parse("removed:no").mentionsRemoved());
    EXPECT_FALSE(parse("a b").mentionsRemoved());
    EXPECT_FALSE(parse("").mentionsRemoved());

    // Only the about: term without a minus counts: "x" is ordinary text, and "tax" is negated.
    const SearchQuery meaning = parse("about:sea x -about:tax");
    ASSERT_EQ(meaning.semanticTerms().size(), 1);
    EXPECT_EQ(meaning.semanticTerms()[0].text, QStringLiteral("sea"));
    EXPECT_TRUE(parse("").semanticTerms().isEmpty());

    struct C {
        const char* text;
        bool plain;
    };
    // Plain means unnegated words or phrases joined by AND, with no field, option or live
    // wildcard. A quoted or escaped "*" is literal and stays plain, and nested groups such as "(a
    // (b c))" flatten into one AND list. An empty query is not plain.
    const C cases[] = {
        {"a b", true},  {"\"a*b\"", true},   {"word", true},     {"a*", false},   {"a OR b", false},
        {"exact:a", false}, {"name:a", false}, {"a -b", false},   {"kind:image", false}, {"", false},
        {"a fuzzy:b", false}, {"re:a", false}, {"artist:x", false}, {"a\\*", true}, {"(a (b c))", true},
    };
    for (const C& c : cases)
        EXPECT_EQ(parse(c.text).isPlainWords(), c.plain) << c.text;
}
