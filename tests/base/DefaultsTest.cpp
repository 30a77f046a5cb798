#include "ByteCountFormat.h"
#include "Defaults.h"
#include "FileSizes.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qm;

// Values go through the INI file and come back typed in a second instance,
// the way the next launch reads them.
TEST(Defaults, TypedReadsAfterAReopenOfTheFile)
{
    test::TempDir dir;
    const QString file = dir.file("conf/Quillmarsh.conf");
    {
        Defaults d(file);
        d.set("minFreeSpaceMB", 500);
        d.set("negative", -3);
        d.set("onboardingDone", true);
        d.set("off", false);
        d.set("yesText", "YES");
        d.set("noText", "no");
        d.set("ratio", 0.25);
        d.set("catalogLocation", "/media/x/O'Brien, catalog");
        d.set("tags", QStringList{"a", "b,c"});
        d.set("junkNumber", "12abc");
        d.sync();
    }
    Defaults d(file);
    EXPECT_EQ(d.integer("minFreeSpaceMB"), 500);
    EXPECT_EQ(d.integer("negative"), -3);
    EXPECT_EQ(d.boolean("onboardingDone"), true);
    EXPECT_EQ(d.boolean("off"), false);
    EXPECT_EQ(d.boolean("yesText"), true);
    EXPECT_EQ(d.boolean("noText"), false);
    EXPECT_EQ(d.real("ratio"), 0.25);
    EXPECT_EQ(d.string("catalogLocation"), QString("/media/x/O'Brien, catalog"));
    EXPECT_EQ(d.stringList("tags"), (QStringList{"a", "b,c"}));

    // Not of the asked type: absent, so the caller's default applies.
    EXPECT_EQ(d.integer("junkNumber"), std::nullopt);
    EXPECT_EQ(d.boolean("catalogLocation"), std::nullopt);
    EXPECT_EQ(d.integer("junkNumber", 7), 7);
    // Missing keys.
    EXPECT_FALSE(d.contains("absent"));
    EXPECT_EQ(d.string("absent"), std::nullopt);
    EXPECT_EQ(d.boolean("absent", true), true);
    EXPECT_EQ(d.integer("absent", 200), 200);

    // A reset removes the stored value and the declared default applies again.
    d.remove("minFreeSpaceMB");
    EXPECT_EQ(d.integer("minFreeSpaceMB", 200), 200);
}

TEST(Defaults, JsonValuesAreStoredAsJsonText)
{
    test::TempDir dir;
    const QString file = dir.file("Quillmarsh.conf");
    const QJsonDocument doc(QJsonObject{{"minutes", 90}, {"path", "a, \"b\"=c; d"}});
    {
        Defaults d(file);
        d.setJson("scanSchedule", doc);
        d.setJsonData("broken", "{\"minutes\": ");
        d.sync();
    }
    Defaults d(file);
    EXPECT_EQ(d.json("scanSchedule"), doc);
    EXPECT_EQ(d.jsonData("scanSchedule"), doc.toJson(QJsonDocument::Compact));
    // What cannot be parsed is handed to its owner as text, and is no JSON.
    EXPECT_EQ(d.jsonData("broken"), QByteArray("{\"minutes\": "));
    EXPECT_EQ(d.json("broken"), std::nullopt);
    EXPECT_EQ(d.json("absent"), std::nullopt);

    // The file holds readable JSON text, not a serialised Qt value.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("minutes")) << "JSON should be stored as text";
}

