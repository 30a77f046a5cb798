/*
 * Checks how DeviceScanRules are read from JSON, written back and laid over ScanOptions. The
 * decoding tests start from one valid text, kValid, and withKey() changes a single key of it, so a
 * failure points at that key. Decoding is all or nothing: one unusable value gives default rules,
 * and default rules in turn encode as an empty string. The last test covers apply(), which takes
 * options and returns the adjusted ones with a profile that fits the resulting switches.
 */
#include "DeviceScanRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;
using Rules = DeviceScanRules;

namespace {

// Holds the seven keys that are always written, plus three optional ones: profile, hashMode and
// semanticSearch. The other optional keys are left out, so their absence can be tested.
const char* kValid = R"({"ignored":true,"allowScanning":false,"onConnect":"ask","scheduleMode":"custom",)"
                     R"("customTimes":[{"minutes":90},{"minutes":1200}],"customWeekdays":[2,6],)"
                     R"("excludePatterns":["*.tmp"],"profile":"deep","hashMode":"full","semanticSearch":false})";

QString withKey(const char* key, const char* rawValue)
{
    // kValid with one key replaced (or removed when rawValue is null).
    QJsonObject o = QJsonDocument::fromJson(kValid).object();
    // A QJsonDocument has an object or an array at its top, so a bare value such as 42 is parsed
    // as [42] and taken out again. A null pointer removes the key, whereas the text "null" stores
    // a JSON null. A key that kValid lacks, such as minRescanDays, is added.
    if (rawValue)
        o.insert(key, QJsonDocument::fromJson(QByteArray("[") + rawValue + "]").array().at(0));
    else
        o.remove(key);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(DeviceScanRules, DecodesAValidText)
{
    const Rules r = Rules::fromJson(kValid);
    EXPECT_TRUE(r.ignored);
    EXPECT_FALSE(r.allowScanning);
    EXPECT_EQ(r.onConnect, Rules::ConnectAction::ask);
    EXPECT_EQ(r.scheduleMode, Rules::ScheduleMode::custom);
    EXPECT_EQ(r.customTimes, (QList<TimeOfDay>{{90}, {1200}}));
    EXPECT_EQ(r.customWeekdays, (std::set<int>{2, 6}));
    EXPECT_EQ(r.excludePatterns, QStringList{"*.tmp"});
    EXPECT_EQ(r.profile, ScanProfile::deep);
    EXPECT_EQ(r.hashMode, HashMode::full);
    // Comparing with false demands a value that is present and false. The two checks below instead
    // demand that no value is present.
    EXPECT_EQ(r.semanticSearch, false);
    EXPECT_FALSE(r.minRescanDays);
    EXPECT_FALSE(r.extractMetadata);

    EXPECT_EQ(Rules::fromJson(withKey("somethingNew", "42")), r) << "unknown keys are ignored";
    EXPECT_EQ(Rules::fromJson(withKey("minRescanDays", "null")), r) << "null leaves an optional field absent";
    EXPECT_EQ(Rules::fromJson(withKey("minRescanDays", "14")).minRescanDays, 14);
}

TEST(DeviceScanRules, AnythingNotFullyDecodableGivesTheDefaults)
{
    // Types and spelling are strict: 1 is no boolean, "7" no number, 1.5 no minute count, and
    // "Custom" differs from "custom". A null is accepted for an optional key but not for ignored.
    const QString bad[] = {
        "",
        "not json",
        "[]",
        "{}",
        withKey("customWeekdays", nullptr),
        withKey("ignored", "null"),
        withKey("ignored", "1"),
        withKey("onConnect", "\"sometimes\""),
        withKey("scheduleMode", "\"Custom\""),
        withKey("customTimes", "[{\"mins\":3}]"),
        withKey("customTimes", "[{\"minutes\":1.5}]"),
        withKey("customWeekdays", "[\"Monday\"]"),
        withKey("excludePatterns", "[1]"),
        withKey("minRescanDays", "\"7\""),
        withKey("profile", "\"thorough\""),
        withKey("hashMode", "true"),
        withKey("classifyImages", "\"yes\""),
    };
    // Default rules have no profile, so a decoder that kept the good keys, such as "deep", would
    // fail here.
    for (const QString& text : bad)
        EXPECT_EQ(Rules::fromJson(text), Rules()) << qPrintable(text);
}

TEST(DeviceScanRules, EncodingAndRoundTrip)
{
    EXPECT_EQ(Rules().json(), "");
    Rules shuffled;
    // All seven weekdays are the default, so this set equals it in whatever order it is filled.
    shuffled.customWeekdays = {7, 3, 1, 2, 6, 5, 4};
    EXPECT_EQ(shuffled.json(), "") << "the weekdays are a set";

    // With these additions every optional field has a value, some true and some false. The
    // patterns add quotes, a backslash and letters outside ASCII, which must survive escaping.
    Rules full = Rules::fromJson(kValid);
    full.minRescanDays = 3;
    full.extractMetadata = true;
    full.generateThumbnails = false;
    full.indexContent = true;
    full.classifyImages = false;
    full.excludePatterns << "a \"quoted\" \\ pattern" << "ünïcode/*";
    Rules onlyOne;
    onlyOne.semanticSearch = true;
    Rules noTimes;
    // Empty lists are not the default, so they must be written as empty and not be filled again on
    // reading.
    noTimes.customTimes.clear();
    noTimes.customWeekdays.clear();
    for (const Rules& r : {full, onlyOne, noTimes}) {
        const QString json = r.json();
        EXPECT_FALSE(json.isEmpty());
        EXPECT_FALSE(json.contains('\n')) << "compact";
        EXPECT_EQ(Rules::fromJson(json), r) << qPrintable(json);
    }
    const QJsonObject o = QJsonDocument::fromJson(onlyOne.json().toUtf8()).object();
    // QJsonObject returns its keys sorted. Absent optional fields are left out altogether, so only
    // semanticSearch joins the seven fixed keys.
    EXPECT_EQ(o.keys(), (QStringList{"allowScanning", "customTimes", "customWeekdays", "excludePatterns", "ignored",
                                     "onConnect", "scheduleMode", "semanticSearch"}));
    EXPECT_EQ(o.value("customTimes").toArray().at(0).toObject().value("minutes").toInt(), 180);
}

TEST(DeviceScanRules, ApplyToOptions)
{
    ScanOptions standard;

    // A custom profile without overrides changes only the patterns.
    Rules custom;
    custom.profile = ScanProfile::custom;
    // Of these three entries just one "p" may reach the options: the empty one is dropped and the
    // repeat is merged.
    custom.excludePatterns = {"", "p", "p"};
    ScanOptions quickish;
    quickish.apply(ScanProfile::quick);
    ScanOptions expected = quickish;
    expected.excludePatterns << "p";
    EXPECT_EQ(custom.apply(quickish), expected);

    // Patterns already there are not added again; empty ones never.
    ScanOptions holdsP;
    holdsP.excludePatterns = {"p"};
    EXPECT_EQ(custom.apply(holdsP).excludePatterns, QStringList{"p"});
    ScanOptions noPatterns;
    // Cleared first, so the result does not depend on the patterns a new ScanOptions starts with.
    noPatterns.excludePatterns.clear();
    EXPECT_EQ(custom.apply(noPatterns).excludePatterns, QStringList{"p"});

    // A hash override alone: no named profile hashes fully.
    Rules fullHash;
    fullHash.hashMode = HashMode::full;
    const ScanOptions hashed = fullHash.apply(standard);
    EXPECT_EQ(hashed.hashMode, HashMode::full);
    EXPECT_EQ(hashed.profile, ScanProfile::custom);

    // An override that lands on a named profile's switches names it.
    Rules labelsOff;
    labelsOff.classifyImages = true;
    EXPECT_EQ(labelsOff.apply(standard).profile, ScanProfile::standard);

    // Deep with metadata off: deep's switches minus metadata, no named match.
    Rules deepNoMeta;
    deepNoMeta.profile = ScanProfile::deep;
    // The override has to be applied after the profile; in the other order, deep would switch
    // metadata on again.
    deepNoMeta.extractMetadata = false;
    const ScanOptions d = deepNoMeta.apply(standard);
    EXPECT_FALSE(d.extractMetadata);
    EXPECT_TRUE(d.indexContent && d.ocrAllImages && d.perceptualHashes);
    EXPECT_EQ(d.profile, ScanProfile::custom);

    // Only a profile: the profile is applied and kept.
    Rules quick;
    quick.profile = ScanProfile::quick;
    EXPECT_EQ(quick.apply(standard), quickish);

    // Rules that are not scan options leave the options alone.
    Rules scheduling = Rules::fromJson(kValid);
    // What stays set is ignored, allowScanning, the connect and schedule fields and semanticSearch
    // = false. None of them may alter the options.
    scheduling.profile.reset();
    scheduling.hashMode.reset();
    scheduling.excludePatterns.clear();
    EXPECT_EQ(scheduling.apply(standard), standard);
}
