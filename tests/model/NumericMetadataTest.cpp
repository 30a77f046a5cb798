/*
 * Checks how displayed attribute text is turned into numbers, and how attribute groups are written
 * as JSON. NumericMetadata::derive looks up labels in named groups, while the QueryValues
 * functions parse single strings. In both, text that cannot be read gives an absent value and not
 * zero, which is why the tables hold optionals. The last two tests cover the encoder and the code
 * point order of strings.
 */
#include "AttributeGroups.h"
#include "NumberParsers.h"
#include "TextUtil.h"
#include "NumericMetadata.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm;

namespace {

// The table rows fill these fields by position, so {{}, {}, 187, 256} expects no width or height,
// a duration of 187 seconds and 256 kbps. Moving a field would shift the meaning of the rows.
struct Expect {
    std::optional<int64_t> width{}, height{};
    std::optional<double> duration{};
    std::optional<int64_t> bitrate{}, pages{};
    std::optional<QString> taken{};  // ISO text in UTC (the tests run in UTC)
};

} // namespace

TEST(NumericMetadata, DeriveTable)
{
    struct Case {
        const char* what;
        AttributeGroups groups;
        Expect expect;
    };
    // The first group that has the label decides, even when its text cannot be read: "1 x 2 x 3"
    // under Image blocks the Video resolution, but an Image group without Dimensions lets it
    // through. In the same way Video comes before Audio for the duration, Audio before Video for
    // the bitrate, and PDF before Spotlight for the pages. Durations are in seconds, so 1:02:03 is
    // 3600 + 120 + 3 = 3723. Bitrates are whole kbps, so 500 bps becomes 0, which is still a
    // present value.
    const Case cases[] = {
        {"dimensions with spaces", {{"Image", {{"Dimensions", "4032 x 3024"}}}}, {4032, 3024}},
        {"multiplication sign", {{"Image", {{"Dimensions", QStringLiteral("3840\u00D72160")}}}}, {3840, 2160}},
        {"pixel unit", {{"Image", {{"Dimensions", "640 x 480 px"}}}}, {640, 480}},
        {"pixel units on both", {{"Image", {{"Dimensions", "640px x 480px"}}}}, {640, 480}},
        {"x inside another unit splits", {{"Image", {{"Dimensions", "640 x 480 xp"}}}}, {}},
        {"three pieces block the video fallback",
         {{"Image", {{"Dimensions", "1 x 2 x 3"}}}, {"Video", {{"Resolution", "1920 x 1080"}}}}, {}},
        {"empty second piece", {{"Image", {{"Dimensions", "4032 x"}}}}, {}},
        {"unknown unit", {{"Image", {{"Dimensions", "4 cm x 3 cm"}}}}, {}},
        {"twenty-digit width stays absent", {{"Image", {{"Dimensions", "99999999999999999999 x 3"}}}}, {}},
        {"image group without the label falls back to video",
         {{"Image", {{"Color Model", "RGB"}}}, {"Video", {{"Resolution", "1280 x 720"}}}}, {1280, 720}},
        {"video only",
         {{"Video", {{"Resolution", "1920 x 1080"}, {"Duration", "1:02:03"}, {"Video Bitrate", "4500 kbps"}}}},
         {1920, 1080, 3723, 4500}},
        {"audio", {{"Audio", {{"Duration", "3:07"}, {"Bitrate", "256 kbps"}}}}, {{}, {}, 187, 256}},
        {"video bitrate label", {{"Video", {{"Bitrate", "128 kbps"}}}}, {{}, {}, {}, 128}},
        {"audio bitrate wins over video", {{"Audio", {{"Bitrate", "96 kbps"}}}, {"Video", {{"Video Bitrate", "4000 kbps"}}}},
         {{}, {}, {}, 96}},
        {"megabits truncated", {{"Video", {{"Video Bitrate", "1.5 Mbps"}}}}, {{}, {}, {}, 1500}},
        {"bits per second truncated toward zero", {{"Audio", {{"Bitrate", "500 bps"}}}}, {{}, {}, {}, 0}},
        {"unparsable video duration does not fall through",
         {{"Video", {{"Duration", "soon"}}}, {"Audio", {{"Duration", "3:07"}}}}, {}},
        {"pages", {{"PDF", {{"Pages", "12"}}}}, {{}, {}, {}, {}, 12}},
        {"pages trimmed", {{"PDF", {{"Pages", " 12 "}}}}, {{}, {}, {}, {}, 12}},
        {"pages with a tab and a no-break space", {{"PDF", {{"Pages", QStringLiteral("\t12\u00A0")}}}}, {{}, {}, {}, {}, 12}},
        {"pages with a sign", {{"PDF", {{"Pages", "+7"}}}}, {{}, {}, {}, {}, 7}},
        {"pages 12.0 blocks the fallback", {{"PDF", {{"Pages", "12.0"}}}, {"Spotlight", {{"Pages", "3"}}}}, {}},
        {"spotlight pages", {{"Spotlight", {{"Pages", "3"}}}}, {{}, {}, {}, {}, 3}},
        {"pages with a line break", {{"PDF", {{"Pages", "12\n"}}}}, {}},
        {"date taken", {{"Image", {{"Date Taken", "2021-05-03 14:22:01"}}}},
         {{}, {}, {}, {}, {}, QString("2021-05-03T14:22:01Z")}},
        {"camera form of the date", {{"Image", {{"Date Taken", "2021:05:03 14:22:01"}}}}, {}},
        {"only file and finder groups", {{"File", {{"Size", "12 KB"}}}, {"Finder", {{"Comment", "x"}}}}, {}},
        {"empty map", {}, {}},
    };
    for (const Case& c : cases) {
        const NumericMetadata m = NumericMetadata::derive(c.groups);
        EXPECT_EQ(m.width, c.expect.width) << c.what;
        EXPECT_EQ(m.height, c.expect.height) << c.what;
        EXPECT_EQ(m.duration, c.expect.duration) << c.what;
        EXPECT_EQ(m.bitrate, c.expect.bitrate) << c.what;
        EXPECT_EQ(m.pages, c.expect.pages) << c.what;
        // Presence is compared on its own, because the text comparison below runs only when both
        // sides hold a date and would otherwise pass over a missing one.
        EXPECT_EQ(m.taken.has_value(), c.expect.taken.has_value()) << c.what;
        if (m.taken && c.expect.taken) {
            // The conversion to UTC makes the ISO text end in Z, as the expected strings do.
            EXPECT_EQ(m.taken->toUTC().toString(Qt::ISODate), *c.expect.taken) << c.what;
        }
    }
    EXPECT_EQ(NumericMetadata::derive({}), NumericMetadata{});
    EXPECT_TRUE(NumericMetadata::derive({}).isEmpty());
}

