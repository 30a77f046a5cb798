/*
 * Converts a search plan to and from ordered named values and describes those values as a schema.
 * Both directions and the schema take property names from one table by index, so what
 * generatedContent() writes reads back equal through fromContent(). The required reads rest on the
 * optional ones and add only the failure for a missing property. The partial plan uses the
 * optional reads directly, so it accepts gaps but not wrong types.
 */
#include "GeneratedSearchPlan.h"

#include <algorithm>

namespace qm {

namespace {

// Position is the contract: kDescriptions, the schema loop and the name(0) to name(6) calls all
// index this order, so an entry moved here must move in each of them.
const char* const kNames[] = {"kind", "fileExtension", "deviceLabel", "modifiedDateFilter",
                              "sizeFilter", "onlineOnly", "keywords"};

const char* const kDescriptions[] = {
    "Item kind: image, video, audio, pdf, document, spreadsheet, presentation, archive, folder, or empty string if "
    "any.",
    "File extension without dot (e.g. mov, cr3, pdf) or empty string.",
    "Cataloged drive label if mentioned, or empty string.",
    "Year or date filter such as 2019 or 2020..2022, or empty string.",
    "Size filter such as >100MB or <1GB, or empty string.",
    "True if the user only wants connected/mounted drives.",
    "Remaining search keywords or conceptual phrase.",
};

QString name(int i)
{
    return QLatin1String(kNames[i]);
}

QString typeError(const QString& property, const char* expected)
{
    return QStringLiteral("Property \"") + property + QStringLiteral("\" is not ") + QLatin1String(expected);
}

} // namespace

GeneratedContent::GeneratedContent(const Properties& properties, std::optional<GenerationID> id) : id_(std::move(id))
{
    for (const auto& [key, value] : properties) {
        // The list kind=pdf, keywords=tax, kind=image ends as kind=image, keywords=tax.
        auto existing = std::find_if(properties_.begin(), properties_.end(),
                                     [&k = key](const auto& p) { return p.first == k; });
        if (existing != properties_.end())
            existing->second = value;
        else
            properties_.append({key, value});
    }
}

const GeneratedContent::Value* GeneratedContent::find(const QString& name) const
{
    // The pointer leads into properties_, which only the constructor fills; null means missing,
    // which differs from a stored empty string.
    for (const auto& p : properties_)
        if (p.first == name)
            return &p.second;
    return nullptr;
}

std::optional<QString> GeneratedContent::optionalText(const QString& name) const
{
    const Value* v = find(name);
    if (!v)
        return std::nullopt;
    if (const QString* s = std::get_if<QString>(v))
        return *s;
    throw GeneratedContentError(typeError(name, "text"));
}

std::optional<bool> GeneratedContent::optionalBoolean(const QString& name) const
{
    const Value* v = find(name);
    if (!v)
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(v))
        return *b;
    throw GeneratedContentError(typeError(name, "a Boolean"));
}

QString GeneratedContent::text(const QString& name) const
{
    // This tests presence, not content: an empty string is a valid value and is returned.
    if (auto v = optionalText(name))
        return *v;
    throw GeneratedContentError(QStringLiteral("Missing property \"") + name + QLatin1Char('"'));
}

bool GeneratedContent::boolean(const QString& name) const
{
    // The optional is tested, not the Boolean in it, so a stored false is returned and not
    // reported as missing.
    if (auto v = optionalBoolean(name))
        return *v;
    throw GeneratedContentError(QStringLiteral("Missing property \"") + name + QLatin1Char('"'));
}

GenerationSchema GeneratedSearchPlan::generationSchema()
{
    GenerationSchema schema;
    schema.typeName = QStringLiteral("GeneratedSearchPlan");
    // Index 5 is onlineOnly, the one Boolean; the type given here must agree with the read in
    // fromContent().
    for (int i = 0; i < 7; ++i)
        schema.properties.append({name(i), QString::fromUtf8(kDescriptions[i]),
                                  i == 5 ? GeneratedValueType::boolean : GeneratedValueType::text, {}});
    return schema;
}

GeneratedContent GeneratedSearchPlan::generatedContent() const
{
    return GeneratedContent({
        {name(0), kind},
        {name(1), fileExtension},
        {name(2), deviceLabel},
        {name(3), modifiedDateFilter},
        {name(4), sizeFilter},
        {name(5), onlineOnly},
        {name(6), keywords},
    });
}

GeneratedSearchPlan GeneratedSearchPlan::fromContent(const GeneratedContent& c)
{
    GeneratedSearchPlan p;
    p.kind = c.text(name(0));
    p.fileExtension = c.text(name(1));
    p.deviceLabel = c.text(name(2));
    p.modifiedDateFilter = c.text(name(3));
    p.sizeFilter = c.text(name(4));
    p.onlineOnly = c.boolean(name(5));
    p.keywords = c.text(name(6));
    return p;
}

GeneratedSearchPlan::PartiallyGenerated GeneratedSearchPlan::PartiallyGenerated::fromContent(const GeneratedContent& c)
{
    PartiallyGenerated p;
    // Content without an id gets a fresh random one, so two partial plans read from the same such
    // content compare unequal.
    p.id = c.id().value_or(GenerationID{});
    p.kind = c.optionalText(name(0));
    p.fileExtension = c.optionalText(name(1));
    p.deviceLabel = c.optionalText(name(2));
    p.modifiedDateFilter = c.optionalText(name(3));
    p.sizeFilter = c.optionalText(name(4));
    p.onlineOnly = c.optionalBoolean(name(5));
    p.keywords = c.optionalText(name(6));
    return p;
}

} // namespace qm
