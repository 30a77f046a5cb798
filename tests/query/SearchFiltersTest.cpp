/*
 * Checks the filter bar's value type, the raw names of orderings and availabilities, and the
 * lower-cased search text of a device, without opening a catalog. Filters are tested by changing
 * one field at a time and expecting activity, inequality and a hash of its own. Names are compared
 * as whole lists, so their order counts as well as their spelling.
 */
#include "CompileEnvironment.h"
#include "ResultSort.h"
#include "SearchContext.h"
#include "SearchFilters.h"

#include "QueryTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace qm;

TEST(SearchFilters, ActiveWhenAnyFieldDiffersFromItsDefault)
{
    EXPECT_FALSE(SearchFilters{}.isActive());
    // Each change is applied to a fresh default. The bounds are set to 0 because a bound of 0
    // counts as set and must not read like an absent one. A new field is covered only once it has
    // an entry here.
    std::vector<std::function<void(SearchFilters&)>> changes = {
        [](SearchFilters& f) { f.kinds.insert(ItemKind::image); },
        [](SearchFilters& f) { f.deviceIDs.insert(QStringLiteral("D")); },
        [](SearchFilters& f) { f.excludedDeviceIDs.insert(QStringLiteral("D")); },
        [](SearchFilters& f) { f.dateFrom = 0; },
        [](SearchFilters& f) { f.dateTo = 0; },
        [](SearchFilters& f) { f.minSize = 0; },
        [](SearchFilters& f) { f.maxSize = 0; },
        [](SearchFilters& f) { f.availability = Availability::offlineOnly; },
        [](SearchFilters& f) { f.includeRemoved = true; },
    };
    QSet<size_t> hashes{qHash(SearchFilters{})};
    for (size_t i = 0; i < changes.size(); ++i) {
        SearchFilters f;
        changes[i](f);
        EXPECT_TRUE(f.isActive()) << i;
        EXPECT_NE(f, SearchFilters{}) << i;
        hashes.insert(qHash(f));
    }
    // Nine changes and the default must give ten different hashes. So "D" among the wanted devices
    // may not hash like "D" among the excluded ones.
    EXPECT_EQ(hashes.size(), qsizetype(changes.size() + 1));
    // Sets compare as sets.
    SearchFilters a;
    a.deviceIDs = {QStringLiteral("B"), QStringLiteral("A")};
    SearchFilters b;
    b.deviceIDs = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(SearchFilters, RawValuesAreExact)
{
    QStringList sorts;
    for (ResultSort s : ResultSorts::allCases())
        sorts << ResultSorts::toRaw(s);
    EXPECT_EQ(sorts.join(QLatin1Char(',')), QStringLiteral("relevance,name,kind,size,modified,device,path,online,added"));
    EXPECT_EQ(ResultSorts::fromRaw(QStringLiteral("relevance")), ResultSort::relevance);
    // Lookup respects letter case, and a failed lookup gives no value instead of a default
    // ordering.
    EXPECT_EQ(ResultSorts::fromRaw(QStringLiteral("Relevance")), std::nullopt);
    EXPECT_EQ(ResultSorts::fromRaw(QString()), std::nullopt);

    QStringList availability;
    for (Availability a : Availabilities::allCases())
        availability << Availabilities::id(a);
    EXPECT_EQ(availability.join(QLatin1Char(',')), QStringLiteral("all,onlineOnly,offlineOnly"));
    EXPECT_EQ(Availabilities::fromRaw(QStringLiteral("onlineOnly")), Availability::onlineOnly);
    EXPECT_EQ(Availabilities::fromRaw(QStringLiteral("OnlineOnly")), std::nullopt);
}

TEST(SearchContext, HaystackKeepsEmptyPartsAndLowerCases)
{
    const QStringList tags = {QStringLiteral("Red"), QStringLiteral("Travel")};
    // The parts are joined by single spaces and empty ones keep their place: four empty parts
    // between "shelf a" and "red" leave five spaces.
    EXPECT_EQ(DeviceSearchInfo::makeHaystack(QStringLiteral("Blue Drive"), QStringLiteral("Shelf A"), {}, {}, {}, {}, tags),
              QStringLiteral("blue drive shelf a     red travel"));
    // Without tags the tag part is still there but empty, so the text ends in five spaces.
    // Lower-casing reaches letters beyond ASCII.
    EXPECT_EQ(DeviceSearchInfo::makeHaystack(QStringLiteral("Ärger"), QStringLiteral("Box"), {}, {}, {}, {}, {}),
              QStringLiteral("ärger box     "));
    EXPECT_EQ(DeviceSearchInfo::makeHaystack(QStringLiteral("L"), QStringLiteral("P"), QStringLiteral("N"),
                                             QStringLiteral("C-12"), QStringLiteral("Vendor"), QStringLiteral("M"), {}),
              QStringLiteral("l p n c-12 vendor m "));
}
