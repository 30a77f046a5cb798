#include "PlaceNamer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cmath>
#include <memory>
#include <limits>
#include <thread>
#include <vector>

using namespace qm;

namespace {

// The lookup's own distance for a place as the table stores it (32-bit).
double distanceKm(double lat, double lon, float placeLat, float placeLon)
{
    const double r = M_PI / 180.0;
    const double dPhi = (double(placeLat) - lat) * r;
    const double dLambda = (double(placeLon) - lon) * r;
    const double s1 = std::sin(dPhi / 2);
    const double s2 = std::sin(dLambda / 2);
    const double a = s1 * s1 + std::cos(lat * r) * std::cos(double(placeLat) * r) * s2 * s2;
    return 12742.0 * std::asin(std::min(std::sqrt(a), 1.0));
}

// The latitude `km` north of `lat` on a meridian.
double north(double lat, double km) { return lat + km / 6371.0 * 180.0 / M_PI; }

QString line(double lat, double lon, const char* name, const char* region = "", const char* cc = "NO")
{
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
        .arg(QString::number(lat, 'g', 10), QString::number(lon, 'g', 10), QString::fromUtf8(name),
             QString::fromUtf8(region), QString::fromUtf8(cc));
}

std::unique_ptr<PlaceNamer> namerFor(const QString& table)
{
    auto namer = std::make_unique<PlaceNamer>(std::nullopt);
    namer->load(table);
    return namer;
}

} // namespace

TEST(PlaceNamer, RadiusIsStrictAndOnlyTheNineCellsAreSearched)
{
    const double lat = 10.5, lon = 20.5;
    const float nearLat = float(north(lat, 119.9));
    auto near = namerFor(line(nearLat, lon, "Near"));
    EXPECT_EQ(near->name(lat, lon, 120), QStringLiteral("Near, Norway"));

    // Exactly the radius away is outside it; a hair more radius takes it in.
    const float edgeLat = float(north(lat, 120));
    auto edge = namerFor(line(edgeLat, lon, "Edge"));
    const double d = distanceKm(lat, lon, edgeLat, float(lon));
    EXPECT_NEAR(d, 120, 0.01);
    EXPECT_FALSE(edge->name(lat, lon, d));
    EXPECT_TRUE(edge->name(lat, lon, std::nextafter(d, 1e9)));
    EXPECT_FALSE(namerFor(line(float(north(lat, 120.1)), lon, "Far"))->name(lat, lon, 120));

    // About 112 km apart, but row 12 lies outside the searched block.
    auto outside = namerFor(line(12.0, lon, "Row twelve"));
    EXPECT_FALSE(outside->name(10.99, lon, 120));
    EXPECT_TRUE(outside->name(11.0, lon, 120));
}

TEST(PlaceNamer, WrapsAroundTheAntimeridianAndStopsAtThePoles)
{
    auto eastOnly = namerFor(line(0.5, -179.95, "East of the line", "", "FJ"));
    EXPECT_EQ(eastOnly->name(0.5, 179.9, 120), QStringLiteral("East of the line, Fiji"));
    auto westOnly = namerFor(line(0.5, 179.95, "West of the line", "", "FJ"));
    EXPECT_EQ(westOnly->name(0.5, -179.9, 120), QStringLiteral("West of the line, Fiji"));
    EXPECT_EQ(westOnly->name(0.5, 180, 120), QStringLiteral("West of the line, Fiji"));

    auto namer = namerFor(line(89.5, 0.5, "Pole camp", "", "XX"));
    EXPECT_EQ(namer->name(90, 0.5, 120), QStringLiteral("Pole camp, XX"));
    EXPECT_EQ(namer->name(90, 180, 120), std::nullopt); // 56 km away, but in a column of cells not searched
}