TEST(NumericMetadata, EqualityIsFieldByField)
{
    NumericMetadata a, b;
    // A page count of 0 is a value and differs from the absent count in a.
    b.pages = 0;
    EXPECT_NE(a, b);
    a.duration = std::nan("");
    // After the copy all fields match, the absent page count included, so only the NaN can make
    // the two differ.
    b = a;
    EXPECT_NE(a, b);  // NaN equals nothing
}

TEST(QueryValues, SplitNumber)
{
    struct Case {
        QString text;
        std::optional<double> number;
        QString unit;
    };
    // Spaces are dropped, also inside the number, so "4 032" is 4032 and "12 k b" has the unit kb.
    // Units come back in lower case. A malformed number such as 1.2.3 gives no result instead of a
    // shorter number.
    const Case cases[] = {
        {"4032 ", 4032, ""},
        {"1080p", 1080, "p"},
        {"256 kbps", 256, "kbps"},
        {"x", {}, ""},
        {"", {}, ""},
        {"1.5 MB/s", 1.5, "mb/s"},
        {"4 032", 4032, ""},
        {"12 k b", 12, "kb"},
        {"1.2.3", {}, ""},
        {QStringLiteral("\u00BD"), {}, ""},  // a number character that is no decimal
        {"3a4", 3, "a4"},
    };
    for (const Case& c : cases) {
        auto r = QueryValues::splitNumber(c.text);
        // This must stop the test on a mismatch, since the block below reads c.number, which would
        // be empty if only the parser had found a number.
        ASSERT_EQ(r.has_value(), c.number.has_value()) << c.text.toStdString();
        if (r) {
            EXPECT_EQ(r->first, *c.number) << c.text.toStdString();
            EXPECT_EQ(r->second, c.unit) << c.text.toStdString();
        }
    }
}