TEST(Defaults, ArgumentPairsAreParsedLikeLaunchOptions)
{
    struct Case {
        QStringList args;
        QHash<QString, QString> expected;
    };
    const Case cases[] = {
        {{"quillmarsh", "-StartSearch", "holiday photos", "-LoadSampleData", "YES"},
         {{"StartSearch", "holiday photos"}, {"LoadSampleData", "YES"}}},
        // The program name is never a key, even when it starts with a dash.
        {{"-prog", "x"}, {}},
        // A key without a value is dropped; double-dash options are not keys.
        {{"q", "--gtest_filter=*", "-StartDevice"}, {}},
        // The value is taken as it stands, even when it starts with a dash.
        {{"q", "-StartSearch", "-draft"}, {{"StartSearch", "-draft"}}},
        {{"q", "file.txt", "-", "x", "-A", "1", "-A", "2"}, {{"A", "2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Defaults::parseArguments(c.args), c.expected) << c.args.join(' ').toStdString();
}

TEST(Defaults, ArgumentsOverrideStoredValuesForTheRunOnly)
{
    test::TempDir dir;
    const QString file = dir.file("Quillmarsh.conf");
    {
        Defaults d(file);
        d.set("catalogLocation", "/stored");
        d.setArguments({"quillmarsh", "-catalogLocation", "/from/argument", "-AutoSelectFirst", "1"});
        EXPECT_EQ(d.string("catalogLocation"), QString("/from/argument"));
        EXPECT_EQ(d.boolean("AutoSelectFirst"), true);

        // Neither a write nor a reset undoes what the command line asked for.
        d.set("catalogLocation", "/written");
        d.remove("catalogLocation");
        EXPECT_EQ(d.string("catalogLocation"), QString("/from/argument"));
        d.set("catalogLocation", "/written");
        d.sync();
    }
    // The argument was never written to the file.
    Defaults next(file);
    EXPECT_EQ(next.string("catalogLocation"), QString("/written"));
    EXPECT_FALSE(next.contains("AutoSelectFirst"));
}

TEST(ByteCountFormat, FileStyleUsesDecimalUnits)
{
    struct Case {
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"}, // rounds up into the next unit
        {1'250'000, "1.3 MB"},
        {157'286'400, "157.3 MB"}, // 150 MiB
        {209'715'200, "209.7 MB"}, // 200 MiB
        {2'000'000'000, "2 GB"},
        {1'500'000'000, "1.5 GB"},
        {1'234'567'890'123, "1.23 TB"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<int64_t>::max(), "9.22 EB"},
        {std::numeric_limits<int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountFormat::file(c.bytes), QString(c.text)) << c.bytes;
}

TEST(ByteCountFormat, BinaryStyleCountsInPowersOf1024)
{
    struct Case {
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1'048'575, "1 MB"}, // rounds up into the next unit
        {157'286'400, "150 MB"},
        {1'610'612'736, "1.5 GB"},
        {-1'572'864, "-1.5 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountFormat::binary(c.bytes), QString(c.text)) << c.bytes;
}

TEST(ByteCountFormat, TheSwitchChoosesTheStyleAtEachCall)
{
    struct Case {
        bool binary;
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {false, 1'500'000, "1.5 MB"}, {true, 1'500'000, "1.4 MB"}, {false, 1024, "1 KB"},
        {true, 1000, "1000 bytes"},   {false, 1000, "1 KB"},       {true, 157'286'400, "150 MB"},
    };
    for (const auto& c : cases) {
        ByteCountFormat::setUseBinary(c.binary);
        EXPECT_EQ(ByteCountFormat::useBinary(), c.binary);
        EXPECT_EQ(ByteCountFormat::format(c.bytes), QString(c.text)) << c.bytes << " binary " << c.binary;
    }
    ByteCountFormat::setUseBinary(false);
}

TEST(FileSizes, DirectorySizeCountsEveryFileBelowButNoLinkTargets)
{
    test::TempDir dir;
    const QString root = dir.file("Thumbnails");
    test::writeFile(root + "/001/1001.jpg", 100);
    test::writeFile(root + "/002/2.jpg", 20);
    test::writeFile(root + "/.hidden", 3);
    test::writeFile(dir.file("outside/big.bin"), 5000);
    ASSERT_EQ(::symlink(dir.file("outside").toUtf8().constData(), (root + "/linkdir").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/big.bin").toUtf8().constData(), (root + "/link").toUtf8().constData()),
              0);

    EXPECT_EQ(FileSizes::directorySize(root), 123);
    EXPECT_EQ(FileSizes::directorySize(dir.file("missing")), 0);
    EXPECT_EQ(FileSizes::fileSize(dir.file("outside/big.bin")), 5000);
    EXPECT_EQ(FileSizes::fileSize(dir.file("missing")), 0);
}
