/*
 * Feeds typed text to the value readers of QueryValues and compares what they return with tables
 * of expected strings. The text() helpers turn a result into a string and an empty optional into
 * "absent", so accepted and refused input share one table. Inputs pass through QString::fromUtf8,
 * which lets rows hold non-ASCII bytes. The checks are EXPECT_EQ with the input streamed after
 * them, so one bad row is named and the remaining rows still run.
 */
#include "QueryTestSupport.h"
#include "QueryValues.h"

#include <gtest/gtest.h>

using namespace qm;
namespace QV = qm::QueryValues;

namespace {

// Being no template, this overload wins over the one below for a NumRange, so ranges are printed
// by test::describe and need no operator<<.
std::string text(const std::optional<NumRange>& r)
{
    return r ? test::describe(*r) : std::string("absent");
}

template <typename T> std::string text(const std::optional<T>& v)
{
    if (!v)
        return "absent";
    // Seventeen significant digits identify a double exactly. With the stream's default of six,
    // 1234567.0 would print as 1.23457e+06 and close values could look equal. Integers are not
    // affected by the precision.
    std::ostringstream o;
    o << std::setprecision(17) << *v;
    return o.str();
}

struct Row {
    const char* value;
    const char* expected;
};

} // namespace

TEST(NumberValues, SplitComparatorTakesTheLongestPrefixWithoutTrimming)
{
    struct C {
        const char* in;
        const char* op;
        const char* rest;
    };
    // The reversed spellings "=>" and "=<" come back as ">=" and "<=", so callers meet one form of
    // each. "!=" is no comparator and the whole text stays in rest, while "<>5" yields "<" and
    // leaves ">5" for the number reader to refuse. A leading blank also prevents a match.
    const C cases[] = {{"=>5", ">=", "5"}, {"=<5", "<=", "5"}, {">=5", ">=", "5"}, {"<=5", "<=", "5"},
                       {">5", ">", "5"},   {"<5", "<", "5"},   {"=5", "=", "5"},   {"!=5", "", "!=5"},
                       {"<>5", "<", ">5"}, {" >5", "", " >5"}, {"", "", ""}};
    for (const C& c : cases) {
        const auto [op, rest] = QV::splitComparator(QString::fromUtf8(c.in));
        EXPECT_EQ(op.toStdString(), c.op) << c.in;
        EXPECT_EQ(rest.toStdString(), c.rest) << c.in;
    }
}