TEST(PlaceNamer, PlaceTextAndTieBreak)
{
    const struct {
        QString table;
        const char* expected;
    } cases[] = {
        {line(59.91, 10.75, "Oslo", "Oslo", "NO"), "Oslo, Norway"},
        {line(59.91, 10.75, "Fornebu", "", "NO"), "Fornebu, Norway"},
        {line(59.91, 10.75, "Asker", "Viken", "NO"), "Asker, Viken, Norway"},
        {line(59.91, 10.75, "Nowhere", "Somewhere", "QQ"), "Nowhere, Somewhere, QQ"},
        {line(59.91, 10.75, "Lowercase", "", "se"), "Lowercase, Sweden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namerFor(c.table)->name(59.91, 10.75, 120), QString::fromUtf8(c.expected)) << c.expected;

    // Same cell, same distance west and east: the earlier line wins.
    EXPECT_EQ(namerFor(line(59.91, 10.2, "West") + line(59.91, 10.8, "East"))->name(59.91, 10.5, 120),
              QStringLiteral("West, Norway"));
    EXPECT_EQ(namerFor(line(59.91, 10.8, "East") + line(59.91, 10.2, "West"))->name(59.91, 10.5, 120),
              QStringLiteral("East, Norway"));
    // In different cells, the western column is searched first.
    EXPECT_EQ(namerFor(line(59.91, 11.05, "East") + line(59.91, 10.45, "West"))->name(59.91, 10.75, 120),
              QStringLiteral("West, Norway"));
}

TEST(PlaceNamer, GazetteerLines)
{
    const QString table = QStringLiteral(
        "latitude\tlongitude\tname\tregion\tcc\n"  // a header is a line whose number does not parse
        "1.5\t2.5\tLF\tR\tNO\n"
        "1.5\t2.5\tCRLF\tR\tNO\r\n"
        "1.5\t2.5\tCR\tR\tNO\r"
        "1.5\t2.5\tLS\tR\tNO\u2028"
        "+1.5\t-2.5e0\tSigns\t\tNO\n"
        "1.5\t2.5\tSix\tR\tNO\textra\n"
        "1.5\t2.5\tFour\tR\n"
        " 1.5\t2.5\tBlank\tR\tNO\n"
        "1,5\t2.5\tComma\tR\tNO\n"
        "inf\t2.5\tInfinite\tR\tNO\n"
        "nan\t2.5\tNaN\tR\tNO\n"
        "0x1p0\t2.5\tHex\tR\tNO\n"
        "\n"
        "1.5\t2.5\t  spaced  \t\tNO");
    QStringList names;
    for (const PlaceNamer::City& city : PlaceNamer::parse(table))
        names << city.name;
    EXPECT_EQ(names, (QStringList {"LF", "CRLF", "CR", "LS", "Signs", "Six", "  spaced  "}));
    const auto cities = PlaceNamer::parse(table);
    EXPECT_EQ(cities[4].lat, 1.5f);
    EXPECT_EQ(cities[4].lon, -2.5f);
    EXPECT_EQ(cities[5].cc, QStringLiteral("NO"));
}

// The loaded table is read from the file's own UTF-8 bytes: every line break
// the parser knows ends a line there too, and names keep their letters.
TEST(PlaceNamer, LoadedTableBreaksLinesAndKeepsNamesAsTheParserDoes)
{
    const struct {
        const char* name;
        QString lineBreak;
    } breaks[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"CR", "\r"}, {"VT", "\v"}, {"FF", "\f"},
                  {"NEL", QStringLiteral("\u0085")}, {"LS", QStringLiteral("\u2028")}, {"PS", QStringLiteral("\u2029")}};
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.name);
        const QString table = QStringLiteral("10.5\t20.5\tFirst\tR\tNO") + b.lineBreak
            + QStringLiteral("30.5\t40.5\tSant Julià de Lòria\tÅland\tNO") + b.lineBreak;
        const auto namer = namerFor(table);
        EXPECT_EQ(namer->name(10.5, 20.5, 10), QStringLiteral("First, R, Norway"));
        EXPECT_EQ(namer->name(30.5, 40.5, 10), QStringLiteral("Sant Julià de Lòria, Åland, Norway"));
        EXPECT_EQ(PlaceNamer::parse(table).size(), 2);
    }
    // A byte order mark at the start of the file is no part of its first line.
    qm::test::TempDir dir;
    QFile file(dir.file(QStringLiteral("Places.tsv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF" "10.5\t20.5\tFirst\tR\tNO\n");
    file.close();
    PlaceNamer fromFile(file.fileName());
    EXPECT_EQ(fromFile.name(10.5, 20.5, 10), QStringLiteral("First, R, Norway"));
}

// The table keeps each region once for all its places and orders places by
// cell: every place must still answer with its own name and region, and
// places of one cell in line order.
TEST(PlaceNamer, PlacesSharingRegionsAndCellsKeepTheirOwnNames)
{
    const struct {
        double lat, lon;
        const char* name;
        const char* region;
        const char* cc;
        const char* expected;
    } places[] = {
        {59.91, 10.75, "Oslo", "Oslo", "NO", "Oslo, Norway"},
        {-33.9, 18.4, "Cape Town", "Western Cape", "ZA", "Cape Town, Western Cape, South Africa"},
        {59.2, 10.1, "Sandefjord", "Vestfold", "NO", "Sandefjord, Vestfold, Norway"},
        {59.6, 10.6, "Drøbak", "Viken", "NO", "Drøbak, Viken, Norway"},
        {59.3, 10.2, "Tønsberg", "Vestfold", "NO", "Tønsberg, Vestfold, Norway"},
        {59.4, 18.1, "Vestfold", "Vestfold", "SE", "Vestfold, Sweden"},
        {59.7, 10.3, "Holmestrand", "", "NO", "Holmestrand, Norway"},
        {-33.5, 18.7, "Malmesbury", "Western Cape", "ZA", "Malmesbury, Western Cape, South Africa"},
        {59.5, 10.4, "Horten", "Vestfold", "", "Horten, Vestfold"},
        {59.8, 10.5, "Asker", "Viken", "NO", "Asker, Viken, Norway"},
    };
    QString table;
    for (const auto& p : places)
        table += line(p.lat, p.lon, p.name, p.region, p.cc);
    // A later place at the very spot of an earlier one of the same cell is
    // never the answer: the first in line order wins a tie.
    table += line(59.2, 10.1, "Later at Sandefjord", "Vestfold", "NO");
    // Positions off the globe are kept out of every cell.
    table += line(1000.5, 10.1, "Nowhere", "", "NO") + line(-100.5, -2000, "Nowhere", "", "NO");
    const auto namer = namerFor(table);
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(namer->name(p.lat, p.lon, 1), QString::fromUtf8(p.expected));
    }
    EXPECT_FALSE(namer->name(0, 0, 100));
    EXPECT_FALSE(namer->name(90, 10.1, 1000));
    EXPECT_FALSE(namer->name(-90, -180, 1000));
}

