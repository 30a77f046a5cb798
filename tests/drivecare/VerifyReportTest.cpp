/*
 * Checks the one-line summary a VerifyReport builds from its counts, and the conversion of verify
 * outcomes to raw strings and back. The summary test feeds a table of reports through
 * summaryLine(); the other walks the full list of outcomes.
 */
#include "VerifyReport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(VerifyReportTest, summaryLineNamesTheIssuesOrElseWhatWasChecked)
{
    const auto report = [](std::map<VerifyOutcome, int> counts, int checked, bool incomplete) {
        VerifyReport r;
        r.counts = std::move(counts);
        r.filesChecked = checked;
        r.incomplete = incomplete;
        return r;
    };
    // Bit rot, missing and unreadable files are issues: 1 + 2 + 0 gives "3 issue(s)", and the
    // verified count is then left out. Modified and skipped files are not, so 2 modified and 3
    // skipped of 1239 still read "1239 checked (1234 verified)".
    const struct {
        VerifyReport report;
        const char* line;
    } cases[] = {
        {report({}, 0, false), "0 checked (0 verified)"},
        {report({{VerifyOutcome::verified, 11}, {VerifyOutcome::noBaseline, 1}}, 12, true),
         "12 checked (11 verified), partial"},
        {report({{VerifyOutcome::bitRot, 1}, {VerifyOutcome::missing, 2}, {VerifyOutcome::verified, 9}}, 12, false),
         "3 issue(s): 1 bit rot, 2 missing, 0 unreadable"},
        // Nothing is added for an incomplete run with issues; the other
        // verdicts never show.
        {report({{VerifyOutcome::unreadable, 1}, {VerifyOutcome::modified, 5}}, 6, true),
         "1 issue(s): 0 bit rot, 0 missing, 1 unreadable"},
        {report({{VerifyOutcome::verified, 1234}, {VerifyOutcome::modified, 2}, {VerifyOutcome::skipped, 3}}, 1239,
                false),
         "1239 checked (1234 verified)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report.summaryLine().toStdString(), c.line);
}

TEST(VerifyReportTest, outcomesKeepTheirRawValuesAndOrder)
{
    QStringList raws;
    for (VerifyOutcome o : VerifyOutcomes::allCases()) {
        raws << VerifyOutcomes::toRaw(o);
        EXPECT_EQ(VerifyOutcomes::fromRaw(VerifyOutcomes::toRaw(o)), o);
    }
    EXPECT_EQ(raws, (QStringList{"verified", "bitRot", "modified", "missing", "unreadable", "noBaseline", "skipped"}));
    // Matching is exact in case, and a string that names no outcome gives an empty optional, not a
    // default.
    EXPECT_EQ(VerifyOutcomes::fromRaw("BitRot"), std::nullopt);
    EXPECT_EQ(VerifyOutcomes::fromRaw(""), std::nullopt);
}

} // namespace
} // namespace qm
