#include "EditDistance.h"
#include "MergeSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qm {
namespace {

struct DistanceCase {
    const char* a;
    const char* b;
    int max;
    int expected;
};

TEST(EditDistance, CappedOptimalStringAlignment)
{
    const DistanceCase cases[] = {
        {"invoice", "invoise", 1, 1},      // substitution
        {"invoice", "invoices", 1, 1},     // insertion
        {"recieve", "receive", 1, 1},      // neighbours swapped
        {"photograph", "fotograph", 2, 2}, // ph -> f
        {"photograph", "fotografh", 2, 3}, // beyond the cap
        {"files", "filed", 1, 1},
        {"files", "fields", 1, 2},
        {"same", "same", 1, 0},
        {"", "abc", 5, 3},
        {"", "abc", 2, 3}, // the length test answers first: cap + 1
        {"abc", "", 5, 3},
        {"ca", "abc", 3, 3}, // no substring edited twice: not 2
        {"abcdef", "badcfe", 3, 3},
    };
    for (const auto& c : cases) {
        CharacterKeys keys;
        EXPECT_EQ(EditDistance::osa(keys.keys(QString::fromUtf8(c.a)), keys.keys(QString::fromUtf8(c.b)), c.max),
                  c.expected)
            << c.a << " / " << c.b << " max " << c.max;
    }
}

TEST(EditDistance, CharactersAreWhatTheReaderSees)
{
    CharacterKeys keys;
    // A precomposed é and e + combining acute are one and the same character.
    const auto composed = keys.keys(QString::fromUtf8("caf\u00e9s"));
    const auto decomposed = keys.keys(QString::fromUtf8("cafe\u0301s"));
    EXPECT_EQ(composed.size(), 5u);
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(EditDistance::osa(composed, decomposed, 1), 0);
    // A letter with a mark that has no precomposed form counts once too.
    EXPECT_EQ(keys.keys(QString::fromUtf8("x\u0301yz")).size(), 3u);
    EXPECT_EQ(EditDistance::osa(keys.keys(QString::fromUtf8("x\u0301yz")), keys.keys("xyz"), 1), 1);
    // An emoji sequence of several code points is one character.
    EXPECT_EQ(keys.keys(QString::fromUtf8("a\U0001F469\u200D\U0001F4BBb")).size(), 3u);
}

TEST(MergeSort, StableAndAPermutationEvenWithAToleranceComparison)
{
    // Scores 0.8e-6 apart tie with their neighbours but not with the next
    // but one: not a strict weak order.
    struct Item {
        double score;
        int position;
    };
    std::vector<Item> items;
    std::mt19937 rng(7);
    for (int k = 0; k < 5000; ++k)
        items.push_back({double(rng() % 40) * 0.8e-6, k});
    auto before = [](const Item& a, const Item& b) {
        if (std::abs(a.score - b.score) <= 1e-6)
            return a.position < b.position;
        return a.score > b.score;
    };
    std::vector<Item> sorted = items;
    mergeSort(sorted, before);
    ASSERT_EQ(sorted.size(), items.size());
    std::vector<int> seen;
    for (const Item& i : sorted)
        seen.push_back(i.position);
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < int(seen.size()); ++k)
        ASSERT_EQ(seen[size_t(k)], k);

    // With a true order it is exactly the standard stable sort.
    std::vector<Item> ordered = items;
    auto strict = [](const Item& a, const Item& b) { return a.score > b.score; };
    mergeSort(ordered, strict);
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), strict);
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(ordered[k].position, expected[k].position);
}

} // namespace
} // namespace qm
