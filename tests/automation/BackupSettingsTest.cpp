// Stored backup settings and status (strict and lenient reading, the older
// keys, the 2001 epoch) and the naming and pruning rules of backup folders.
#include "BackupPolicy.h"
#include "BackupSettings.h"
#include "BackupStatus.h"
#include "TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using Frequency = BackupSettings::Frequency;

// Gives each test its own preferences file in its own temporary folder, so nothing stored by one
// case reaches the next. dir_ has to stay declared before defaults_: members are built in that
// order and destroyed in reverse, so the folder exists as long as the Defaults object that uses a
// path inside it.
class BackupDefaults : public ::testing::Test {
protected:
    Defaults& defaults() { return defaults_; }
    // Reads the raw JSON under a key without going through load, so the tests can check the stored
    // form itself. A key that yields no JSON document gives an empty object, for which each
    // contains() is false.
    QJsonObject stored(const QString& key) { return defaults_.json(key).value_or(QJsonDocument()).object(); }

    test::TempDir dir_;
    Defaults defaults_{dir_.file("prefs.conf")};
};

// A complete value as save would store it. It has no destinationBookmark and still loads as
// complete, while a value without keep or compress is rejected.
const char* const kFullSettings =
    R"({"enabled":false,"frequency":"afterEachScan","destinationPath":"/mnt/b","keep":3,"compress":true,"includeThumbnails":true})";

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores. The store function runs on empty preferences.
struct SettingsCase {
    const char* name;
    std::function<void(Defaults&)> store;
    BackupSettings expected;
};

// Starts from the default settings and applies a change, so an expected value spells out only what
// differs from the defaults.
BackupSettings settings(std::function<void(BackupSettings&)> change)
{
    BackupSettings s;
    change(s);
    return s;
}

// Must mirror kFullSettings field by field; a change to one needs the same change in the other.
const BackupSettings kFromFull = settings([](BackupSettings& s) {
    s.enabled = false;
    s.frequency = Frequency::afterEachScan;
    s.destinationPath = QStringLiteral("/mnt/b");
    s.keep = 3;
    s.compress = true;
    s.includeThumbnails = true;
});

// The full value with one key replaced (or removed when `value` is empty).
QString fullWith(const char* key, const char* value)
{
    // Works on text because the value has to arrive exactly as written: fullWith("keep", "3.0")
    // yields {"keep":3.0,"compress":true,...} with the point kept. The old key is removed first so
    // that it occurs only once. The new pair goes in at position 1, just after the brace, and its
    // trailing comma is valid because other keys still follow.
    QJsonObject o = QJsonDocument::fromJson(kFullSettings).object();
    o.remove(QLatin1String(key));
    QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (*value)
        text.insert(1, QStringLiteral("\"%1\":%2,").arg(QLatin1String(key), QLatin1String(value)));
    return text;
}

// The fixture brings the preferences, the second base brings GetParam().
class SettingsLoad : public BackupDefaults, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsLoad, ReadsAsStored)
{
    // Compares the whole settings object, so a load that mixed fields of a rejected value with
    // defaults would fail too.
    GetParam().store(defaults());
    EXPECT_EQ(BackupSettings::load(defaults()), GetParam().expected);
}

// Returns a function that stores one key later. Key and value are captured by copy, since the
// arguments are often temporaries that are gone by the time the test runs.
auto set(const QString& key, const QVariant& value)
{
    return [key, value](Defaults& d) { d.set(key, value); };
}
// Runs a, then b. Nesting it stores three keys, as fullValueWinsOverLegacy does.
auto both(std::function<void(Defaults&)> a, std::function<void(Defaults&)> b)
{
    return [a, b](Defaults& d) { a(d); b(d); };
}
const auto kDaily = settings([](BackupSettings& s) { s.frequency = Frequency::daily; });
const auto kOff = settings([](BackupSettings& s) { s.enabled = false; });

