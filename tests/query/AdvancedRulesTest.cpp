/*
 * Checks how search queries and trees of editable rules turn into each other. Query text is parsed
 * into a SearchQuery, AdvancedQueryParser::group reads that as a rule tree or gives nothing when
 * it finds no matching rules, and AdvancedQueryText writes a tree back as text. The first tests
 * pin down fields, operators and row edits, the next take writer and reader one at a time, and the
 * round trips join the two in both directions. Trees are mostly compared through describe, which
 * flattens a tree into one line, so the tables can state an expected tree as a plain string.
 */
#include "AdvancedQueryParser.h"
#include "AdvancedQueryText.h"
#include "QueryParser.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace qm;
using F = AdvancedField;
using O = AdvancedOp;
using M = GroupMode;

namespace {

// Zone and locale are fixed so that days and clock times in a query do not shift with the settings
// of the machine that runs the tests.
const CalendarSettings kUTC{QStringLiteral("UTC"), QStringLiteral("en_US"), std::nullopt};
// A fixed moment instead of the real clock: the round trips parse a query twice and compare the
// results, which must not differ because time moved on between the calls.
const double kNow = test::utc(2025, 6, 18, 12, 30);

// The options stay at their defaults, so the outcome depends on the text alone and two calls with
// the same text see the same options, clock and calendar.
SearchQuery parse(const QString& text)
{
    return QueryParser::parse(text, SearchOptions{}, kNow, kUTC);
}

// Builds one rule; the finished row converts to a node on return. Arguments left out stay empty,
// as in R(F::hasGPS, O::no). A choice list is the last argument, so value and value2 have to be
// passed, if only as "", to reach it.
AdvancedNode R(F field, O op, const char* value = "", const char* value2 = "", QStringList values = {})
{
    AdvancedRow r;
    r.field = field;
    r.op = op;
    r.value = QString::fromUtf8(value);
    r.value2 = QString::fromUtf8(value2);
    r.values = std::move(values);
    return r;
}

// Returns the group itself because the writer takes an AdvancedGroup as the root of a tree. The
// children arrive by value and are then moved in, so nodes such as A and B can be shared by
// several trees in one table.
AdvancedGroup G(M mode, std::vector<AdvancedNode> children)
{
    AdvancedGroup g;
    g.mode = mode;
    g.children = std::move(children);
    return g;
}

// The same tree as G gives, but typed as a node so that it can stand among another group's
// children beside what R returns.
AdvancedNode N(M mode, std::vector<AdvancedNode> children)
{
    return G(mode, std::move(children));
}

// name contains 'x' ..'y' [a|b]; groups as all(...), any(...), none(...).
std::string describe(const AdvancedNode& n);

// Calls the node overload for each child, which calls this one again for a nested group; that
// mutual recursion is why the node overload is declared ahead. A group without children gives
// "all()".
std::string describe(const AdvancedGroup& g)
{
    std::string out = GroupModes::toRaw(g.mode).toStdString() + "(";
    for (size_t i = 0; i < g.children.size(); ++i)
        out += (i ? ", " : "") + describe(g.children[i]);
    return out + ")";
}

// The first value is printed even when empty, as in "online yes ''", while the second value and
// the list appear only when filled: "size between '1MB'..'5MB'" or "weekday isChoice
// 'sat,sun'[sat|sun]". Ids are left out, so separately built trees can describe alike.
std::string describe(const AdvancedNode& n)
{
    if (const AdvancedGroup* g = n.group())
        return describe(*g);
    // Relies on a node being either a group or a row: once group() has returned null, row() is
    // dereferenced without a check.
    const AdvancedRow& r = *n.row();
    std::string out = AdvancedFields::toRaw(r.field).toStdString() + " " + AdvancedOps::toRaw(r.op).toStdString()
        + " '" + r.value.toStdString() + "'";
    if (!r.value2.isEmpty())
        out += "..'" + r.value2.toStdString() + "'";
    // The bar makes a single value "a|b" look like the two values a and b, so equal descriptions
    // do not prove equal lists. The rules-to-text round trip therefore compares the trees with ==
    // as well.
    if (!r.values.isEmpty())
        out += "[" + r.values.join('|').toStdString() + "]";
    return out;
}

// A query that cannot be read as rules gives the bare word "none". A group in none mode has
// parentheses after the word, so the two stay distinct in the tables.
std::string describe(const std::optional<AdvancedGroup>& g)
{
    return g ? describe(*g) : std::string("none");
}

// Runs the whole reading path, from text through SearchQuery to rules, and returns the line that
// the reader's table lists.
std::string rulesOf(const char* text)
{
    return describe(AdvancedQueryParser::group(parse(QString::fromUtf8(text))));
}

} // namespace

