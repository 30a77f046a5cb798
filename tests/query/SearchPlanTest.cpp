/*
 * Checks the search plan in its three forms, as a schema, as complete content and as partly
 * generated content, and then the availability report of the on-device model. Schema and content
 * must list the same seven properties in the same order. A complete plan refuses a missing
 * property, while a partial one leaves the field absent; a value of the wrong type is refused by
 * both. No test here asks a model for a plan.
 */
#include "FoundationModelAssist.h"
#include "GeneratedSearchPlan.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(SearchPlan, SchemaHasTheSevenDescribedPropertiesInOrder)
{
    const GenerationSchema schema = GeneratedSearchPlan::generationSchema();
    EXPECT_FALSE(schema.description);
    // Stops the test at a wrong size, because the descriptions below are read by index up to 6.
    ASSERT_EQ(schema.properties.size(), 7);
    QStringList names;
    for (const auto& p : schema.properties) {
        names << p.name;
        EXPECT_TRUE(p.guides.isEmpty()) << p.name.toStdString();
        // One property is a boolean and the other six are text. An open choice such as the kind is
        // therefore expressed by an empty string.
        EXPECT_EQ(p.type, p.name == QLatin1String("onlineOnly") ? GeneratedValueType::boolean
                                                                : GeneratedValueType::text);
    }
    EXPECT_EQ(names.join(','), "kind,fileExtension,deviceLabel,modifiedDateFilter,sizeFilter,onlineOnly,keywords");
    EXPECT_EQ(schema.properties[0].description, "Item kind: image, video, audio, pdf, document, spreadsheet, "
                                                "presentation, archive, folder, or empty string if any.");
    EXPECT_EQ(schema.properties[5].description, "True if the user only wants connected/mounted drives.");
    EXPECT_EQ(schema.properties[6].description, "Remaining search keywords or conceptual phrase.");
}

TEST(SearchPlan, ContentRoundTripsAndReportsTheFirstBadProperty)
{
    GeneratedSearchPlan plan{QStringLiteral("video"), QStringLiteral("mov"), QStringLiteral("Archive 2"),
                             QStringLiteral("2019"), QStringLiteral(">1GB"), true, QStringLiteral("wedding")};
    const GeneratedContent content = plan.generatedContent();
    // A plan has no generation id to pass on, so content made from it carries none.
    EXPECT_FALSE(content.id());
    QStringList names;
    for (const auto& [name, value] : content.properties())
        names << name;
    EXPECT_EQ(names.join(','), "kind,fileExtension,deviceLabel,modifiedDateFilter,sizeFilter,onlineOnly,keywords");
    EXPECT_EQ(GeneratedSearchPlan::fromContent(content), plan);

    // Of two equal names the later value wins.
    const GeneratedContent twice({{QStringLiteral("kind"), QStringLiteral("a")}, {QStringLiteral("kind"), QStringLiteral("b")}});
    ASSERT_EQ(twice.properties().size(), 1);
    EXPECT_EQ(twice.text(QStringLiteral("kind")), "b");

    GeneratedContent::Properties props = content.properties();
    // Index 2 is deviceLabel. The other six stay in place, so the message can name no property but
    // this one.
    props.removeAt(2);
    // The exception is caught by hand because its message is compared; EXPECT_THROW would check
    // the type alone.
    try {
        GeneratedSearchPlan::fromContent(GeneratedContent(props));
        FAIL() << "a missing property must not read";
    } catch (const GeneratedContentError& e) {
        EXPECT_EQ(e.message(), "Missing property \"deviceLabel\"");
    }
    props = content.properties();
    // Index 5 is onlineOnly. A text in its place is an error and is not converted to a boolean.
    // The properties were copied anew above, so the one removed earlier is back.
    props[5].second = QStringLiteral("yes");
    EXPECT_THROW(GeneratedSearchPlan::fromContent(GeneratedContent(props)), GeneratedContentError);
}

TEST(SearchPlan, PartialPlanKeepsMissingFieldsAbsentAndItsGenerationID)
{
    const GeneratedContent early({{QStringLiteral("kind"), QStringLiteral("image")}});
    // The same content is read twice, which shows that an id made up for it belongs to the reading
    // and not to the content.
    const auto a = GeneratedSearchPlan::PartiallyGenerated::fromContent(early);
    const auto b = GeneratedSearchPlan::PartiallyGenerated::fromContent(early);
    EXPECT_EQ(a.kind, "image");
    EXPECT_FALSE(a.onlineOnly); // absent, not false
    EXPECT_FALSE(a.keywords);
    EXPECT_NE(a.id, b.id); // a new id for content without one

    const GenerationID id;
    const GeneratedContent withID({{QStringLiteral("onlineOnly"), false}}, id);
    const auto c = GeneratedSearchPlan::PartiallyGenerated::fromContent(withID);
    EXPECT_EQ(c.id, id);
    // A false that was sent is a value, in contrast to the absent field of the early content.
    EXPECT_EQ(c.onlineOnly, false);

    // Partial reading tolerates a field that has not arrived, not one of the wrong type: keywords
    // must be text.
    EXPECT_THROW(GeneratedSearchPlan::PartiallyGenerated::fromContent(
                     GeneratedContent({{QStringLiteral("keywords"), true}})),
                 GeneratedContentError);
}

TEST(SearchPlan, OnDeviceModelIsNeverAvailableHere)
{
    const auto status = FoundationModelAssist::availabilityStatus();
    // Being unavailable is the expected state on Linux, reported as a status with a readable
    // summary and not as an exception.
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.summary, "The on-device language model is not available on Linux. Fast rule parser and meaning "
                              "search remain active.");
}
