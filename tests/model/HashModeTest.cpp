/*
 * Checks the order and raw texts of the three hash modes, and that differently cased text gives no
 * mode.
 */
#include "HashMode.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(HashMode, RawValues)
{
    const QStringList raws = {"none", "partial", "full"};
    const auto all = HashModes::allCases();
    ASSERT_EQ(all.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(HashModes::toRaw(all[i]), raws[i]);
        EXPECT_EQ(HashModes::fromRaw(raws[i]), all[i]);
    }
    EXPECT_EQ(HashModes::fromRaw("Full"), std::nullopt);
}
