/*
 * Checks the status names, the problem log of a summary, and the cost estimate with its duration
 * text. The cost tests mostly compare two estimates for the same mix of files, so that the
 * difference isolates the charge for one switch or profile.
 */
#include "ScanCostModel.h"
#include "ScanStatus.h"
#include "ScanSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qm;

TEST(ScanStatus, RawValuesAreExact)
{
    EXPECT_EQ(ScanStatuses::fromRaw("completed"), ScanStatus::completed);
    EXPECT_EQ(ScanStatuses::fromRaw("cancelled"), ScanStatus::cancelled);
    EXPECT_EQ(ScanStatuses::fromRaw("failed"), ScanStatus::failed);
    for (const char* raw : {"running", "", "Completed", "FAILED"})
        EXPECT_FALSE(ScanStatuses::fromRaw(raw)) << raw;
    // Each status must survive the trip to its raw text and back.
    for (ScanStatus s : ScanStatuses::allCases())
        EXPECT_EQ(ScanStatuses::fromRaw(ScanStatuses::toRaw(s)), s);
}

TEST(ScanSummary, KeepsFirst500ProblemTextsAndCountsAll)
{
    ScanSummary s;
    EXPECT_EQ(s.status, ScanStatus::completed);
    EXPECT_EQ(s.report(), "");
    // Runs past the limit of 500, so the count and the kept texts part ways: later problems raise
    // errorCount but are not stored.
    for (int i = 0; i < 700; ++i)
        s.logProblem(QStringLiteral("problem %1").arg(i));
    EXPECT_EQ(s.errorCount, 700);
    ASSERT_EQ(s.errors.size(), 500);
    EXPECT_EQ(s.errors.first(), "problem 0");
    EXPECT_EQ(s.errors.last(), "problem 499");
    const QStringList lines = s.report().split('\n');
    EXPECT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.last(), "problem 499");
}

TEST(ScanCostModel, Estimates)
{
    ScanOptions quick;
    quick.apply(ScanProfile::quick);
    const ScanCostModel::Mix small{10, 2, 0, 0, 0, 0, 0, 0, 0};
    const auto e = ScanCostModel::estimate(quick, small, true, 1);
    EXPECT_EQ(e.bytes, 10800);
    EXPECT_DOUBLE_EQ(e.seconds, 0.00048);
    EXPECT_TRUE(e.fromCatalog);
    // Values below 1 and NaN count as 1, so the time is never divided by them. With 4 the time is
    // a quarter, 0.00048 / 4 = 0.00012.
    for (double c : {0.0, 0.5, -3.0, std::nan("")})
        EXPECT_DOUBLE_EQ(ScanCostModel::estimate(quick, small, false, c).seconds, 0.00048) << c;
    EXPECT_DOUBLE_EQ(ScanCostModel::estimate(quick, small, false, 4).seconds, 0.00012);

    // One image, one screenshot, one pdf, one text file.
    const ScanCostModel::Mix mix{4, 0, 2, 1, 0, 0, 1, 1, 0};
    ScanOptions snippet; // standard: snippet, not full text
    ScanOptions fullText;
    fullText.indexContent = true;
    const int64_t snippetBytes = ScanCostModel::estimate(snippet, mix, false, 1).bytes;
    const int64_t fullBytes = ScanCostModel::estimate(fullText, mix, false, 1).bytes;
    // The pdf and the text file trade two snippet charges of 4500 for 30000 and 14000, which makes
    // 35000 more.
    EXPECT_EQ(fullBytes - snippetBytes, (30000 + 14000) - 2 * 4500);

    ScanOptions ocrAll;
    ocrAll.ocrAllImages = true;
    const int64_t screenshotsOnly = ScanCostModel::estimate(snippet, mix, false, 1).bytes;
    const int64_t allImages = ScanCostModel::estimate(ocrAll, mix, false, 1).bytes;
    // Negative, 500 - 900 = -400: two images at 250 each replace one screenshot at 900.
    EXPECT_EQ(allImages - screenshotsOnly, 250 * 2 - 900 * 1);

    // Meaning vectors are charged for the deep profile only, not for a
    // custom set with every deep switch.
    ScanOptions deep;
    deep.apply(ScanProfile::deep);
    ScanOptions customDeep = deep;
    customDeep.apply(ScanProfile::custom);
    // Both sets have equal switches, so the difference is the vector charge alone: 2120 + 3180 =
    // 5300.
    EXPECT_EQ(ScanCostModel::estimate(deep, mix, false, 1).bytes -
                  ScanCostModel::estimate(customDeep, mix, false, 1).bytes,
              530 * 4 + 3180 * 1);
}

TEST(ScanCostModel, DurationText)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding comes before the choice of unit at the low end: 89.5 rounds to 90 and is shown as 2
    // min, while 89.4 stays in seconds. Hours begin at 3600 and lose their decimal at 36000.
    // Negative values and NaN show the minimum of 1 s. Infinity is capped: the text is what 1e15
    // seconds come to in hours.
    const Case cases[] = {
        {0, "1 s"},       {1.49, "1 s"},      {1.5, "2 s"},       {89.4, "89 s"},     {89.5, "2 min"},
        {150, "3 min"},   {3599, "60 min"},   {3600, "1.0 h"},    {35999, "10.0 h"},  {36000, "10 h"},
        {54000, "15 h"},  {-5, "1 s"},        {std::nan(""), "1 s"},
        {std::numeric_limits<double>::infinity(), "277777777778 h"},
    };
    for (const Case& c : cases) {
        ScanCostEstimate e;
        e.seconds = c.seconds;
        EXPECT_EQ(e.durationText(), c.text) << c.seconds;
    }
}
