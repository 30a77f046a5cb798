/*
 * Gives English requests to NaturalLanguageQuery and compares the query text it writes, and the
 * readings it reports, with fixed tables. shouldInterpret is tested as a yes-or-no gate on the raw
 * text; interpret is called directly, with device hints and a fixed clock, and returns nothing
 * when it has no rewrite. Two tests pass the produced query on to QueryParser, which checks what
 * the query means and not just its spelling.
 */
#include "NaturalLanguageQuery.h"
#include "QueryParser.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

const CalendarSettings kUTC{QStringLiteral("UTC"), QStringLiteral("en_US"), std::nullopt};
// A fixed moment, so that relative words give the same query on any day: "photos this year" must
// become modified:2025.
const double kNow = test::utc(2025, 6, 18, 12, 30);

// Each hint gets the same id, so a table can tell devices apart only by label; the expected
// queries name them by label too.
NLDeviceHint device(const char* label, const char* location = "", QStringList tags = {})
{
    return {QStringLiteral("00000000-0000-0000-0000-000000000001"), QString::fromUtf8(label),
            QString::fromUtf8(location), std::move(tags)};
}

struct Case {
    const char* text;
    QList<NLDeviceHint> devices;
    const char* query;   // nullptr: not rewritten
    const char* reading; // labels joined with " | "
};

} // namespace