// The cases pin down the order of sources. A readable backupSettings value wins outright. One
// missing or mistyped key discards that value as a whole, and the older keys are then consulted:
// missingKeep holds afterEachScan but ends up as daily because autoBackupDays is 1. Of the day
// counts tried, 0 and 1 mean daily, while 2, 7 and text leave the default frequency.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoad,
    ::testing::Values(
        SettingsCase{"nothingStored", [](Defaults&) {}, BackupSettings{}},
        SettingsCase{"days1", set("autoBackupDays", 1), kDaily},
        SettingsCase{"days0", set("autoBackupDays", 0), kDaily},
        SettingsCase{"days2", set("autoBackupDays", 2), BackupSettings{}},
        SettingsCase{"days7", set("autoBackupDays", 7), BackupSettings{}},
        SettingsCase{"daysText", set("autoBackupDays", "often"), BackupSettings{}},
        SettingsCase{"legacyDisabled", set("autoBackupEnabled", false), kOff},
        SettingsCase{"legacyEnabledNotBoolean", set("autoBackupEnabled", "maybe"), BackupSettings{}},
        SettingsCase{"fullValueWinsOverLegacy",
                     both(set("backupSettings", kFullSettings), both(set("autoBackupDays", 1),
                                                                     set("autoBackupEnabled", true))),
                     kFromFull},
        SettingsCase{"missingKeep", both(set("backupSettings", fullWith("keep", "")), set("autoBackupDays", 1)),
                     kDaily},
        SettingsCase{"missingCompress", set("backupSettings", fullWith("compress", "")), BackupSettings{}},
        SettingsCase{"keepNotInteger", set("backupSettings", fullWith("keep", "3.5")), BackupSettings{}},
        // JSON numbers carry no integer type of their own: 3.0 is the number 3.
        SettingsCase{"keepWholeWithPoint", set("backupSettings", fullWith("keep", "3.0")), kFromFull},
        SettingsCase{"keepAsText", set("backupSettings", fullWith("keep", "\"3\"")), BackupSettings{}},
        SettingsCase{"enabledAsNumber", set("backupSettings", fullWith("enabled", "0")), BackupSettings{}},
        SettingsCase{"unknownFrequency", set("backupSettings", fullWith("frequency", "\"hourly\"")),
                     BackupSettings{}},
        SettingsCase{"pathNull", set("backupSettings", fullWith("destinationPath", "null")), BackupSettings{}},
        SettingsCase{"bookmarkNotBase64", set("backupSettings", fullWith("destinationBookmark", "\"%%%\"")),
                     BackupSettings{}},
        SettingsCase{"bookmarkNotText", set("backupSettings", fullWith("destinationBookmark", "7")),
                     BackupSettings{}},
        SettingsCase{"bookmark", set("backupSettings", fullWith("destinationBookmark", "\"AAEC/w==\"")),
                     settings([](BackupSettings& s) {
                         // The whole object is overwritten here, so this must come before the
                         // bookmark is set.
                         s = kFromFull;
                         // The explicit length is needed because the first byte is zero, which
                         // would otherwise end the string at once.
                         s.destinationBookmark = QByteArray("\x00\x01\x02\xff", 4);
                     })},
        SettingsCase{"notJson", set("backupSettings", "{enabled"), BackupSettings{}},
        SettingsCase{"extraKeyIsFine", set("backupSettings", fullWith("future", "1")), kFromFull}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupDefaults, SettingsRoundTripAndLeaveOutAnAbsentBookmark)
{
    BackupSettings s = kFromFull;
    s.save(defaults());
    EXPECT_FALSE(stored(BackupSettings::key).contains("destinationBookmark"));
    // toVariant gives LongLong for a number held as an integer; a value such as 3.5 would give
    // Double.
    EXPECT_EQ(stored(BackupSettings::key).value("keep").toVariant().typeId(), QMetaType::LongLong);
    EXPECT_EQ(BackupSettings::load(defaults()), s);

    s.destinationBookmark = QByteArray("\x00\x01\x02\xff", 4);
    s.save(defaults());
    // Checked on the stored text, so an encoding error shared by save and load, which the round
    // trip alone would hide, still shows.
    EXPECT_EQ(stored(BackupSettings::key).value("destinationBookmark").toString(), "AAEC/w==");
    EXPECT_EQ(BackupSettings::load(defaults()), s);
    // Compact JSON text; the older keys are never written.
    EXPECT_FALSE(defaults().string(BackupSettings::key)->contains(u' '));
    EXPECT_FALSE(defaults().contains("autoBackupEnabled"));
    EXPECT_FALSE(defaults().contains("autoBackupDays"));
}

// This is 8464 days and 50829.25 seconds after the start of 2001 in UTC: 8464 * 86400 + 50829.25 =
// 731340429.25. A quarter of a second is exact in binary, so the comparisons with kMarch suffer no
// rounding.
const QDateTime kMarch = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), QTimeZone::utc());

struct StatusCase {
    const char* name;
    std::function<void(Defaults&)> store;
    BackupStatus expected;
};

class StatusLoad : public BackupDefaults, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLoad, ReadsAsStored)
{
    GetParam().store(defaults());
    EXPECT_EQ(BackupStatus::load(defaults()), GetParam().expected);
}

// The counterpart of settings(): an empty status plus the named changes.
BackupStatus status(std::function<void(BackupStatus&)> change)
{
    BackupStatus s;
    change(s);
    return s;
}