TEST(NumberValues, ParseBoolKnowsOnlyItsWords)
{
    // Upper and lower case are treated alike. An empty optional differs from both true and false,
    // so a refused word cannot pass as "no".
    for (const char* yes : {"yes", "Yes", "ON", "Y", "true", "1"})
        EXPECT_EQ(QV::parseBool(QString::fromUtf8(yes)), true) << yes;
    for (const char* no : {"no", "off", "N", "0", "FALSE"})
        EXPECT_EQ(QV::parseBool(QString::fromUtf8(no)), false) << no;
    // Blanks are not trimmed here, and of the digits only 0 and 1 are words.
    for (const char* other : {"", "maybe", " yes", "yes ", "2"})
        EXPECT_EQ(QV::parseBool(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(NumberValues, ReadsByteSizesInDecimalAndBinaryUnits)
{
    // Units with an "i" count in powers of 1024, the others in powers of 1000: 2GiB is 2 * 1024^3,
    // 1.5GB is 1.5 * 1000^3. Blanks between digits are dropped, so "1 500 mb" is 1500 * 1000^2. A
    // fraction of a byte is lost: 0.0004kb is 0.4 bytes and gives 0. The upper limit lies between
    // 8999999tb, which is read, and 9000000tb, which is refused although 9 * 10^18 would still fit
    // a signed 64-bit integer.
    const Row cases[] = {
        {"500", "500"},
        {"1.5GB", "1500000000"},
        {"2GiB", "2147483648"},
        {"1 kb", "1000"},
        {"1 500 mb", "1500000000"},
        {"1.5kb", "1500"},
        {"0.0004kb", "0"},
        {"3t", "3000000000000"},
        {"1TiB", "1099511627776"},
        {"7 MiB", "7340032"},
        {".5k", "500"},
        {"5.b", "5"},
        {"8999999tb", "8999999000000000000"},
        // refused forms
        {"3kilobytes", "absent"},
        {"-1mb", "absent"},
        {"9000000tb", "absent"},
        {"1e3", "absent"},
        {"1.2.3", "absent"},
        {"1pb", "absent"},
        {"kb", "absent"},
        {"\xD9\xA3kb", "absent"}, // an Arabic-Indic digit
        {"\xC2\xBD" "kb", "absent"}, // a vulgar fraction
        {"", "absent"},
    };
    for (const Row& c : cases)
        EXPECT_EQ(text(QV::parseBytes(QString::fromUtf8(c.value))), c.expected) << c.value;
}

TEST(NumberValues, ReadsSizeRanges)
{
    // A bare size means equality, and outer blanks are ignored. Bounds given in the wrong order
    // are swapped, so "1gb..10mb" equals "10mb..1gb". One end may be left open but not both, a
    // comparator cannot be combined with "..", and one unreadable end refuses the whole range.
    const Row cases[] = {
        {">100mb", ">100000000"},
        {"10mb..1gb", ">=10000000,<=1000000000"},
        {"1gb..10mb", ">=10000000,<=1000000000"},
        {"..5kb", "<=5000"},
        {"5kb..", ">=5000"},
        {"=0", "=0"},
        {"=>1k", ">=1000"},
        {"<1KiB", "<1024"},
        {" 2k ", "=2000"},
        {"..", "absent"},
        {">1..5", "absent"},
        {"1k..x", "absent"},
        {"", "absent"},
    };
    for (const Row& c : cases)
        EXPECT_EQ(text(QV::parseSizeRange(QString::fromUtf8(c.value))), c.expected) << c.value;
}

TEST(NumberValues, ReadsDurationsInSeconds)
{
    // Colon parts count from the right: "1:30" is 60 + 30 = 90 seconds, "1:30:00" is 3600 + 1800 =
    // 5400. A trailing number without a unit is seconds even after hours, so "1h30" is 3600 + 30 =
    // 3630, not an hour and a half. Blanks inside the text are refused, unlike in byte sizes.
    const Row cases[] = {
        {"30", "30"},       {"30s", "30"},      {"2m", "120"},       {"90m", "5400"},    {"1:30", "90"},
        {"1:30:00", "5400"}, {"0:00:07.5", "7.5"}, {"1h30m", "5400"}, {"1h30", "3630"},  {"2.5h", "9000"},
        {"1Hour", "3600"}, {"1 hour", "absent"}, {"90 min", "absent"}, {"1h 30m", "absent"}, {"h1", "absent"}, {"1:2:3:4", "absent"},
        {"1: 30", "absent"}, {"", "absent"},    {"1x", "absent"},
    };
    for (const Row& c : cases)
        EXPECT_EQ(text(QV::parseDuration(QString::fromUtf8(c.value))), c.expected) << c.value;

    // parseRange takes the reader as a function pointer and handles comparator, ".." and swapping
    // itself, so the reader sees single values such as "1m" and "2m".
    const Row ranges[] = {{">1h", ">3600"}, {"1m..2m", ">=60,<=120"}, {"<=1:30", "<=90"}, {"2m..1m", ">=60,<=120"}};
    for (const Row& c : ranges)
        EXPECT_EQ(text(QV::parseRange(QString::fromUtf8(c.value), &QV::parseDuration)), c.expected) << c.value;
}

TEST(NumberValues, ReadsBitRatesAndCounts)
{
    // Results are in kilobits per second, also the default for a bare number: 1.5mbps is 1.5 *
    // 1000, 128000bps is 128000 / 1000.
    const Row bitrates[] = {{"320", "320"},     {"320kbps", "320"}, {"320 kb/s", "320"}, {"1.5mbps", "1500"},
                            {"2 Mbit", "2000"}, {"128000bps", "128"}, {"320kbits", "absent"}, {"fast", "absent"}};
    for (const Row& c : bitrates)
        EXPECT_EQ(text(QV::parseBitrate(QString::fromUtf8(c.value))), c.expected) << c.value;

    // The unit word is dropped without scaling. "k" is no multiplier here, so "4k" is refused
    // instead of becoming 4000.
    const Row counts[] = {{"1920px", "1920"}, {"10 pages", "10"}, {"1 page", "1"}, {"3p", "3"},
                          {"12", "12"},       {"4k", "absent"},   {"-3", "absent"}, {"px", "absent"}};
    for (const Row& c : counts)
        EXPECT_EQ(text(QV::parseCount(QString::fromUtf8(c.value))), c.expected) << c.value;

    // The first ".." wins, so three dots read as 1 and .5, swapped.
    EXPECT_EQ(text(QV::parseRange(QStringLiteral("1...5"), &QV::parseCount)), ">=0.5,<=1");
}

TEST(NumberValues, ReadsDimensions)
{
    // One comparator covers both axes. The ends of a range are sorted for width and height
    // separately, so "4000x3000..1000x800" becomes 1000 to 4000 by 800 to 3000. Unlike sizes,
    // dimensions allow no open end. "1920pxx1080px" fails because its four "x" give more than two
    // parts. The multiplication sign row is written as two literals because \x97 would otherwise
    // take the digits of 1080 into the escape.
    const Row cases[] = {
        {"1920x1080", "=1920 =1080"},
        {"1920\xC3\x97" "1080", "=1920 =1080"},
        {"1920X1080", "=1920 =1080"},
        {" 1920 x 1080 ", "=1920 =1080"},
        {">1920x1080", ">1920 >1080"},
        {">=3840x2160", ">=3840 >=2160"},
        {"<1280x720", "<1280 <720"},
        {"<=1280x720", "<=1280 <=720"},
        {"4000x3000..1000x800", ">=1000,<=4000 >=800,<=3000"},
        {"1280x720..1920x1080", ">=1280,<=1920 >=720,<=1080"},
        {"10px10p", "=10 =10"}, // split at every "x" first: "10p" and "10p"
        {"1920", "absent"},
        {"x1080", "absent"},
        {"1920pxx1080px", "absent"},
        {"1920x1080x3", "absent"},
        {"1920x1080..", "absent"},
        {"", "absent"},
    };
    for (const Row& c : cases) {
        const auto d = QV::parseDimensionRanges(QString::fromUtf8(c.value));
        const std::string got = d ? test::describe(d->first) + " " + test::describe(d->second) : "absent";
        EXPECT_EQ(got, c.expected) << c.value;
    }
}