TEST(NaturalLanguageQuery, TellsPlainEnglishFromQuerySyntax)
{
    // Case and spacing decide here: "OR" in capitals is an operator while "or" is a word, and a
    // minus counts as syntax when it touches the word after it ("photos -beach") but not when it
    // stands alone ("photos - beach").
    const std::pair<const char*, bool> cases[] = {
        {"beach photos", true},
        {"  beach photos \n", true},
        {"beach", false},
        {"a b", false},
        {"abc", false},
        {"name:beach photos", false},
        {"photos at 10:30", true}, // a colon that starts no field name
        {"\"beach\" photos", false},
        {"beach* photos", false},
        {"beach? photos", false},
        {"beach OR photos", false},
        {"beach or photos", true},
        {"photos NOT beach", false},
        {"photos -beach", false},
        {"photos - beach", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NaturalLanguageQuery::shouldInterpret(QString::fromUtf8(text)), expected) << text;
}

TEST(NaturalLanguageQuery, RewritesRequestsWithReadingsInOrder)
{
    // The lists blue and plain serve the same request: "the blue one" picks "Blue Backup" from the
    // first, but no label in the second holds "blue", so the words stay in the query as text.
    const QList<NLDeviceHint> archive = {device("Archive 2")};
    const QList<NLDeviceHint> blue = {device("Backup"), device("Blue Backup")};
    const QList<NLDeviceHint> plain = {device("Backup"), device("Work")};
    // Query and reading follow different orders: "videos over 2 gb not beach" puts -beach at the
    // end of the query, yet its reading starts with the exclusion. Words that no rule takes are
    // left as search text, as in "kind:image red car".
    const Case cases[] = {
        {"beach holiday ideas", {}, nullptr, ""},
        {"beach", {}, nullptr, ""},
        {"name:beach photos", {}, nullptr, ""},
        {"photos from last week", {}, "kind:image modified:last-7-days", "photos | last 7 days"},
        {"videos over 2 gb not beach", {}, "kind:video size:>2gb -beach",
         "excluding \"beach\" | videos | larger than 2 GB"},
        {"smaller than 1.5g pdfs", {}, "kind:pdf size:<1.5gb", "PDFs | smaller than 1.5 GB"},
        {"Videos bigger than 700 MB", {}, "kind:video size:>700mb", "videos | larger than 700 MB"},
        {"photos from 2019", {}, "kind:image modified:2019", "photos | year 2019"},
        {"photos this year", {}, "kind:image modified:2025", "photos | this year"},
        {"beach photos", {}, "kind:image beach", "photos | named like \"beach\""},
        {"red car pictures", {}, "kind:image red car", "photos | text: red car"},
        {"photos or videos", {}, "kind:image videos", "photos | named like \"videos\""},
        {"zip files from yesterday", {}, "kind:archive modified:yesterday", "archives | yesterday"},
        {"documents about tax returns", {}, "kind:document meaning:\"tax returns\"",
         "documents | by meaning: tax returns"},
        {"songs talking about love", {}, "kind:audio meaning:\"love\"", "audio | by meaning: love"},
        {"photos about", {}, "kind:image", "photos"},
        {"invoices on the archive 2 drive", archive, "device:\"Archive 2\" invoices",
         "device Archive 2 | named like \"invoices\""},
        {"the blue one with photos", blue, "kind:image device:\"Blue Backup\"", "photos | device Blue Backup"},
        {"the blue one with photos", plain, "kind:image blue one", "photos | text: blue one"},
        {"photos not on any backup", {}, "kind:image singlecopy:yes", "photos | single copy only"},
        {"not connected drives", {}, "online:no", "offline"},
        {"plugged in drives", {}, "online:yes", "online only"},
        {"photos without people except beach", {}, "kind:image -beach -people",
         "excluding \"beach\" | excluding \"people\" | photos"},
    };
    for (const Case& c : cases) {
        const auto got = NaturalLanguageQuery::interpret(QString::fromUtf8(c.text), c.devices, kNow, kUTC);
        if (!c.query) {
            // The message reads got only when the expectation has failed, which is when got holds
            // a value.
            EXPECT_FALSE(got) << c.text << " gave " << got->query.toStdString();
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(got->query, QString::fromUtf8(c.query)) << c.text;
        EXPECT_EQ(got->reading.join(QStringLiteral(" | ")), QString::fromUtf8(c.reading)) << c.text;
        EXPECT_TRUE(got->ruleApplied) << c.text;
    }
}

TEST(NaturalLanguageQuery, FindsDevicesByPhraseNameLocationTagAndNickname)
{
    // Whichever way a device is found, the query names it by its label: "office shelf" is a
    // location and gives device:"Backup", "Red Case" is a tag and gives device:"Travel". "the red
    // disk" finds Travel by one word of that tag.
    const QList<NLDeviceHint> devices = {
        device("Backup", "office shelf"),
        device("Backup Pro"),
        device("Travel", "", {QStringLiteral("Red Case")}),
    };
    const Case cases[] = {
        // The longer label is tried first, so "backup pro" is not read as "backup".
        {"photos backup pro", devices, "kind:image device:\"Backup Pro\"", "photos | device Backup Pro"},
        {"photos backup", devices, "kind:image device:\"Backup\"", "photos | device Backup"},
        {"videos in the office shelf", devices, "kind:video device:\"Backup\"", "videos | device Backup"},
        {"videos on the red case drive", devices, "kind:video device:\"Travel\"", "videos | device Travel"},
        {"music from the red disk", devices, "kind:audio device:\"Travel\"", "audio | device Travel"},
        // A phrase that names no device leaves the text for the other steps.
        {"photos on the kitchen drive", devices, "kind:image kitchen", "photos | named like \"kitchen\""},
    };
    for (const Case& c : cases) {
        const auto got = NaturalLanguageQuery::interpret(QString::fromUtf8(c.text), c.devices, kNow, kUTC);
        if (!c.query) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(got->query, QString::fromUtf8(c.query)) << c.text;
        EXPECT_EQ(got->reading.join(QStringLiteral(" | ")), QString::fromUtf8(c.reading)) << c.text;
    }

    // A label with a quote and a backslash is escaped inside the quotes, so
    // the query names that very device.
    const QList<NLDeviceHint> tagged = {{QStringLiteral("id"), QStringLiteral("My \"Big\" C:\\ Disk"), QString(),
                                         {QStringLiteral("vault")}}};
    const auto viaTag = NaturalLanguageQuery::interpret(QStringLiteral("photos on the vault drive"), tagged, kNow, kUTC);
    ASSERT_TRUE(viaTag);
    EXPECT_EQ(viaTag->query, "kind:image device:\"My \\\"Big\\\" C:\\\\ Disk\"");
    // Parsing the query back undoes the escapes, so the filter must hold the label with its plain
    // quotes and single backslash, as one value.
    const SearchQuery q = QueryParser::parse(viaTag->query, SearchOptions{}, kNow, kUTC);
    EXPECT_EQ(test::describe(q.root), "and(kinds[image], strings.device[My \"Big\" C:\\ Disk])");
}

TEST(NaturalLanguageQuery, SeasonsCoverExactlyTheirThreeMonths)
{
    // from is the first instant of the season and to the first instant after it. Winter belongs to
    // the year it starts in: "winter 2019" runs from 1 December 2019 up to 1 March 2020, which
    // takes in 29 February 2020.
    const struct {
        const char* text;
        const char* query;
        double from;
        double to;
    } cases[] = {
        {"summer 2019 photos", "kind:image modified:2019-06..2019-08", test::utc(2019, 6, 1), test::utc(2019, 9, 1)},
        {"winter 2019 photos", "kind:image modified:2019-12..2020-02", test::utc(2019, 12, 1), test::utc(2020, 3, 1)},
        {"spring 2020 videos", "kind:video modified:2020-03..2020-05", test::utc(2020, 3, 1), test::utc(2020, 6, 1)},
        {"fall 2018 photos", "kind:image modified:2018-09..2018-11", test::utc(2018, 9, 1), test::utc(2018, 12, 1)},
        {"autumn 1999 photos", "kind:image modified:1999-09..1999-11", test::utc(1999, 9, 1), test::utc(1999, 12, 1)},
    };
    for (const auto& c : cases) {
        const auto got = NaturalLanguageQuery::interpret(QString::fromUtf8(c.text), {}, kNow, kUTC);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(got->query, QString::fromUtf8(c.query)) << c.text;
        // Takes the first two words, "summer 2019" out of "summer 2019 photos", so each text in
        // the table has to begin with the season and its year.
        const QString season = QString::fromUtf8(c.text).section(QLatin1Char(' '), 0, 1);
        EXPECT_EQ(got->reading.last(), season) << c.text;

        // The range ends where the season's last month ends: 1 September
        // itself is not summer.
        const SearchQuery q = QueryParser::parse(got->query, SearchOptions{}, kNow, kUTC);
        // The checks below index into the children, which needs an AND at the root; the date is
        // child 1 because the query writes kind: before modified:.
        ASSERT_TRUE(q.root && q.root->kind() == QueryNode::Kind::and_) << c.text;
        const auto* range = q.root->children()[1].filter().as<FilterValue::Date>();
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ(range->range.from, c.from) << c.text;
        EXPECT_EQ(range->range.to, c.to) << c.text;
    }
}
