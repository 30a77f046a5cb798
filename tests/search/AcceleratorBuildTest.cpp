// The index build's own tables: the term table keeps one number per
// distinct term however it grows; the terms come out in byte order however
// their first bytes agree; and postings runs long enough for skip points
// answer the same when a query cuts them into ranges as when it reads them
// whole; and the copy flags follow the exact bytes of names and
// fingerprints, whichever way the build keeps them. The tables' growing
// array takes a value of its own as a vector does.
#include "AcceleratorIndex.h"
#include "AcceleratorTermTable.h"
#include "GrowingArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using namespace std::string_literals;

// Each way of adding a value that is the array's own, when adding it moves
// the block: the value added is the one it was.
TEST(GrowingArray, AValueOfItsOwnIsAddedAsItWasWhenTheBlockMoves)
{
    // A block made after each array's keeps it from growing where it lies.
    std::vector<std::unique_ptr<char[]>> after;
    auto full = [&] {
        GrowingArray<uint64_t> a;
        for (uint64_t k = 0; k < 16; ++k)
            a.push_back(0x1111111111111111ull * (k + 1));
        EXPECT_EQ(a.size(), a.capacity());
        after.push_back(std::make_unique<char[]>(64));
        return a;
    };
    GrowingArray<uint64_t> pushed = full();
    pushed.push_back(pushed[0]);
    EXPECT_EQ(pushed.back(), 0x1111111111111111ull);

    GrowingArray<uint64_t> appended = full();
    appended.append(appended.data(), appended.size());
    ASSERT_EQ(appended.size(), 32u);
    for (size_t k = 0; k < 16; ++k)
        EXPECT_EQ(appended[16 + k], appended[k]) << k;

    GrowingArray<uint64_t> resized = full();
    resized.resize(1000, resized[1]);
    EXPECT_EQ(resized[999], 0x2222222222222222ull);
}

