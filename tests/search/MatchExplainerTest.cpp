/*
 * Checks the short reasons given for a search hit against a table of queries. Each case parses its
 * text, asks for the hints of one catalog row, with or without a device label, and compares the
 * whole list, so both wording and order count. Parsing and formatting share one fixed clock and
 * calendar, so the expected dates do not depend on the machine's time zone.
 */
#include "MatchExplainer.h"
#include "QueryParser.h"
#include "SearchFixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

CatalogRow imageRow()
{
    CatalogRow r;
    r.id = 1;
    r.path = QStringLiteral("Trips/Lisbon 2019/IMG_0042.jpg");
    r.name = QStringLiteral("IMG_0042.jpg");
    r.ext = QStringLiteral("jpg");
    r.kind = ItemKind::image;
    r.size = 2'500'000;
    // This moment is 22:13 in UTC and is what the "added" hint prints; read in a zone two hours
    // ahead, it would give the following day.
    r.firstSeen = test::at(1'700'000'000);
    r.lastSeen = test::at(1'710'000'000);
    return r;
}

CalendarSettings utcUS()
{
    CalendarSettings c;
    c.timeZoneID = QStringLiteral("UTC");
    c.locale = QStringLiteral("en_US");
    return c;
}

QStringList hints(const CatalogRow& row, const QString& query, std::optional<QString> label = std::nullopt)
{
    const SearchQuery q = QueryParser::parse(query, {}, 1'710'000'000, utcUS());
    return MatchExplainer::hints(row, q, label, utcUS());
}

TEST(MatchExplainer, HintsInTheirFixedOrder)
{
    const CatalogRow image = imageRow();
    CatalogRow undated = image;
    undated.modified.reset();
    CatalogRow dated = image;
    dated.modified = test::at(1'705'000'000); // 11 January 2024
    struct Case {
        // A reference, so the rows declared above must outlive the table.
        const CatalogRow& row;
        QString query;
        std::optional<QString> label;
        QStringList expected;
    } cases[] = {
        {image, "lisbon kind:image size:>1mb", std::nullopt, {"folder name", "kind: Image", "size 2.5 MB"}},
        {image, "img_0042", std::nullopt, {"name"}},
        {image, "jpg", std::nullopt, {"name"}},
        {image, "Image", std::nullopt, {"kind or extension"}},
        {image, "shelf", QStringLiteral("Blue Shelf Drive"), {"device name"}},
        {image, "shelf", std::nullopt, {"metadata, tags, notes or contents"}},
        {image, "content:invoice", std::nullopt, {"metadata, tags, notes or contents", "file contents"}},
        {undated, "modified:2024", std::nullopt, {}},
        {dated, "modified:2024", std::nullopt, {"modified Jan 11, 2024"}},
        {image, "kind:image kind:photo", std::nullopt, {"kind: Image"}},
        {image, "device:shelf", std::nullopt, {}},
        {image, "device:shelf", QStringLiteral("Shelf"), {"device: Shelf"}},
        {image, "ext:jpg tag:trip added:2023", std::nullopt, {"extension: .jpg", "tag", "added Nov 14, 2023"}},
        {image, "duplicate:yes singlecopy:yes", std::nullopt, {"copy on another device", "only copy"}},
        {image, "meaning:\"old town\"", std::nullopt, {"similar in meaning"}},
        {image, "-lisbon", std::nullopt, {}},
    };
    // "lisbon" occurs in the path but not in the name, hence "folder name"; "jpg" is both the
    // extension and part of the name, and the name wins.
    for (const auto& c : cases)
        EXPECT_EQ(hints(c.row, c.query, c.label), c.expected) << c.query.toStdString();
}

} // namespace
} // namespace qm