TEST(PlaceNamer, LoadsTheFileOnceAndOnlyForValidPositions)
{
    qm::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("Places.tsv"));
    auto writeTable = [&](const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    writeTable(line(59.91, 10.75, "Oslo", "Oslo"));
    PlaceNamer namer(path);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [lat, lon] : {std::pair {91.0, 0.0}, {-90.5, 0.0}, {0.0, 180.5}, {nan, 0.0}, {0.0, nan},
                            {std::numeric_limits<double>::infinity(), 0.0}})
        EXPECT_FALSE(namer.name(lat, lon, 120));
    EXPECT_EQ(namer.fileReads(), 0);

    EXPECT_EQ(namer.name(59.9, 10.7, 120), QStringLiteral("Oslo, Norway"));
    writeTable(line(59.91, 10.75, "Changed"));
    EXPECT_EQ(namer.name(59.9, 10.7, 120), QStringLiteral("Oslo, Norway"));
    EXPECT_FALSE(namer.name(0, 0, 120));
    EXPECT_EQ(namer.fileReads(), 1);

    // A missing or undecodable gazetteer is tried once, then every lookup is empty.
    PlaceNamer missing(dir.file(QStringLiteral("none.tsv")));
    EXPECT_FALSE(missing.name(59.9, 10.7, 120));
    EXPECT_FALSE(missing.name(59.9, 10.7, 120));
    EXPECT_EQ(missing.fileReads(), 1);
    QFile bad(dir.file(QStringLiteral("bad.tsv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("59.91\t10.75\tOsl\xFF\t\tNO\n");
    bad.close();
    PlaceNamer undecodable(bad.fileName());
    EXPECT_FALSE(undecodable.name(59.9, 10.7, 120));
    EXPECT_FALSE(undecodable.name(59.9, 10.7, 120));
    EXPECT_EQ(undecodable.fileReads(), 1);
    PlaceNamer none(std::nullopt);
    EXPECT_FALSE(none.name(59.9, 10.7, 120));
}

// Captures that meet their first photo with a position at the same moment
// share one reading of the file: each its own would hold the whole text and
// index at once, at a scan's busiest time.
TEST(PlaceNamer, CapturesStartingTogetherReadTheFileOnce)
{
    qm::test::TempDir dir;
    QFile file(dir.file(QStringLiteral("Places.tsv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20000; ++i)
        file.write(line(-60 + i * 0.006, 100.5, "Somewhere").toUtf8());
    file.write(line(59.91, 10.75, "Oslo", "Oslo").toUtf8());
    file.close();
    PlaceNamer namer(file.fileName());
    constexpr int threads = 8;
    std::atomic<int> ready {0};
    std::vector<std::optional<QString>> answers(threads);
    std::vector<std::thread> lookups;
    for (int t = 0; t < threads; ++t)
        lookups.emplace_back([&, t] {
            ++ready;
            while (ready.load() < threads)
                std::this_thread::yield();
            answers[size_t(t)] = namer.name(59.9, 10.7, 120);
        });
    for (auto& lookup : lookups)
        lookup.join();
    EXPECT_EQ(namer.fileReads(), 1);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, QStringLiteral("Oslo, Norway"));
}

TEST(PlaceNamer, BundledGazetteerKnowsRealPlaces)
{
    const auto path = PlaceNamer::bundledDataPath();
    if (!path)
        GTEST_SKIP() << "no Places.tsv was built (run ./dev setup)";
    PlaceNamer namer(*path);
    const auto oslo = namer.name(59.9139, 10.7522, 120);
    ASSERT_TRUE(oslo);
    EXPECT_TRUE(oslo->startsWith(QStringLiteral("Oslo"))) << oslo->toStdString();
    EXPECT_TRUE(oslo->endsWith(QStringLiteral(", Norway"))) << oslo->toStdString();
    EXPECT_FALSE(namer.name(-48.876667, -123.393333, 120)); // the ocean pole of inaccessibility
}

// A photo taken in the heart of a city is named after the city, with its
// region and country, never after the quarter it was taken in.
TEST(PlaceNamer, CityCentresAreNamedAfterTheirCity)
{
    const auto path = PlaceNamer::bundledDataPath();
    if (!path)
        GTEST_SKIP() << "no Places.tsv was built (run ./dev setup)";
    PlaceNamer namer(*path);
    const struct {
        double lat, lon;
        const char* city;
        const char* country;
    } centres[] = {
        {41.9028, 12.4964, "Rome", "Italy"},          {52.3676, 4.9041, "Amsterdam", "Netherlands"},
        {48.8566, 2.3522, "Paris", "France"},         {51.5072, -0.1276, "London", "United Kingdom"},
        {52.5200, 13.4050, "Berlin", "Germany"},      {40.4168, -3.7038, "Madrid", "Spain"},
        {48.2082, 16.3738, "Vienna", "Austria"},      {50.0755, 14.4378, "Prague", "Czechia"},
        {38.7223, -9.1393, "Lisbon", "Portugal"},     {35.6762, 139.6503, "Tokyo", "Japan"},
        {40.7128, -74.0060, "New York City", "United States"}, {-33.8688, 151.2093, "Sydney", "Australia"},
        {41.0082, 28.9784, "Istanbul", "Turkey"},     {41.3874, 2.1686, "Barcelona", "Spain"},
        {43.6532, -79.3832, "Toronto", "Canada"},     {19.4326, -99.1332, "Mexico City", "Mexico"},
    };
    for (const auto& c : centres) {
        const auto place = namer.name(c.lat, c.lon, 120);
        ASSERT_TRUE(place) << c.city;
        EXPECT_TRUE(place->startsWith(QString::fromUtf8(c.city) + QStringLiteral(", "))) << place->toStdString();
        EXPECT_TRUE(place->endsWith(QStringLiteral(", ") + QString::fromUtf8(c.country))) << place->toStdString();
    }
}