TEST(AdvancedRuleModel, FieldsHaveTheirKeysCaptionsClassesAndMenuPlaces)
{
    const QList<AdvancedField> all = AdvancedFields::allCases();
    // Fatal on a mismatch because the loop over positions below indexes the list up to 58 and
    // would run past the end of a shorter one.
    ASSERT_EQ(all.size(), 59);
    // A set drops repeats, so reaching 59 entries shows that no two fields share a raw name.
    std::set<QString> raws;
    for (AdvancedField f : all) {
        EXPECT_EQ(AdvancedFields::fromRaw(AdvancedFields::toRaw(f)), f);
        raws.insert(AdvancedFields::toRaw(f));
    }
    EXPECT_EQ(raws.size(), 59u);

    // The raw name is the word used in queries, not the enumerator: folderPath is "in", and the
    // word "folderPath" itself is unknown. Lookup minds case, so "Name" fails, and a bare "has:"
    // prefix is no field either.
    EXPECT_EQ(AdvancedFields::fromRaw(QStringLiteral("in")), F::folderPath);
    for (const char* absent : {"folderPath", "Name", "has:ocr", "", "has:"})
        EXPECT_FALSE(AdvancedFields::fromRaw(QLatin1String(absent))) << absent;

    const std::pair<F, const char*> titles[] = {
        {F::anywhere, "Anything"},   {F::artist, "Artist"},         {F::ext, "Extension"},
        {F::singlecopy, "Only copy"}, {F::hasGPS, "Has GPS location"}, {F::folderPath, "Folder path"},
        {F::modifiedtime, "Modified time of day"}, {F::snapshot, "In Time Machine snapshot"},
        {F::hasContent, "Has indexed contents"}, {F::comment, "Comment"}, {F::lastseen, "Last seen"},
        {F::orientation, "Orientation"},
    };
    for (const auto& [f, title] : titles)
        EXPECT_EQ(AdvancedFields::title(f), QLatin1String(title));
    EXPECT_EQ(AdvancedFields::toRaw(F::hasGPS), "has:gps");

    // Classes by declaration position.
    using T = AdvancedFieldType;
    // The chain picks the first bound that holds, so position 19 is the first choice field and
    // position 33 the first date. The class sizes are 19, 7, 7, 5, 3, 1, 16 and 1, which add up to
    // 59. Adding or moving a field in the declaration shifts the bounds after it, and they must be
    // changed here to match.
    for (int i = 0; i < 59; ++i) {
        const T expected = i <= 18 ? T::text
            : i <= 25              ? T::choice
            : i <= 32              ? T::number
            : i <= 37              ? T::date
            : i <= 40              ? T::timeOfDay
            : i == 41              ? T::weekday
            : i <= 57              ? T::flag
                                   : T::orientation;
        EXPECT_EQ(AdvancedFields::fieldType(all[i]), expected) << AdvancedFields::toRaw(all[i]).toStdString();
    }

    // The menu holds every field exactly once, in its sections' order.
    QStringList sections;
    // A multiset keeps repeats, unlike the set above: a field listed in two sections would count
    // as 2, and one left out of the menu as 0.
    std::multiset<AdvancedField> listed;
    for (const auto& g : AdvancedFields::groups()) {
        sections << g.title;
        for (AdvancedField f : g.fields)
            listed.insert(f);
    }
    EXPECT_EQ(sections.join(','), "Text,Item,Dates,Media,Catalog,Has");
    EXPECT_EQ(listed.size(), 59u);
    for (AdvancedField f : all)
        EXPECT_EQ(listed.count(f), 1u) << AdvancedFields::toRaw(f).toStdString();
    // A section can mix classes: Item holds choice, number and flag fields, and orientation, which
    // is last in declaration order.
    EXPECT_EQ(AdvancedFields::groups()[1].fields,
              (QList<F>{F::kind, F::ext, F::size, F::folder, F::hidden, F::depth, F::orientation}));
}

