/*
 * Checks how the default scan options are kept as JSON under one preference key. Loading falls
 * back to the built-in options when the set is missing or cannot be decoded, and then leaves the
 * store as it is. A set without a profile is given one and written back in full. The fixture
 * writes raw JSON past saveDefaults, so the tests can plant sets that it would not produce.
 */
#include "Defaults.h"
#include "ScanOptions.h"
#include "TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

struct Stored {
    test::TempDir dir;
    // Must stay below dir: members are built in the order of declaration, and the path comes from
    // the folder.
    Defaults defaults{dir.file("prefs.conf")};

    void store(const QByteArray& json) { defaults.setJsonData("scanOptionsDefaults", json); }
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(defaults.jsonData("scanOptionsDefaults").value_or("")).object();
    }
};

} // namespace

TEST(ScanOptionsDefaults, MissingOrUndecodableSetGivesBuiltInsAndStaysStored)
{
    Stored s;
    EXPECT_EQ(ScanOptions::loadDefaults(s.defaults), ScanOptions());
    EXPECT_FALSE(s.defaults.contains("scanOptionsDefaults")) << "loading writes nothing";

    // The first two are valid JSON with an unknown name in them, the third is no JSON; all must be
    // treated alike.
    for (const QByteArray bad : {QByteArray(R"({"hashMode":"fast"})"), QByteArray(R"({"profile":"turbo"})"),
                                 QByteArray("garbage")}) {
        s.store(bad);
        EXPECT_EQ(ScanOptions::loadDefaults(s.defaults), ScanOptions()) << bad.constData();
        EXPECT_EQ(s.defaults.jsonData("scanOptionsDefaults"), bad) << "left in place for the next save";
    }
}

TEST(ScanOptionsDefaults, SetsFromBeforeProfilesAreUpgradedInPlace)
{
    Stored s;
    s.store("{}");
    EXPECT_EQ(ScanOptions::loadDefaults(s.defaults), ScanOptions()) << "{} becomes the standard profile";
    EXPECT_EQ(s.stored().value("profile").toString(), "standard");
    // The full key count shows that the whole set was written back, not just the profile.
    EXPECT_EQ(s.stored().keys().size(), 23);

    s.store(R"({"indexContent":true,"snippetChars":0})");
    const ScanOptions deep = ScanOptions::loadDefaults(s.defaults);
    EXPECT_EQ(deep.profile, ScanProfile::deep);
    EXPECT_TRUE(deep.ocrAllImages);
    // The stored 0 is ignored because the set has no profile, so the built-in length applies.
    EXPECT_EQ(deep.snippetChars, 4000);
    EXPECT_EQ(s.stored().value("profile").toString(), "deep");
}

TEST(ScanOptionsDefaults, SaveAndLoad)
{
    Stored s;
    ScanOptions o;
    o.apply(ScanProfile::quick);
    o.includeHidden = true;
    ScanOptions::saveDefaults(o, s.defaults);
    EXPECT_EQ(ScanOptions::loadDefaults(s.defaults), o);

    // A custom set with only a few keys keeps custom and takes the
    // missing-key values for the rest.
    s.store(R"({"profile":"custom","generateThumbnails":false})");
    const ScanOptions custom = ScanOptions::loadDefaults(s.defaults);
    EXPECT_EQ(custom.profile, ScanProfile::custom);
    EXPECT_FALSE(custom.generateThumbnails);
    EXPECT_EQ(custom.hashMode, HashMode::none);
    EXPECT_FALSE(custom.classifyImages);
}
