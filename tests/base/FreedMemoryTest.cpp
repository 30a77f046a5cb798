// The allocator's settings for a program that runs for long: blocks from
// 4 MB up stay mapped on their own, and so go back to the system the moment
// they are freed, even after a larger block was mapped and unmapped (left
// to itself, the allocator would from then on serve blocks up to that size
// from its arenas and keep twice as much free at each arena's top: an idle
// instance kept 40 MB so after its first backup).
#include "FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace qm;

namespace {

// A block of `bytes`, touched; the compiler may not leave it out.
void* touched(size_t bytes)
{
    void* volatile p = std::malloc(bytes);
    std::memset(p, 1, bytes);
    return p;
}

#ifdef __GLIBC__
// Bytes the allocator holds in blocks mapped on their own.
size_t mappedApart()
{
    return mallinfo2().hblkhd;
}
#endif

TEST(FreedMemory, LargeBlocksStayMappedApartAfterALargerOneWasFreed)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the allocator's settings are glibc's";
#else
    FreedMemory::keepArenaTopsSmall();
    std::free(touched(size_t(30) << 20));

    const struct {
        const char* what;
        size_t bytes;
        bool apart;
    } cases[] = {
        {"a block of 3 MB", size_t(3) << 20, false},
        {"a block of 5 MB", size_t(5) << 20, true},
        {"a block of 20 MB", size_t(20) << 20, true},
    };
    for (const auto& c : cases)
        for (const bool worker : {false, true}) {
            size_t grew = 0;
            const auto work = [&] {
                const size_t before = mappedApart();
                void* p = touched(c.bytes);
                grew = mappedApart() - before;
                std::free(p);
            };
            if (worker)
                std::thread(work).join();
            else
                work();
            EXPECT_EQ(grew >= c.bytes, c.apart) << c.what << (worker ? " on a worker thread" : "");
        }
#endif
}

} // namespace