TEST(AdvancedRuleModel, OperatorsAndTheMenusEachFieldOffers)
{
    ASSERT_EQ(AdvancedOps::allCases().size(), 17);
    for (AdvancedOp op : AdvancedOps::allCases())
        EXPECT_EQ(AdvancedOps::fromRaw(AdvancedOps::toRaw(op)), op);
    EXPECT_FALSE(AdvancedOps::fromRaw(QStringLiteral("Contains")));
    // Two operators may share a caption while staying separate values, so a caption cannot be used
    // to find its operator. The raw name can, as the loop above shows.
    EXPECT_EQ(AdvancedOps::title(O::isChoice), AdvancedOps::title(O::eq));
    EXPECT_NE(O::isChoice, O::eq);
    EXPECT_EQ(AdvancedOps::title(O::fuzzy), "is close to (typos ok)");
    EXPECT_EQ(AdvancedOps::title(O::lte), "is at most / on or before");

    // Joins the raw names in menu order. The options depend on the field as well as on its class:
    // name, meaning and path are all text fields, yet they offer seven, one and two operators.
    auto menu = [](F f) {
        QStringList names;
        for (AdvancedOp op : AdvancedOps::options(AdvancedFields::fieldType(f), f))
            names << AdvancedOps::toRaw(op);
        return names.join(',').toStdString();
    };
    EXPECT_EQ(menu(F::name), "contains,notContains,exactly,startsWith,endsWith,fuzzy,regex");
    EXPECT_EQ(menu(F::anywhere), menu(F::name));
    EXPECT_EQ(menu(F::meaning), "contains");
    EXPECT_EQ(menu(F::path), "contains,notContains");
    EXPECT_EQ(menu(F::weekday), "isChoice,isNotChoice");
    EXPECT_EQ(menu(F::taken), "eq,gt,gte,lt,lte,between");
    // The order counts here, not just the set: "between" leads for clock times, and it is also the
    // operator a row gets in the next test when it moves to modifiedtime with an operator that
    // field lacks.
    EXPECT_EQ(menu(F::takentime), "between,gte,lte");
    EXPECT_EQ(menu(F::hasLabels), "yes,no");

    EXPECT_EQ(GroupModes::fromRaw(QStringLiteral("none")), M::none);
    EXPECT_FALSE(GroupModes::fromRaw(QStringLiteral("All")));
}

TEST(AdvancedRuleModel, EqualityIgnoresIdsAndFieldChangesKeepOfferedOperators)
{
    AdvancedRow a;
    AdvancedRow b;
    // Each row gets an id of its own when it is made, but == looks only at the content. Without
    // that, a tree read back from text could never equal the one it was written from.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, b);
    b.values = {QStringLiteral("x")};
    EXPECT_NE(a, b);

    const AdvancedGroup root1 = AdvancedGroup::makeRoot();
    const AdvancedGroup root2 = AdvancedGroup::makeRoot();
    EXPECT_NE(root1.id, root2.id);
    EXPECT_EQ(root1, root2);
    // A new root is not empty: it starts with one blank rule in an "all" group, while a new nested
    // group starts with the same rule in "any".
    EXPECT_EQ(describe(root1), "all(anywhere contains '')");
    EXPECT_EQ(describe(AdvancedGroup::makeNested()), "any(anywhere contains '')");
    EXPECT_NE(AdvancedNode(AdvancedRow{}), AdvancedNode(G(M::all, {})));
    EXPECT_EQ(AdvancedNode(root1).id(), root1.id);

    AdvancedRow r;
    // The operator is kept as long as the new field offers it. path offers notContains, so it
    // stays; meaning offers only contains, so the row falls back to that; modifiedtime and online
    // lack contains and between in turn, and the row takes the first entry of the new menu.
    r.op = O::notContains;
    r.changeField(F::path);
    EXPECT_EQ(r.op, O::notContains);
    r.changeField(F::meaning);
    EXPECT_EQ(r.op, O::contains);
    r.changeField(F::modifiedtime);
    EXPECT_EQ(r.op, O::between);
    r.changeField(F::online);
    EXPECT_EQ(r.op, O::yes);

    // Values survive a move within a value class, never between classes,
    // and never between choice fields.
    AdvancedRow s;
    // size and duration are both numbers, so the two bounds stay in place even though "1MB" is no
    // length of time; modified is a date, and the move there clears both.
    s.field = F::size;
    s.op = O::between;
    s.value = QStringLiteral("1MB");
    s.value2 = QStringLiteral("2MB");
    s.changeField(F::duration);
    EXPECT_EQ(s.value, "1MB");
    EXPECT_EQ(s.value2, "2MB");
    s.changeField(F::modified);
    EXPECT_TRUE(s.value.isEmpty() && s.value2.isEmpty());
    s.changeField(F::kind);
    s.values = {QStringLiteral("image"), QStringLiteral("video")};
    // Even a change from kind to kind empties the list, so code that sets a choice field has to
    // fill in the values after changeField, not before.
    s.changeField(F::kind);
    EXPECT_TRUE(s.values.isEmpty());
}