// Unlike the settings, a status may hold only some of its keys. A key of the wrong type, such as a
// number for lastPath, makes the whole value unreadable and brings in the legacy date. A readable
// value without a date keeps its date empty, even when lastAutoBackup is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLoad,
    ::testing::Values(
        StatusCase{"nothingStored", [](Defaults&) {}, BackupStatus{}},
        StatusCase{"onlyError", set("backupStatus", R"({"lastError":"disk gone"})"),
                   status([](BackupStatus& s) { s.lastError = QStringLiteral("disk gone"); })},
        StatusCase{"zeroIsTheReferenceDate", set("backupStatus", R"({"lastDate":0})"),
                   status([](BackupStatus& s) {
                       // Zero is a real date, the start of 2001 in UTC, and must not be taken for
                       // a missing one.
                       s.lastDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
                   })},
        StatusCase{"secondsWithFraction", set("backupStatus", R"({"lastErrorDate":731340429.25})"),
                   status([](BackupStatus& s) { s.lastErrorDate = kMarch; })},
        StatusCase{"legacyDate", set("lastAutoBackup", kMarch),
                   status([](BackupStatus& s) { s.lastDate = kMarch; })},
        StatusCase{"unreadableFallsBackToLegacy",
                   both(set("backupStatus", R"({"lastPath":5})"), set("lastAutoBackup", kMarch)),
                   status([](BackupStatus& s) { s.lastDate = kMarch; })},
        StatusCase{"readableIgnoresLegacy",
                   both(set("backupStatus", R"({"lastPath":"/b/x"})"), set("lastAutoBackup", kMarch)),
                   status([](BackupStatus& s) { s.lastPath = QStringLiteral("/b/x"); })},
        StatusCase{"legacyNotADate", set("lastAutoBackup", "soon"), BackupStatus{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupDefaults, StatusRoundTripsWithDatesSince2001)
{
    BackupStatus s;
    s.lastDate = kMarch;
    s.lastPath = QStringLiteral("/b/Quillmarsh-Backup-20240305-140709");
    s.save(defaults());
    // The raw object shows that unset fields are left out as keys and not stored as null or empty
    // text.
    const QJsonObject o = stored(BackupStatus::key);
    EXPECT_DOUBLE_EQ(o.value("lastDate").toDouble(), 731340429.25);
    EXPECT_FALSE(o.contains("lastError"));
    EXPECT_FALSE(o.contains("lastErrorDate"));
    EXPECT_EQ(BackupStatus::load(defaults()), s);
    EXPECT_FALSE(defaults().contains("lastAutoBackup"));
}

TEST(BackupPolicy, NamesUseTheLocalZoneAndAsciiDigitsWhateverTheLocale)
{
    // Copies the current default locale, so it has to come before setDefault.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Late evening in UTC, so that the zone changes the date as well: in January Berlin is one
    // hour ahead, giving 00:04:05 on the 3rd, and New York five hours behind, giving 18:04:05 on
    // the 2nd.
    const QDateTime date(QDate(2024, 1, 2), QTime(23, 4, 5), QTimeZone::utc());
    EXPECT_EQ(BackupPolicy::timestampedName(date, QTimeZone("Europe/Berlin")), "Quillmarsh-Backup-20240103-000405");
    EXPECT_EQ(BackupPolicy::timestampedName(date, QTimeZone("America/New_York")),
              "Quillmarsh-Backup-20240102-180405");
    EXPECT_EQ(BackupPolicy::timestampedName(date), "Quillmarsh-Backup-20240102-230405"); // TZ=UTC in the tests
    // The default locale belongs to the whole process and would carry over into later tests.
    QLocale::setDefault(before);
}

TEST(BackupPolicy, PruneKeepsTheNewestAndNothingElseIsEverACandidate)
{
    const QString oldest = QStringLiteral("Quillmarsh-Backup-20240101-090000");
    const QString middle = QStringLiteral("Quillmarsh-Backup-20240215-090000");
    const QString newest = QStringLiteral("Quillmarsh-Backup-20240320-090000");
    // The list is deliberately unsorted. The lowercase name carries the earliest date, so it would
    // be the first candidate if matching ignored case.
    const QStringList names = {oldest, newest, middle, QStringLiteral("notes.txt"),
                               QStringLiteral("Quillmarsh-PreRestore-20240101-000000"),
                               QStringLiteral("quillmarsh-backup-20230101-000000")};
    // A keep below 1 acts like 1, so the newest backup always survives. With three backups, keep 2
    // leaves only the oldest as a candidate, and 3 or more leaves none. Candidates come back
    // oldest first.
    const struct {
        int64_t keep;
        QStringList expected;
    } cases[] = {{-1, {oldest, middle}}, {0, {oldest, middle}}, {1, {oldest, middle}}, {2, {oldest}},
                 {3, {}},                {5, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(BackupPolicy::pruneCandidates(names, c.keep), c.expected) << "keep " << c.keep;
}

} // namespace
} // namespace qm
