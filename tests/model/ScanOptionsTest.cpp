/*
 * Checks the scan options as a value: their profiles, the signals they ask for, their JSON form,
 * the summary line and the exclusion patterns. Applying a named profile sets the switches it
 * governs, while matchingProfile goes the other way and finds the profile from the switches.
 * Decoding depends on the same match, because a set stored without a profile gets the one its
 * switches fit.
 */
#include "CaptureSignal.h"
#include "ScanOptions.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

ScanOptions withProfile(ScanProfile p, bool transcribe = false)
{
    ScanOptions o;
    // Set before apply, so the cases built with true also rely on apply leaving this switch alone.
    o.transcribeAudio = transcribe;
    o.apply(p);
    return o;
}

QJsonObject objectOf(const QByteArray& json)
{
    // Text that does not parse ends up as an empty object, so a broken encoder shows as missing
    // keys and not as a crash.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(ScanOptions, BuiltInDefaults)
{
    const ScanOptions o;
    EXPECT_EQ(o.excludePatterns.size(), 12);
    EXPECT_EQ(o.excludePatterns.first(), ".Spotlight-V100");
    EXPECT_EQ(o.excludePatterns.at(9), ".vol");
    // Twelve patterns in all, so mid(10) is the last two.
    EXPECT_EQ(o.excludePatterns.mid(10), (QStringList{"lost+found", ".Trash-*"}));
    EXPECT_EQ(o.contentExtensions.size(), 54);
    EXPECT_EQ(o.contentExtensions.first(), "txt");
    EXPECT_EQ(o.contentExtensions.last(), "pdf");
    EXPECT_EQ(o.matchingProfile(), ScanProfile::standard);
    EXPECT_EQ(withProfile(ScanProfile::standard), o) << "the defaults are the standard profile";
}

TEST(ScanOptions, WantedSignals)
{
    ScanOptions noSnippet;
    noSnippet.snippetChars = 0;
    ScanOptions fullTextNoSnippet = noSnippet;
    fullTextNoSnippet.indexContent = true;
    ScanOptions standardTranscribe;
    standardTranscribe.transcribeAudio = true;
    ScanOptions customTranscribe = standardTranscribe;
    // Only the profile changes here; the switches stay those of the standard profile with
    // transcription on.
    customTranscribe.apply(ScanProfile::custom);

    struct Case {
        const char* what;
        ScanOptions options;
        int64_t wanted;
    };
    // The numbers are bit masks. 1391 is 1024 + 256 + 64 + 32 + 8 + 4 + 2 + 1, and deep adds 16
    // and 128 to reach 1535. Transcription is bit 512 and shows up only with the deep and custom
    // profiles; quick and standard leave it out even when the switch is on. Turning off the
    // snippet clears bit 8, but full text sets bit 16 and keeps bit 8 although snippetChars is 0.
    const Case cases[] = {
        {"built-in defaults", ScanOptions(), 1391},
        {"quick", withProfile(ScanProfile::quick), 0},
        {"quick, transcribe on", withProfile(ScanProfile::quick, true), 0},
        {"standard, transcribe on", standardTranscribe, 1391},
        {"deep", withProfile(ScanProfile::deep), 1535},
        {"deep, transcribe on", withProfile(ScanProfile::deep, true), 2047},
        {"custom, transcribe on", customTranscribe, 1391 | 512},
        {"no snippet, no full text", noSnippet, 1391 & ~8},
        {"full text without snippet", fullTextNoSnippet, 1391 | 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureSignal::wanted(c.options).rawValue, c.wanted) << c.what;
}

TEST(ScanOptions, ProfilesAndMatching)
{
    ScanOptions defaultsTranscribe;
    defaultsTranscribe.transcribeAudio = true;
    ScanOptions fullHash;
    fullHash.hashMode = HashMode::full;
    ScanOptions customButQuick = withProfile(ScanProfile::quick);
    // Leaves the quick switches in place under the name custom, which is why the match below is
    // quick.
    customButQuick.apply(ScanProfile::custom);
    ScanOptions traversalChanged;
    traversalChanged.includeHidden = true;
    traversalChanged.excludePatterns = {"x"};
    traversalChanged.profile = ScanProfile::deep; // the field itself is not consulted

    struct Case {
        const char* what;
        ScanOptions options;
        ScanProfile match;
    };
    // Transcription and the traversal switches take no part in the match, but one governed switch
    // out of line, such as the full hash, is enough to make it custom.
    const Case cases[] = {
        {"defaults", ScanOptions(), ScanProfile::standard},
        {"defaults, transcribe on", defaultsTranscribe, ScanProfile::standard},
        {"full hash", fullHash, ScanProfile::custom},
        {"custom keeps the quick switches", customButQuick, ScanProfile::quick},
        {"traversal switches do not count", traversalChanged, ScanProfile::standard},
        {"deep", withProfile(ScanProfile::deep), ScanProfile::deep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.options.matchingProfile(), c.match) << c.what;

    // Custom changes the profile and nothing else; the named profiles leave
    // traversal, limits and the transcription switch alone.
    ScanOptions before;
    before.includeHidden = true;
    before.archiveEntryLimit = 7;
    before.transcribeAudio = true;
    // Differs from the partial hash of the deep profile, so the check below can see that apply
    // overwrote it.
    before.hashMode = HashMode::full;
    ScanOptions custom = before;
    custom.apply(ScanProfile::custom);
    ScanOptions expected = before;
    expected.profile = ScanProfile::custom;
    EXPECT_EQ(custom, expected);

    ScanOptions deep = before;
    deep.apply(ScanProfile::deep);
    EXPECT_EQ(deep.profile, ScanProfile::deep);
    EXPECT_EQ(deep.hashMode, HashMode::partial);
    EXPECT_TRUE(deep.includeHidden);
    EXPECT_EQ(deep.archiveEntryLimit, 7);
    EXPECT_TRUE(deep.transcribeAudio);
    EXPECT_TRUE(deep.indexContent && deep.ocrAllImages && deep.perceptualHashes && deep.videoKeyframes);
}

TEST(ScanOptions, JsonRoundTripWritesEveryKey)
{
    ScanOptions o = withProfile(ScanProfile::deep, true);
    // The unsorted order must survive the round trip, and the quotes need escaping in the JSON.
    o.excludePatterns = {"b", "a", "\"quoted\""};
    o.archiveEntryLimit = 1;
    // Larger than a 32-bit integer can hold, so a narrower type on either side would lose the
    // value.
    o.contentMaxFileBytes = 9000000000LL;
    const QByteArray json = o.toJson();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(objectOf(json).keys().size(), 23);
    EXPECT_EQ(objectOf(json).value("profile").toString(), "deep");
    EXPECT_EQ(objectOf(json).value("hashMode").toString(), "partial");
    EXPECT_EQ(ScanOptions::fromJson(json), o);

    // The lists compare element by element.
    ScanOptions reordered;
    // The same entries in another order make the options unequal.
    std::swap(reordered.contentExtensions[0], reordered.contentExtensions[1]);
    EXPECT_NE(reordered, ScanOptions());
}

TEST(ScanOptions, DecodingMissingKeysAndLegacySets)
{
    // {}: missing-key values, no profile, so the profile is derived: the
    // hash mode none and image labels off match no named profile.
    const auto empty = ScanOptions::fromJson("{}");
    // The dereference below needs a value, so the test has to stop here if decoding failed.
    ASSERT_TRUE(empty);
    // Starts from the built-in options and changes just what differs. A missing key is not always
    // the built-in value: there the hash mode is partial and image labels are on. The null case at
    // the end expects the same result.
    ScanOptions expected;
    expected.hashMode = HashMode::none;
    expected.classifyImages = false;
    expected.profile = ScanProfile::custom;
    EXPECT_EQ(*empty, expected);

    // A legacy set ignores the six later switches even when it holds them.
    const auto legacy = ScanOptions::fromJson(
        R"({"hashMode":"partial","classifyImages":true,"snippetChars":0,"ocrScreenshots":false,"placeNames":false})");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->snippetChars, 4000);
    EXPECT_TRUE(legacy->ocrScreenshots);
    EXPECT_TRUE(legacy->placeNames);
    EXPECT_EQ(legacy->profile, ScanProfile::standard);

    // With a profile present the later switches are read, and missing ones
    // take their missing-key values.
    const auto custom = ScanOptions::fromJson(R"({"profile":"custom","snippetChars":0,"excludeNodeModules":true})");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->profile, ScanProfile::custom);
    EXPECT_EQ(custom->snippetChars, 0);
    EXPECT_TRUE(custom->excludeNodeModules);
    EXPECT_EQ(custom->hashMode, HashMode::none);
    EXPECT_EQ(custom->excludePatterns, ScanOptions::defaultExcludePatterns());

    // Null counts as missing.
    const auto nulls = ScanOptions::fromJson(R"({"profile":null,"includeHidden":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, expected);
}

TEST(ScanOptions, DecodingFailsAsAWhole)
{
    // One bad value rejects the set, with no fallback for the single key. Types are strict: 1 is
    // no boolean, "10" is no number and 1.5 is no integer. Profile names are case-sensitive, and
    // the top level must be an object, so "[]" fails although it is valid JSON.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"hashMode":"fast"})",
        R"({"profile":"Standard"})",
        R"({"profile":1})",
        R"({"includeHidden":1})",
        R"({"archiveEntryLimit":1.5})",
        R"({"archiveEntryLimit":"10"})",
        R"({"excludePatterns":"x"})",
        R"({"excludePatterns":["x",1]})",
        R"({"profile":"deep","snippetChars":true})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(ScanOptions::fromJson(text)) << text;
    // The later switches are not read at all without a profile, so their
    // types do not matter then.
    EXPECT_TRUE(ScanOptions::fromJson(R"({"snippetChars":true})"));
    // Unknown keys are ignored.
    EXPECT_TRUE(ScanOptions::fromJson(R"({"futureSwitch":[1,2]})"));
}

TEST(ScanOptions, Summary)
{
    EXPECT_EQ(ScanOptions().summary(), "Standard profile, hidden files skipped, packages as single items, hash: partial, "
                                       "metadata, thumbnails, archive listing, image labels");
    // Features that are off are left out of the line, while hidden files and packages are stated
    // either way.
    EXPECT_EQ(withProfile(ScanProfile::quick).summary(), "Quick profile, hidden files skipped, packages as single items");
    ScanOptions o = withProfile(ScanProfile::deep);
    o.includeHidden = true;
    o.skipPackageInternals = false;
    o.hashMode = HashMode::full;
    // Changes just the profile, so the deep switches stay on and file contents are still listed.
    o.apply(ScanProfile::custom);
    EXPECT_EQ(o.summary(), "Custom profile, hidden files included, packages expanded, hash: full, metadata, "
                           "thumbnails, archive listing, file contents, image labels");
}

TEST(ScanOptions, Exclusions)
{
    struct Case {
        QStringList patterns;
        bool nodeModules;
        QString name;
        QString path;
        bool excluded;
    };
    // A pattern may match the name or the whole path: "tmp" hits at any depth through the name,
    // while "a/b/Secret" needs the full path and leaves "c/secret" alone. Case is ignored, also
    // beyond ASCII. A match has to cover the whole text, so "*.log" does not hit "server.Log.gz".
    // An empty pattern matches nothing, not even an empty name. "\\*" is a backslash and a star in
    // the pattern, which stands for a literal star.
    const Case cases[] = {
        {{"CACHE"}, false, "cache", "a/cache", true},
        {{"a/b/Secret"}, false, "secret", "A/B/SECRET", true},
        {{"a/b/Secret"}, false, "secret", "c/secret", false},
        {{"tmp"}, false, "tmp", "deep/down/below/tmp", true},
        {{""}, false, "", "", false},
        {{"", "x"}, false, "y", "y", false},
        {{"*.LOG"}, false, "server.log", "var/server.log", true},
        {{"*.log"}, false, "server.Log.gz", "server.Log.gz", false},
        {{"a/*"}, false, "c", "a/b/c", true}, // the star crosses "/"
        {{"*rc"}, false, ".bashrc", ".bashrc", true}, // a leading dot is not special
        {{"\\*"}, false, "*", "*", true},
        {{"\\*"}, false, "x", "x", false},
        {{"f?o[0-9]"}, false, "FOO7", "FOO7", true},
        {{"ÄRGER"}, false, "ärger", "ärger", true},
        {{}, true, "Node_Modules", "src/Node_Modules", true},
        {{}, false, "node_modules", "node_modules", false},
    };
    for (const Case& c : cases) {
        ScanOptions o;
        o.excludePatterns = c.patterns;
        // Works without any pattern in the list, and ignores case as the patterns do.
        o.excludeNodeModules = c.nodeModules;
        EXPECT_EQ(o.isExcluded(c.name, c.path), c.excluded)
            << qPrintable(c.patterns.join(',') + " / " + c.name + " / " + c.path);
    }
    const ScanOptions defaults;
    for (const char* name : {".DS_Store", ".Spotlight-V100", "lost+found", ".Trash-1000", ".TRASHES"})
        EXPECT_TRUE(defaults.isExcluded(name, name)) << name;
    // Near misses: a missing leading dot, or one more character at the end, is enough to keep an
    // entry.
    for (const char* name : {"Trash", "lost+found2", "Documents"})
        EXPECT_FALSE(defaults.isExcluded(name, name)) << name;
}