TEST(AdvancedQueryText, QuotesValuesThatWouldNotStayOneToken)
{
    // Both columns are C++ literals, so "a\\b" is a\b with one backslash. Outside quotes a
    // backslash is written as it stands; once a value needs quotes, its inner quotes and
    // backslashes are escaped too. A sign matters only at the front: "-x" is quoted, "x-" is not.
    // An empty value becomes a pair of quotes, since otherwise no token would be left.
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\""},
        {"beach", "beach"},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"-x", "\"-x\""},
        {"!x", "\"!x\""},
        {"+x", "\"+x\""},
        {"x-", "x-"},
        {"a\\b", "a\\b"},
        {"a(b", "\"a(b\""},
        {"a|b", "\"a|b\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        // Operators and filter-shaped text would change the query's shape.
        {"AND", "\"AND\""},
        {"OR", "\"OR\""},
        {"NOT", "\"NOT\""},
        {"&&", "\"&&\""},
        {"&&x", "\"&&x\""},
        {"kind:image", "\"kind:image\""},
        {"10:30", "\"10:30\""},
        // Lower-case words and colons after other characters stay plain.
        {"and", "and"},
        {"a&&b", "a&&b"},
        {"x.y:z", "x.y:z"},
        {":x", ":x"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(AdvancedQueryText::quote(QString::fromUtf8(value)), QString::fromUtf8(expected)) << value;
}

// Negation depends on the class: text and choice rules get a leading minus, a has: flag set to no
// becomes "-has:gps", and other flags spell the answer out, as in "online:no". The match operators
// write a prefix of their own in place of the field, so exactly on name gives "exact:x" and not
// "name:...".
TEST(AdvancedQueryText, WritesEachRuleByItsFieldClass)
{
    struct Case {
        AdvancedNode row;
        const char* text; // nullptr: no text
    };
    // A blank value gives no text at all, so half-filled rows do not disturb the query. Number
    // values are trimmed (" 5MB " becomes size:5MB), free text is not (" x " keeps its blanks in
    // quotes). A comparison sign goes inside the quotes with its value: size:">10 MB". A range
    // without its end shrinks to its start, modified:2020, while one without a start is dropped.
    // Choice rules use the list and fall back to the single value when the list is empty.
    const Case cases[] = {
        {R(F::name, O::contains, "two words"), "name:\"two words\""},
        {R(F::name, O::notContains, "two words"), "-name:\"two words\""},
        {R(F::anywhere, O::contains, "x"), "x"},
        {R(F::anywhere, O::notContains, "x"), "-x"},
        {R(F::anywhere, O::contains, "  "), nullptr},
        {R(F::anywhere, O::contains, " x "), "\" x \""},
        {R(F::name, O::exactly, "x"), "exact:x"},
        {R(F::anywhere, O::startsWith, "IMG_"), "startswith:IMG_"},
        {R(F::name, O::endsWith, "final"), "endswith:final"},
        {R(F::anywhere, O::fuzzy, "vacaton"), "fuzzy:vacaton"},
        {R(F::anywhere, O::regex, "^IMG_\\d{4}"), "regex:^IMG_\\d{4}"},
        // A blank would end the pattern; the quoted form keeps it whole.
        {R(F::anywhere, O::regex, "^a \\d$"), "regex:\"^a \\\\d$\""},
        {R(F::meaning, O::contains, "sunset at the beach"), "meaning:\"sunset at the beach\""},
        {R(F::artist, O::contains, "Corin Vale"), "artist:\"Corin Vale\""},
        {R(F::anywhere, O::contains, "OR"), "\"OR\""},
        {R(F::anywhere, O::contains, "kind:image"), "\"kind:image\""},
        {R(F::size, O::gt, "10 MB"), "size:\">10 MB\""},
        {R(F::size, O::gte, "5MB"), "size:>=5MB"},
        {R(F::size, O::lt, "1GB"), "size:<1GB"},
        {R(F::depth, O::lte, "2"), "depth:<=2"},
        {R(F::size, O::eq, " 5MB "), "size:5MB"},
        {R(F::modified, O::between, "2020", "2022"), "modified:2020..2022"},
        {R(F::modified, O::between, "2020", ""), "modified:2020"},
        {R(F::modified, O::between, " ", "2022"), nullptr},
        {R(F::modifiedtime, O::between, "08:00", "17:00"), "modifiedtime:08:00..17:00"},
        {R(F::kind, O::isChoice, "", "", {"image", "video"}), "kind:(image video)"},
        {R(F::kind, O::isChoice, "image"), "kind:image"},
        {R(F::kind, O::isChoice, "", "", {"", ""}), nullptr},
        {R(F::weekday, O::isNotChoice, "", "", {"sat", "sun"}), "-weekday:sat,sun"},
        {R(F::device, O::isChoice, "", "", {"Archive 2"}), "device:\"Archive 2\""},
        {R(F::device, O::isChoice, "", "", {"Archive 2", "AND"}), "device:(\"Archive 2\" \"AND\")"},
        // A lone comma-holding value would be read as a list.
        {R(F::tag, O::isChoice, "", "", {"a,b"}), "tag:\"a,b\""},
        {R(F::folderPath, O::isNotChoice, "", "", {"Photos/2019"}), "-in:Photos/2019"},
        {R(F::orientation, O::isChoice, "landscape", "", {"landscape"}), "orientation:landscape"},
        {R(F::hasGPS, O::no), "-has:gps"},
        {R(F::hasGPS, O::yes, "ignored"), "has:gps"},
        {R(F::online, O::yes), "online:yes"},
        {R(F::duplicate, O::no), "duplicate:no"},
    };
    // The cases are made with R, so row() is never null here.
    for (const Case& c : cases) {
        const auto text = AdvancedQueryText::fragment(*c.row.row());
        // The text is compared as an optional, so a missing fragment fails the check instead of
        // being dereferenced. In the other branch the message does dereference it, which is fine
        // because a message is only built when the check fails, and then there is a text.
        if (c.text)
            EXPECT_EQ(text, std::optional<QString>(QString::fromUtf8(c.text))) << describe(c.row);
        else
            EXPECT_FALSE(text) << describe(c.row) << " gave " << text->toStdString();
    }
}

// An "all" group joins with blanks and an "any" group with OR, and nested groups of several rules
// get parentheses to keep their meaning. "none" is written as a negated OR, since no child may
// match; its parentheses stay even around one rule, as in "-(a)", which sets it apart from a plain
// negated rule.
TEST(AdvancedQueryText, WritesGroupsWithTheirModes)
{
    const AdvancedNode A = R(F::anywhere, O::contains, "a");
    const AdvancedNode B = R(F::anywhere, O::contains, "b");
    const AdvancedNode C = R(F::anywhere, O::contains, "c");
    // Writes no text by itself, so it shows that blank rules and groups made only of them vanish
    // without leaving "()" or a stray OR: all(a, any(empty, empty), b) becomes "a b".
    const AdvancedNode empty = R(F::name, O::contains, "");
    const std::pair<AdvancedGroup, const char*> cases[] = {
        {G(M::all, {A, N(M::any, {B, C})}), "a (b OR c)"},
        {G(M::any, {A, N(M::all, {B, C})}), "a OR (b c)"},
        {G(M::all, {A, N(M::any, {B})}), "a b"},
        {G(M::none, {A, B}), "-(a OR b)"},
        {G(M::none, {A}), "-(a)"},
        {G(M::all, {N(M::none, {A})}), "-(a)"},
        {G(M::all, {empty, empty}), ""},
        {G(M::all, {}), ""},
        {G(M::all, {A, N(M::any, {empty, empty}), B}), "a b"},
        {G(M::any, {A, N(M::none, {B, C})}), "a OR -(b OR c)"},
    };
    for (const auto& [tree, text] : cases)
        EXPECT_EQ(AdvancedQueryText::text(tree), QString::fromUtf8(text)) << describe(tree);
}

// The expected "none" marks queries without an equivalent rule, such as a negated size comparison
// or has:ocr. An outcome of nothing is better told apart from "all()", which is what the empty
// query gives.
TEST(AdvancedQueryParser, ReadsQueriesBackAsRules)
{
    // Negated groups are rewritten: "-(a OR b)" is a none group, while "-(a b)" becomes "any" over
    // negated rules, because missing one of the words is enough. For choices the single value
    // holds the first entry and the list holds them all, 'image'[image|video]; weekday is
    // different and keeps the typed text, 'sat,sun'. A negated flag flips its answer, so
    // "-online:no" reads as online yes.
    const std::pair<const char*, const char*> cases[] = {
        {"", "all()"},
        {"a b", "all(anywhere contains 'a', anywhere contains 'b')"},
        {"a", "all(anywhere contains 'a')"},
        {"a OR b", "any(anywhere contains 'a', anywhere contains 'b')"},
        {"-(a OR b)", "none(anywhere contains 'a', anywhere contains 'b')"},
        {"-(a b)", "any(anywhere notContains 'a', anywhere notContains 'b')"},
        {"-(x -(a b))", "none"},
        {"a (b OR -c)", "all(anywhere contains 'a', any(anywhere contains 'b', anywhere notContains 'c'))"},
        {"name:report -path:tmp", "all(name contains 'report', path notContains 'tmp')"},
        {"artist:\"Corin Vale\"", "all(artist contains 'Corin Vale')"},
        {"exact:x startswith:IMG", "all(name exactly 'x', name startsWith 'IMG')"},
        {"fuzzy:vacaton", "all(anywhere fuzzy 'vacaton')"},
        // An escaped wildcard keeps its backslash, so it stays literal.
        {"IMG\\* name:a\\?", "all(anywhere contains 'IMG\\*', name contains 'a\\?')"},
        {"-fuzzy:vacaton", "none"},
        {"path:fuzzy:x", "all(path contains 'fuzzy:x')"},
        {"re:^a", "all(anywhere regex '^a')"},
        {"-re:^a", "none"},
        {"meaning:beach", "all(meaning contains 'beach')"},
        {"-meaning:beach", "all(meaning contains 'beach')"},
        {"-size:>10MB", "none"},
        {"has:ocr", "none"},
        {"dimensions:1920x1080", "none"},
        {"hash:abc", "none"},
        {"-ext:jpg", "all(ext isNotChoice 'jpg'[jpg])"},
        {"ext:jpg,png", "all(ext isChoice 'jpg'[jpg|png])"},
        {"before:2020", "all(modified lt '2020')"},
        {"after:2020-06-30", "all(modified gt '2020-06-30')"},
        {"size:1MB..5MB", "all(size between '1MB'..'5MB')"},
        {"size:>=5MB", "all(size gte '5MB')"},
        {"size:5MB", "all(size eq '5MB')"},
        // A quoted value is taken without its quotes.
        {"size:\">10 MB\"", "all(size gt '10 MB')"},
        {"modified:\"2024-03-15 10:30\"", "all(modified eq '2024-03-15 10:30')"},
        {"weekday:\"sat,sun\"", "all(weekday isChoice 'sat,sun'[sat|sun])"},
        // One filter of a value group cannot say which value it came from.
        {"size:(>1MB <5MB)", "none"},
        {"modifiedtime:22:00..06:00", "all(modifiedtime between '22:00'..'06:00')"},
        {"createdtime:>=22:00", "all(createdtime gte '22:00')"},
        {"-modifiedtime:08:00..17:00", "none"},
        {"-weekday:sat,sun", "all(weekday isNotChoice 'sat,sun'[sat|sun])"},
        {"takenweekday:mon", "all(weekday isChoice 'mon'[mon])"},
        {"-online:no", "all(online yes '')"},
        {"-has:gps", "all(has:gps no '')"},
        {"orientation:portrait", "all(orientation isChoice 'portrait'[portrait])"},
        {"device:\"Archive 2\"", "all(device isChoice 'Archive 2'[Archive 2])"},
        {"in:Photos/2019", "all(in isChoice 'Photos/2019'[Photos/2019])"},
        {"tags:project notes:return", "all(tags contains 'project', notes contains 'return')"},
        // The values of one kind word are one rule, not one per value.
        {"kind:(image video)", "all(kind isChoice 'image'[image|video])"},
        {"kind:image,video", "all(kind isChoice 'image'[image|video])"},
        {"a OR kind:(image video)", "any(anywhere contains 'a', kind isChoice 'image'[image|video])"},
        {"-kind:(image video)", "all(kind isNotChoice 'image'[image|video])"},
        {"kind:(image AND video)", "none"},
        {"ext:(jpg png)", "all(ext isChoice 'jpg'[jpg|png])"},
        {"ext:(jpg AND png)", "all(ext isChoice 'jpg'[jpg], ext isChoice 'png'[png])"},
        {"-ext:jpg,png", "all(ext isNotChoice 'jpg'[jpg|png])"},
        {"ext:jpg OR ext:png", "any(ext isChoice 'jpg'[jpg], ext isChoice 'png'[png])"},
    };
    for (const auto& [text, rules] : cases)
        EXPECT_EQ(rulesOf(text), rules) << text;
}

// The trees are in the form the reader produces, or they would not come back equal: choice rules
// carry both the single value and the list, weekday has the joined text as its value, and there
// are no blank rules. An "any" group with one child is avoided too, as the writer drops the group
// and the mode would be lost.
TEST(AdvancedRoundTrip, RulesToTextToRulesGiveTheSameTree)
{
    const AdvancedNode A = R(F::anywhere, O::contains, "a");
    const AdvancedNode B = R(F::name, O::notContains, "b c");
    const AdvancedNode C = R(F::size, O::gt, "10 MB");
    const AdvancedGroup trees[] = {
        G(M::all, {R(F::anywhere, O::contains, "beach")}),
        G(M::all, {R(F::anywhere, O::contains, "two words")}),
        G(M::all, {R(F::anywhere, O::notContains, "x")}),
        G(M::all, {R(F::anywhere, O::contains, "AND"), R(F::anywhere, O::contains, "OR")}),
        G(M::all, {R(F::anywhere, O::contains, "&&"), R(F::anywhere, O::contains, "NOT")}),
        G(M::all, {R(F::anywhere, O::contains, "kind:image")}),
        G(M::all, {R(F::anywhere, O::contains, "-dash"), R(F::anywhere, O::contains, "say \"hi\" \\o/")}),
        G(M::all, {R(F::name, O::exactly, "notes.txt"), R(F::name, O::startsWith, "IMG_"),
                   R(F::name, O::endsWith, "final")}),
        G(M::all, {R(F::anywhere, O::fuzzy, "vacaton")}),
        G(M::all, {R(F::anywhere, O::regex, "^IMG_\\d{4}\\.jpe?g$")}),
        G(M::all, {R(F::anywhere, O::regex, "^a b\\d$")}),
        G(M::all, {R(F::meaning, O::contains, "sunset at the beach")}),
        G(M::all, {R(F::artist, O::contains, "Corin Vale"), R(F::content, O::notContains, "draft")}),
        G(M::all, {R(F::size, O::gt, "10 MB"), R(F::size, O::between, "1MB", "5MB")}),
        G(M::all, {R(F::modified, O::eq, "2024-03-15 10:30"), R(F::created, O::lte, "2020")}),
        G(M::all, {R(F::modifiedtime, O::between, "08:00", "17:00"), R(F::takentime, O::gte, "22:00")}),
        G(M::all, {R(F::kind, O::isChoice, "image", "", {"image"})}),
        G(M::all, {R(F::kind, O::isChoice, "image", "", {"image", "video"})}),
        G(M::all, {R(F::kind, O::isNotChoice, "image", "", {"image", "video"})}),
        G(M::all, {R(F::ext, O::isChoice, "jpg", "", {"jpg", "png"})}),
        G(M::all, {R(F::device, O::isChoice, "Archive 2", "", {"Archive 2"})}),
        G(M::all, {R(F::tag, O::isChoice, "a,b", "", {"a,b"}), R(F::tag, O::isNotChoice, "OR", "", {"OR", "x y"})}),
        G(M::all, {R(F::folderPath, O::isNotChoice, "Photos/2019", "", {"Photos/2019"})}),
        G(M::all, {R(F::weekday, O::isNotChoice, "sat,sun", "", {"sat", "sun"})}),
        G(M::all, {R(F::orientation, O::isChoice, "square", "", {"square"})}),
        G(M::all, {R(F::hasGPS, O::no), R(F::online, O::yes), R(F::duplicate, O::no), R(F::folder, O::yes)}),
        G(M::all, {A, N(M::any, {B, C})}),
        G(M::any, {A, N(M::all, {B, C})}),
        G(M::any, {A, R(F::kind, O::isChoice, "image", "", {"image", "video"})}),
        G(M::none, {A, B}),
        G(M::all, {A, N(M::none, {B, C})}),
        G(M::any, {N(M::all, {A, N(M::none, {B, N(M::all, {C, A})})}), B}),
    };
    for (const AdvancedGroup& tree : trees) {
        const QString text = AdvancedQueryText::text(tree);
        const SearchQuery q = parse(text);
        // The written text has to parse without complaints, not merely lead to the right tree.
        EXPECT_EQ(test::describeDiagnostics(q), "") << text.toStdString();
        // Comes before the exact comparison so that a failure prints both trees as readable lines;
        // the check below can only say true or false.
        EXPECT_EQ(describe(AdvancedQueryParser::group(q)), describe(tree)) << text.toStdString();
        // The result is tested before it is dereferenced, because the failed checks above do not
        // stop the loop.
        const auto back = AdvancedQueryParser::group(q);
        EXPECT_TRUE(back && *back == tree) << text.toStdString();
    }
}

// Only texts that rules can express belong in this table. The parsed queries are compared rather
// than the texts, since writing may change the spelling: before:2020 is read as the rule "modified
// lt '2020'" and is written in the form of a modified filter.
TEST(AdvancedRoundTrip, TextToRulesToTextParsesToTheSameQuery)
{
    const char* texts[] = {
        "beach",
        "a b",
        "a OR b",
        "-(a OR b)",
        "\"a b\" -c",
        "\"AND\" \"kind:image\" \"&&\"",
        "a (b OR c) -(d OR e)",
        "name:report -path:tmp",
        "artist:\"Corin Vale\"",
        "exact:notes.txt startswith:IMG_ endswith:final",
        "fuzzy:vacaton",
        "IMG\\* name:a\\? file*",
        "regex:^IMG_\\d{4}",
        "regex:\"a b\"",
        "meaning:\"sunset at the beach\"",
        "size:\">10 MB\"",
        "modified:\"2024-03-15 10:30\"",
        "size:1MB..5MB size:>=5MB size:5MB",
        "before:2020 after:2020-06-30",
        "kind:image -ext:jpg",
        "ext:jpg,png",
        "kind:(image video)",
        "a OR kind:image,video",
        "-kind:(image video)",
        "device:\"Archive 2\" tag:\"a,b\"",
        "weekday:sat,sun -weekday:mon",
        "modifiedtime:08:00..17:00 createdtime:>=22:00",
        "has:gps -has:thumbnail online:yes duplicate:no",
        "orientation:landscape",
        "in:Photos/2019",
        "tags:project notes:return content:\"quarterly results\"",
    };
    for (const char* t : texts) {
        const SearchQuery first = parse(QString::fromUtf8(t));
        const auto rules = AdvancedQueryParser::group(first);
        // Fatal because the rules are dereferenced next. It ends the whole test, so the texts
        // after a failing one are not tried.
        ASSERT_TRUE(rules) << t;
        const QString text = AdvancedQueryText::text(*rules);
        const SearchQuery second = parse(text);
        // Both queries were parsed with the same fixed clock, so a difference between the roots
        // comes from the rewriting.
        EXPECT_EQ(test::describe(second.root), test::describe(first.root)) << t << " -> " << text.toStdString();
        // The written form is stable: reading and writing it again changes nothing.
        const auto again = AdvancedQueryParser::group(second);
        ASSERT_TRUE(again) << text.toStdString();
        EXPECT_EQ(AdvancedQueryText::text(*again), text) << t;
    }
}

// valueList takes the part after the field's colon and accepts each spelling a value list can
// have. Empty pieces are dropped and quotes removed, so a,,"b", gives a and b. Inside parentheses
// a blank or OR only separates, and a quoted "a b" stays one value.
TEST(AdvancedQueryParser, ValueListsReadGroupsCommasAndSingleValues)
{
    const std::pair<const char*, const char*> cases[] = {
        {"(image video)", "image|video"},
        {"image,video", "image|video"},
        {"image", "image"},
        {"", ""},
        {"(\"a b\" c)", "a b|c"},
        {"a,,\"b\",", "a|b"},
        {"(a OR b)", "a|b"},
    };
    for (const auto& [text, list] : cases)
        EXPECT_EQ(AdvancedQueryParser::valueList(QString::fromUtf8(text)).join('|'), QString::fromUtf8(list)) << text;
}
