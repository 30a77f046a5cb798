/*
 * Checks the capture signals, each a single bit, and the scan profiles that group captures. The
 * SQL conditions are compared as exact text, so even a reordered condition with the same meaning
 * fails here. Values that are not exactly one known bit fall back to neutral answers.
 */
#include "CaptureSignal.h"
#include "ScanProfile.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(CaptureSignal, AllListsElevenBitsInOrder)
{
    const auto all = CaptureSignal::all();
    ASSERT_EQ(all.size(), 11);
    // Doubles with each entry, from 1 up to 1024 for the eleventh.
    int64_t expected = 1;
    for (const auto& s : all) {
        EXPECT_EQ(s.rawValue, expected);
        // "Signal" is the fallback title, so a listed signal that returns it has no title of its
        // own.
        EXPECT_NE(s.title(), QStringLiteral("Signal"));
        expected <<= 1;
    }
}

TEST(CaptureSignal, EligibleConditions)
{
    const QString file = "i.is_dir=0 AND i.in_archive=0 AND i.deleted=0";
    struct Case {
        int64_t bit;
        QStringList exts;
        bool ocrAll;
        QString sql;
    };
    // Bit 2 has no is_dir test, so it covers folders too. For bit 8 the quote in o'k is dropped,
    // giving 'ok', which keeps it from ending the SQL text early. Bit 64 limits images by name
    // unless ocrAll is set. The values 3 (1 and 2 together) and 0 are no single signal and give
    // "0", a condition no row meets.
    const Case cases[] = {
        {1, {}, false, file + " AND i.size>0"},
        {2, {}, false, "i.in_archive=0 AND i.deleted=0"},
        {4, {}, false, file + " AND i.kind IN ('image','video','pdf')"},
        {8, {"txt", "o'k"}, false, file + " AND i.size>0 AND i.ext IN ('txt','ok')"},
        {16, {}, false, file + " AND i.size>0 AND i.ext IN ('')"},
        {32, {}, false, file + " AND i.kind='image'"},
        {64, {}, true, file + " AND i.kind='image'"},
        {64, {}, false,
         file + " AND i.kind='image' AND (i.name LIKE 'Screenshot%' OR i.name LIKE 'Screen Shot%' OR "
                "i.name LIKE 'CleanShot%')"},
        {128, {}, false, file + " AND i.kind IN ('image','video')"},
        {256, {}, false, file + " AND i.kind='image'"},
        {512, {}, false, file + " AND i.kind IN ('audio','video')"},
        {1024, {}, false, file + " AND i.kind='archive'"},
        {3, {}, false, "0"},
        {0, {}, false, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureSignal(c.bit).eligibleSQL(c.exts, c.ocrAll), c.sql) << c.bit;
}

TEST(CaptureSignal, CombinedValueHasGenericTitle)
{
    EXPECT_EQ(CaptureSignal(3).title(), QStringLiteral("Signal"));
    EXPECT_EQ(CaptureSignal(3).enables(), QString());
    EXPECT_EQ(CaptureSignal(512).title(), QStringLiteral("Audio transcripts"));
}

TEST(ScanProfile, RawValuesAndCaptures)
{
    for (ScanProfile p : ScanProfiles::allCases())
        EXPECT_EQ(ScanProfiles::fromRaw(ScanProfiles::toRaw(p)), p);
    // Raw texts are case-sensitive.
    EXPECT_FALSE(ScanProfiles::fromRaw(QStringLiteral("Quick")).has_value());
    EXPECT_EQ(ScanProfiles::captures(ScanProfile::quick).size(), 3);
    EXPECT_EQ(ScanProfiles::captures(ScanProfile::standard).size(), 11);
    EXPECT_EQ(ScanProfiles::captures(ScanProfile::deep).size(), 17);
    EXPECT_TRUE(ScanProfiles::captures(ScanProfile::custom).isEmpty());
}
