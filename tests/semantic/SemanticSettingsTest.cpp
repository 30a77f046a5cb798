// The size cap of meaning indexing as the user sets it.
#include "Defaults.h"
#include "SemanticSettings.h"
#include "TempDir.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

TEST(SemanticSettings, TheCapIsMegabytesOfAMillionBytesNeverBelowTenAndNeverOverflows)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    struct Case {
        std::optional<QVariant> stored;
        int64_t bytes;
    };
    // Small and negative values rise to 10 MB, while text that is no number gives the same 500 MB
    // as no setting. 9,223,372,036,854 times 1,000,000 still fits in 64 bits; one megabyte more
    // would pass the maximum of 9,223,372,036,854,775,807, so the maximum itself is expected.
    const std::vector<Case> cases = {
        {std::nullopt, 500'000'000},
        {QVariant(5), 10'000'000},
        {QVariant(10), 10'000'000},
        {QVariant(-3), 10'000'000},
        {QVariant(750), 750'000'000},
        {QVariant(QStringLiteral("750")), 750'000'000},
        {QVariant(QStringLiteral("abc")), 500'000'000},
        {QVariant(qlonglong(9'223'372'036'854)), 9'223'372'036'854'000'000},
        {QVariant(qlonglong(9'223'372'036'855)), most},
        {QVariant(qlonglong(most)), most},
        {QVariant(QStringLiteral("9223372036854775807")), most},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps a value stored by one case from being read by the next.
        test::TempDir dir;
        Defaults defaults(dir.file(QStringLiteral("settings.conf")));
        if (c.stored)
            defaults.set(QStringLiteral("semanticCapMB"), *c.stored);
        EXPECT_EQ(SemanticSettings::capBytes(defaults), c.bytes)
            << (c.stored ? c.stored->toString().toStdString() : std::string("absent"));
    }
}

} // namespace
} // namespace qm