TEST(AcceleratorTermTable, EachDistinctTermKeepsOneNumberInTheOrderFirstMet)
{
    AcceleratorTermTable table;
    // Terms that differ only past a shared head, by a NUL byte, by length,
    // or outside ASCII, then enough others that the table grows many times.
    std::vector<std::string> terms = {"abcdefgh", "abcdefgh\0"s, "abcdefghi", "abcdefg", "\xc3\xa9t\xc3\xa9", "a"};
    for (int k = 0; k < 200'000; ++k)
        terms.push_back("t" + std::to_string(k));
    for (size_t k = 0; k < terms.size(); ++k)
        ASSERT_EQ(table.idOf(terms[k]), k) << k;
    ASSERT_EQ(table.size(), terms.size());
    for (size_t k = 0; k < terms.size(); k += 997) {
        EXPECT_EQ(table.idOf(terms[k]), k) << terms[k];
        EXPECT_EQ(table.term(uint32_t(k)), terms[k]);
    }
    EXPECT_EQ(table.size(), terms.size());
}

AcceleratorIndex::Document documentWith(int64_t id, std::vector<std::pair<std::string, uint32_t>> terms)
{
    AcceleratorIndex::Document d;
    d.id = id;
    d.hasItem = true;
    d.name = QStringLiteral("item %1").arg(id);
    d.path = QStringLiteral("Root/") + d.name;
    d.device = "D";
    d.hasText = true;
    std::sort(terms.begin(), terms.end());
    d.length = uint32_t(terms.size());
    d.terms = std::move(terms);
    return d;
}

TEST(AcceleratorBuild, TermsComeOutInByteOrderWithTheRowsHoldingEach)
{
    // Terms whose first eight bytes agree, or that are shorter than eight.
    const std::map<std::string, int64_t> rows = {
        {"abcdefgh", 3}, {"abcdefgh\x01", 1}, {"abcdefgha", 2}, {"abcdefg", 1}, {"abc", 4}, {"ab\x01", 1},
        {"b", 5},        {"\xc3\xa9t\xc3\xa9", 2}, {"zzzzzzzzzzzz", 1}, {"zzzzzzzzzzzy", 1}};
    AcceleratorIndex::Builder builder;
    for (int64_t id = 1; id <= 5; ++id) {
        // The last documents hold the terms of fewer rows, so the build
        // first meets the terms in another order than their bytes'.
        std::vector<std::pair<std::string, uint32_t>> terms;
        for (const auto& [term, n] : rows)
            if (id > 5 - n)
                terms.emplace_back(term, 1);
        builder.add(documentWith(id, terms));
    }
    const std::unique_ptr<AcceleratorIndex> index = builder.finish();
    using Counted = std::vector<std::pair<std::string, int64_t>>;
    Counted found;
    index->vocabulary(
        0, 1000, [](std::string_view) { return true; },
        [&](std::string_view term, int64_t n) { found.emplace_back(std::string(term), n); });
    EXPECT_EQ(found, Counted(rows.begin(), rows.end()));
}

TEST(AcceleratorBuild, LongRunsAnswerTheSameCutIntoRangesAsWhole)
{
    // Runs of one entry, of a hundred, and of thousands, with distances
    // and weights of one varint byte and of several.
    AcceleratorIndex::Builder builder;
    std::map<std::string, std::vector<int64_t>> holders;
    for (int64_t id = 1; id <= 6000; ++id) {
        std::vector<std::pair<std::string, uint32_t>> terms = {{"every", uint32_t(id % 300 + 1)}};
        if (id % 3 == 0)
            terms.emplace_back("third", 1);
        if (id % 50 == 0)
            terms.emplace_back("sparse", 20000);
        if (id == 4000)
            terms.emplace_back("once", 1);
        for (const auto& [term, w] : terms)
            holders[term].push_back(id);
        builder.add(documentWith(id * 10, terms));
    }
    const std::unique_ptr<AcceleratorIndex> index = builder.finish();
    const size_t was = AcceleratorIndex::threadingFloor.load();
    for (const size_t floor : {size_t(1), SIZE_MAX}) {
        AcceleratorIndex::threadingFloor = floor;
        for (const auto& [term, ids] : holders) {
            const AcceleratorIndex::Hits hits = index->words({{term, false}}, false,
                                                             AcceleratorIndex::Order::nameAscending, {}, 10'000);
            EXPECT_EQ(hits.count, int64_t(ids.size())) << term << " floor " << floor;
            std::vector<int64_t> got = hits.ids, want;
            for (const int64_t id : ids)
                want.push_back(id * 10);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << term << " floor " << floor;
        }
    }
    AcceleratorIndex::threadingFloor = was;
}


TEST(AcceleratorBuild, CopyFlagsCompareNamesAndFingerprintsByTheirExactBytes)
{
    const std::string hex(64, 'a'), other = std::string(63, 'a') + "b";
    struct Item {
        const char* name;
        int64_t size;
        std::string device;
        std::optional<std::string> hash;
        bool deleted;
        bool copied;
    };
    struct Case {
        const char* what;
        std::vector<Item> items;
    };
    const std::vector<Case> cases = {
        {"a name without capitals on two devices", {{"report.txt", 5, "A", {}, false, true}, {"report.txt", 5, "B", {}, false, true}}},
        {"names that differ in case alone", {{"Report.txt", 5, "A", {}, false, false}, {"report.txt", 5, "B", {}, false, false}}},
        {"a name with capitals on two devices", {{"Report.txt", 5, "A", {}, false, true}, {"Report.txt", 5, "B", {}, false, true}}},
        {"the same name of another size", {{"report.txt", 5, "A", {}, false, false}, {"report.txt", 6, "B", {}, false, false}}},
        {"the same name on one device", {{"report.txt", 5, "A", {}, false, false}, {"report.txt", 5, "A", {}, false, false}}},
        {"a removed row has a copy, its copy none", {{"report.txt", 5, "A", {}, true, true}, {"report.txt", 5, "B", {}, false, false}}},
        {"one fingerprint under two names", {{"a.jpg", 5, "A", "sha256:" + hex, false, true}, {"b.jpg", 7, "B", "sha256:" + hex, false, true}}},
        {"fingerprints a digit apart", {{"a.jpg", 5, "A", "sha256:" + hex, false, false}, {"a.jpg", 5, "B", "sha256:" + other, false, false}}},
        {"fingerprints apart in case alone", {{"a.jpg", 5, "A", "sha256:" + hex, false, false}, {"a.jpg", 5, "B", "sha256:" + std::string(64, 'A'), false, false}}},
        {"one digest under two kinds", {{"a.jpg", 5, "A", "sha256:" + hex, false, false}, {"a.jpg", 5, "B", "p256:" + hex, false, false}}},
        {"a fingerprint of another shape", {{"a.jpg", 5, "A", std::string("x:abc"), false, true}, {"b.jpg", 5, "B", std::string("x:abc"), false, true}}},
    };
    for (const Case& c : cases) {
        AcceleratorIndex::Builder builder;
        int64_t id = 0;
        for (const Item& item : c.items) {
            AcceleratorIndex::Document d = documentWith(++id, {{"x", 1}});
            d.name = QString::fromUtf8(item.name);
            d.copy.known = true;
            d.copy.name = item.name;
            d.copy.hash = item.hash;
            d.size = item.size;
            d.device = item.device;
            d.deleted = item.deleted;
            builder.add(d);
        }
        const std::unique_ptr<AcceleratorIndex> index = builder.finish();
        ASSERT_TRUE(index->copiesKnown()) << c.what;
        AcceleratorIndex::ItemFilter withCopy;
        withCopy.withCopy = true;
        const AcceleratorIndex::Hits hits =
            index->words({{"x", false}}, false, AcceleratorIndex::Order::nameAscending, {}, 100, &withCopy);
        std::vector<int64_t> want;
        for (size_t k = 0; k < c.items.size(); ++k)
            if (c.items[k].copied)
                want.push_back(int64_t(k + 1));
        std::vector<int64_t> got = hits.ids;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.what;
    }
}

} // namespace
} // namespace qm
