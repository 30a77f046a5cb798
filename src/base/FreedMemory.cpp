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
#ifdef __GLIBC__
    // Either setting turns the allocator's own raising of both off.
    ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

} // namespace qm::FreedMemory
