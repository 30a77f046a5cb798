/*
 * Checks how words of the form field:value become filters, text terms or options when a query is
 * parsed. The tables compare a text form of the parsed tree, the kind and validity of the word's
 * token and the warnings. A value that its field cannot read must not be lost: the word is then
 * searched as plain text and a warning tells why. The other tests look at exact date bounds, at
 * the typed text kept in each filter and at the checking of regular expressions. A fixed instant
 * and calendar serve every parse, so relative dates give the same result on each run.
 */
#include "QueryParser.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using test::describe;
using test::utc;

namespace {

const CalendarSettings kBerlin{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"), std::nullopt};
// Wednesday 18 June 2025, 14:30 in Berlin (UTC+2).
const double kNow = utc(2025, 6, 18, 12, 30);

// Uses default options, so the effect of a word in these tests comes from the word alone.
SearchQuery parse(const QString& text)
{
    return QueryParser::parse(text, SearchOptions{}, kNow, kBerlin);
}

struct FieldCase {
    const char* word;
    // The text form that describe gives to the tree. Text terms stand in single quotes with their
    // scope and mode in brackets, filters start with their own name, and "none" is a query in
    // which no condition is left, as after a pure option word.
    const char* tree;
    const char* tokenKind;  // kind of the word's token ("word" also for invalid values)
    const char* diagnostic; // "" for none
};

} // namespace

TEST(FieldFilters, TurnFieldWordsIntoFiltersTermsAndOptions)
{
    // Commas and lists in parentheses mean OR unless AND is typed, but fields such as device: and
    // weekday: gather the list in one filter, and in: keeps the comma as part of the path. One bad
    // value turns the whole word into text, as in "kind:image,banana". Values are brought to base
    // units: 1gb is 1000000000 bytes, 90m is 5400 seconds and 1:30 is 90 seconds. A size such as
    // 1920x1080 gives two filters joined by AND. folder: is a flag for a single yes or no and a
    // path search for anything else.
    const FieldCase cases[] = {
        {"kind:image", "kinds[image]", "filter", ""},
        {"type:document", "kinds[document,pdf,spreadsheet,presentation,text]", "filter", ""},
        {"kind:image,video", "or(kinds[image], kinds[video])", "filter", ""},
        {"kind:(image video)", "or(kinds[image], kinds[video])", "filter", ""},
        {"kind:(image AND video)", "and(kinds[image], kinds[video])", "filter", ""},
        {"kind:banana", "'kind:banana'", "word", "Could not read \"banana\" for kind:"},
        {"kind:image,banana", "'kind:image,banana'", "word", "Could not read \"banana\" for kind:"},
        {"ext:.JPG", "strings.ext[jpg]", "filter", ""},
        {"ext:..tar.gz.", "strings.ext[tar.gz]", "filter", ""},
        {"ext:j\\*", "strings.ext[j*]", "filter", ""},
        {"ext:.", "'ext:.'", "word", "Could not read \".\" for ext:"},
        {"size:>1gb", "size[>1000000000]", "filter", ""},
        {"size:(>1gb <2gb)", "or(size[>1000000000], size[<2000000000])", "filter", ""},
        {"size:1gb..2gb", "size[>=1000000000,<=2000000000]", "filter", ""},
        {"size:abc", "'size:abc'", "word", "Could not read \"abc\" for size:"},
        {"dim:1920x1080", "and(width[=1920], height[=1080])", "filter", ""},
        {"resolution:>=3840x2160", "and(width[>=3840], height[>=2160])", "filter", ""},
        {"duration:>90m", "duration[>5400]", "filter", ""},
        {"length:1:30..2:00", "duration[>=90,<=120]", "filter", ""},
        {"bitrate:>=320kbps", "bitrate[>=320]", "filter", ""},
        {"pages:<10", "pages[<10]", "filter", ""},
        {"width:>1920px", "width[>1920]", "filter", ""},
        {"depth:..2", "depth[<=2]", "filter", ""},
        {"time:9..17", "time.modified[540..1079]", "filter", ""},
        {"takentime:>20", "time.taken[1260..1439]", "filter", ""},
        {"createdtime:22..6", "time.created[1320..419]", "filter", ""},
        {"time:25", "'time:25'", "word", "Could not read \"25\" for time:"},
        {"dow:sat,sun", "weekdays.modified{1,7}", "filter", ""},
        {"createdweekday:mon..fri", "weekdays.created{2,3,4,5,6}", "filter", ""},
        {"weekday:(mon fri)", "weekdays.modified{2,6}", "filter", ""},
        {"weekday:funday", "'weekday:funday'", "word",
         "Could not read \"funday\" as weekdays (try mon..fri or sat,sun)"},
        {"takenweekday:(mon funday)", "'takenweekday:'", "word",
         "Could not read \"mon,funday\" as weekdays (try mon..fri or sat,sun)"},
        {"device:A,B", "strings.device[A|B]", "filter", ""},
        {"vol:(\"Backup A\" B)", "strings.volume[Backup A|B]", "filter", ""},
        {"loc:Shelf", "strings.location[Shelf]", "filter", ""},
        {"in:Photos,2024", "strings.inPath[Photos,2024]", "filter", ""},
        {"sha:ABC123", "strings.hash[sha256:abc123]", "filter", ""},
        {"hash:ABC123", "strings.hash[abc123]", "filter", ""},
        {"online:yes", "flag.online=yes", "filter", ""},
        {"available:no", "flag.online=no", "filter", ""},
        {"dupe:yes", "flag.duplicate=yes", "filter", ""},
        {"single:1", "flag.singlecopy=yes", "filter", ""},
        {"hidden:off", "flag.hidden=no", "filter", ""},
        {"archived:y", "flag.inarchive=yes", "filter", ""},
        {"tm:yes", "flag.snapshot=yes", "filter", ""},
        {"deleted:maybe", "'deleted:maybe'", "word", "Could not read \"maybe\" for deleted:"},
        {"folder:no", "flag.folder=no", "filter", ""},
        {"folder:Projects", "'Projects'[path]", "textOperator", ""},
        {"folder:(yes no)", "or('yes'[path], 'no'[path])", "textOperator", ""},
        {"has:thumbnails", "has.thumbnail=yes", "filter", ""},
        {"has:notes,GPS", "or(has.note=yes, has.gps=yes)", "filter", ""},
        {"has:colour", "'has:colour'", "word", "Could not read \"colour\" for has:"},
        {"orientation:Portrait", "orientation.portrait", "filter", ""},
        {"orientation:round", "'orientation:round'", "word", "Could not read \"round\" for orientation:"},
        // text fields
        {"name:\"a b\"", "'a b'[q,name]", "textOperator", ""},
        {"path:x", "'x'[path]", "textOperator", ""},
        {"meta:x", "'x'[metadata]", "textOperator", ""},
        {"tags:x", "'x'[tags]", "textOperator", ""},
        {"notes:x", "'x'[notes]", "textOperator", ""},
        {"body:x", "'x'[content]", "textOperator", ""},
        {"any:x", "'x'[all]", "textOperator", ""},
        {"contains:x", "'x'[name,contains]", "textOperator", ""},
        {"begins:x", "'x'[name,startsWith]", "textOperator", ""},
        {"suffix:x", "'x'[name,endsWith]", "textOperator", ""},
        {"exact:report", "'report'[name,exact]", "textOperator", ""},
        {"is:report", "'report'[name,exact]", "textOperator", ""},
        {"word:cat", "'cat'[wholeWord]", "textOperator", ""},
        {"re:^IMG_[0-9]+", "'^IMG_[0-9]+'[re]", "regex", ""},
        {"regex:\"a b\"", "'a b'[re]", "regex", ""},
        {"about:\"sunny day\"", "'sunny day'[q,sem]", "textOperator", ""},
        {"artist:Vale", "'Vale'[metadata,meta=artist]", "textOperator", ""},
        {"title:(a b)", "or('a'[metadata,meta=title], 'b'[metadata,meta=title])", "textOperator", ""},
        {"fuzzy:colour", "'colour'[fuzzy]", "textOperator", ""},
        {"typo:\"yes\"", "'yes'[fuzzy]", "textOperator", ""},
        // options
        {"case:yes", "none", "textOperator", ""},
        {"matchcase:0", "none", "textOperator", ""},
        {"diacritics:no", "none", "textOperator", ""},
        {"typo:off", "none", "textOperator", ""},
        {"case:perhaps", "'case:perhaps'", "word", "case: expects yes or no"},
        {"accents:perhaps", "'accents:perhaps'", "word", "diacritics: expects yes or no"},
        // not a filter: searched as plain text without a warning
        {"size:", "'size:'", "word", ""},
        {"kind:,,", "'kind:,,'", "word", ""},
        {"kind:()", "'kind:'", "word", ""},
        {"colour:red", "'colour:red'", "word", ""},
        {"Sizes:1", "'sizes:1'", "word", ""},
    };
    for (const FieldCase& c : cases) {
        const SearchQuery q = parse(QString::fromUtf8(c.word));
        EXPECT_EQ(describe(q.root), c.tree) << c.word;
        // Even a list with blanks such as "kind:(image video)" is one token. The check has to stop
        // the test on failure, since the lines below read element 0.
        ASSERT_EQ(q.tokens.size(), 1) << c.word;
        EXPECT_EQ(QueryToken::kindToRaw(q.tokens[0].kind).toStdString(), c.tokenKind) << c.word;
        // The token kind alone does not tell a failed value from an unknown field: "colour:red" is
        // also a "word" but stays valid. Only a word with an expected warning counts as invalid.
        const bool invalid = *c.diagnostic && std::string(c.tokenKind) == "word";
        EXPECT_EQ(q.tokens[0].valid, !invalid) << c.word;
        // An empty diagnostic has the zero character first, so this is false for cases that expect
        // no warning.
        if (*c.diagnostic) {
            ASSERT_EQ(q.diagnostics.size(), 1) << c.word;
            EXPECT_EQ(q.diagnostics[0].severity, QueryDiagnostic::Severity::warning) << c.word;
            EXPECT_EQ(q.diagnostics[0].message.toStdString(), c.diagnostic) << c.word;
            // The token's hint repeats the warning, so both places show the same text for the
            // word.
            EXPECT_EQ(q.tokens[0].hint, q.diagnostics[0].message) << c.word;
        } else {
            EXPECT_TRUE(q.diagnostics.isEmpty()) << c.word << ": " << test::describeDiagnostics(q);
        }
    }
}

TEST(FieldFilters, ReadDatesAgainstTheParsesInstantAndCalendar)
{
    // Berlin is UTC+2 in June and UTC+1 in January.
    const double june18 = utc(2025, 6, 17, 22);
    // Midnight in Berlin at the start of 19 June, and so the excluded end of "today".
    const double june19 = utc(2025, 6, 18, 22);
    struct Case {
        const char* word;
        // Filters are compared as values here, so both bounds are checked to the second and an
        // open bound must really be unset.
        FilterValue expected;
    };
    // "before:2024" ends where 2024 begins and "after:2024" begins where 2024 ends, so neither
    // includes a moment of that year. The bounds of 2024 lie at 23:00 UTC because Berlin has
    // winter time on 1 January, and those of June 2023 lie at 22:00 UTC.
    const Case cases[] = {
        {"mod:today", FilterValue::date(DateField::modified, {june18, june19})},
        {"date:today", FilterValue::date(DateField::modified, {june18, june19})},
        {"created:yesterday", FilterValue::date(DateField::created, {utc(2025, 6, 16, 22), june18})},
        {"firstseen:2024", FilterValue::date(DateField::added, {utc(2023, 12, 31, 23), utc(2024, 12, 31, 23)})},
        {"seen:>3d", FilterValue::date(DateField::lastseen, {utc(2025, 6, 15, 12, 30), std::nullopt})},
        {"shot:2023-06", FilterValue::date(DateField::taken, {utc(2023, 5, 31, 22), utc(2023, 6, 30, 22)})},
        {"before:2024", FilterValue::date(DateField::modified, {std::nullopt, utc(2023, 12, 31, 23)})},
        {"after:2024", FilterValue::date(DateField::modified, {utc(2024, 12, 31, 23), std::nullopt})},
    };
    for (const Case& c : cases) {
        const SearchQuery q = parse(QString::fromUtf8(c.word));
        // filter() may be read only from a filter node, so a missing root or a text term has to
        // stop the test here.
        ASSERT_TRUE(q.root && q.root->isFilter()) << c.word << " " << describe(q.root);
        EXPECT_EQ(q.root->filter(), c.expected) << c.word << " " << describe(q.root);
    }
    // A day that does not exist is refused and not moved into March. The whole word stays
    // searchable as text, and the warning names the field as typed.
    const SearchQuery bad = parse(QStringLiteral("modified:2024-02-30"));
    EXPECT_EQ(describe(bad.root), "'modified:2024-02-30'");
    EXPECT_EQ(test::describeDiagnostics(bad), "warning: Could not read \"2024-02-30\" for modified:");
}

TEST(FieldFilters, FiltersCarryTheTypedTextWithoutTheirSign)
{
    // Collects the raw text of the filters from the root down, children in order, and joins it
    // with bars. Two filters made from one word therefore show up as two entries.
    auto raws = [](const SearchQuery& q) {
        QStringList out;
        // The lambda calls itself, which needs a variable of a named type; with auto it could not
        // be used in its own body.
        std::function<void(const QueryNode&)> walk = [&](const QueryNode& n) {
            if (n.isFilter())
                out << n.raw();
            for (const QueryNode& c : n.children())
                walk(c);
        };
        // A query without conditions has no root and gives an empty text.
        if (q.root)
            walk(*q.root);
        return out.join(QLatin1Char('|'));
    };
    // The word splits into a width and a height filter, and each carries the complete word, not
    // its own half. The leading minus is left out of both.
    EXPECT_EQ(raws(parse(QStringLiteral("-dim:1920x1080"))), QStringLiteral("dim:1920x1080|dim:1920x1080"));
    EXPECT_EQ(raws(parse(QStringLiteral("+size:1kb"))), QStringLiteral("size:1kb"));
    // Each kind keeps the whole list with its parentheses and quotes, exactly as typed, and
    // without the exclamation mark.
    EXPECT_EQ(raws(parse(QStringLiteral("!kind:(image \"video\")"))), QStringLiteral("kind:(image \"video\")|kind:(image \"video\")"));
    // The field is recognised in any case, but the kept text is not lowered.
    EXPECT_EQ(raws(parse(QStringLiteral("Kind:Image"))), QStringLiteral("Kind:Image"));
}

TEST(FieldFilters, ValidatesRegularExpressionTermsOfFields)
{
    // The option changes how unquoted words are read, so the same unclosed parenthesis is an error
    // in one word and plain text in another.
    SearchOptions regex;
    regex.regex = true;
    // In regex mode unquoted words are patterns, but metadata-key terms are
    // not; a regex: term always is.
    const SearchQuery q = QueryParser::parse(QStringLiteral("name:a( artist:b( \"c(\""), regex, kNow, kBerlin);
    // All three words have an unclosed parenthesis, but only the name: word is a pattern. The
    // artist: word looks up a metadata key and the last one is quoted, so exactly one warning is
    // expected.
    EXPECT_EQ(test::describeDiagnostics(q), "warning: Invalid regular expression \"a(\"; it will match nothing.");
    // One token per word is needed before the three are read by index.
    ASSERT_EQ(q.tokens.size(), 3);
    // An invalid pattern marks its own token and leaves its neighbours valid.
    EXPECT_FALSE(q.tokens[0].valid);
    EXPECT_TRUE(q.tokens[1].valid);
    EXPECT_TRUE(q.tokens[2].valid);
    // The placeholder of an escaped star is validated as the star it stands for.
    const SearchQuery escaped = parse(QStringLiteral("re:\\*"));
    EXPECT_TRUE(escaped.diagnostics.isEmpty());
    // Without the backslash the star is a repeat sign with nothing before it to repeat, so the
    // pattern is invalid although the text differs by one character only.
    const SearchQuery star = parse(QStringLiteral("re:*"));
    EXPECT_EQ(test::describeDiagnostics(star), "warning: Invalid regular expression \"*\"; it will match nothing.");
}