TEST(QueryValues, DurationsAndBitrates)
{
    struct Case {
        QString text;
        std::optional<double> value;
    };
    // Values are seconds, and a bare number is taken as seconds too. Units can be chained, so
    // 1h30m is 3600 + 1800 = 5400. Unlike in bitrates, a space before the unit is not accepted,
    // and each part between colons needs digits.
    const Case durations[] = {
        {"90", 90}, {"90m", 5400}, {"1h30m", 5400}, {"1.5h", 5400}, {"90 m", {}},
        {"3:07", 187}, {"1:02:03", 3723}, {"1:2:3:4", {}}, {"1::3", {}}, {":30", {}},
        {" 2 MIN", {}}, {"2min", 120}, {"45secs", 45}, {"", {}}, {"h1", {}}, {"10x", {}},
    };
    for (const Case& c : durations)
        EXPECT_EQ(QueryValues::parseDuration(c.text), c.value) << c.text.toStdString();
    // Values are kbps and a bare number counts as kbps. The fraction is kept here, so 500 bps is
    // 0.5, where derive cuts it to 0.
    const Case bitrates[] = {
        {"256 kbps", 256}, {"1.5 Mbps", 1500}, {"500 bps", 0.5}, {"320", 320}, {"2 mbit", 2000},
        {"128 kb/s", 128}, {"44.1 khz", {}}, {"fast", {}},
    };
    for (const Case& c : bitrates)
        EXPECT_EQ(QueryValues::parseBitrate(c.text), c.value) << c.text.toStdString();
}

TEST(AttributeGroupsJSON, CompactSortedEscaped)
{
    AttributeGroups g;
    // Groups and labels are added out of order so that the sorting shows: Image before Audio, and
    // Path before Album.
    g["Image"]["Dimensions"] = "4032 x 3024";
    g["Audio"]["Path"] = "a/b \"q\"\n";
    g["Audio"]["Album"] = QStringLiteral("B\u00E9");
    g["a"]["x"] = "lower sorts after upper";
    EXPECT_EQ(AttributeGroupsJSON::encode(g),
              QStringLiteral(R"({"Audio":{"Album":"B)") + QStringLiteral("\u00E9") +
                  R"(","Path":"a\/b \"q\"\n"},"Image":{"Dimensions":"4032 x 3024"},"a":{"x":"lower sorts after upper"}})");
    // An empty map gives no JSON at all, not "{}".
    EXPECT_EQ(AttributeGroupsJSON::encode({}), std::nullopt);
    AttributeGroups broken;
    // A lone high surrogate has no valid UTF-8 form, and one such value makes the whole encoding
    // fail.
    broken["File"]["Name"] = QString(QChar(0xD800));
    EXPECT_EQ(AttributeGroupsJSON::encode(broken), std::nullopt);
}

TEST(AttributeGroupsJSON, CodePointOrder)
{
    // In UTF-16 this character starts with the unit D83D, which is below E000, so comparing unit
    // by unit would give the opposite order to the one expected here.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    const QString privateUse = QStringLiteral("\uE000");
    EXPECT_TRUE(codePointLess(privateUse, astral));
    EXPECT_FALSE(codePointLess(astral, privateUse));
    EXPECT_TRUE(codePointLess("B", "a"));
    EXPECT_TRUE(codePointLess("ab", "abc"));
    // Equal strings must not be less than each other, or the function could not serve as a sort
    // order.
    EXPECT_FALSE(codePointLess("abc", "abc"));
}
