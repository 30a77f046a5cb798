#include "FreedMemory.h"

#include <malloc.h>

namespace qm::FreedMemory {

void giveBack()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void keepArenaTopsSmall()
{
    // Either setting turns the allocator's own raising of both off.
    mapBlocksFrom(4 * 1024 * 1024);
#ifdef __GLIBC__
    ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

void mapBlocksFrom(std::size_t bytes)
{
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

} // namespace qm::FreedMemory
