/*
 * Setting this threshold also stops glibc adjusting it; elsewhere nothing happens.
 */
#include "LargeBlocks.h"

#include <malloc.h>

namespace qm::LargeBlocks {

void mapFrom(std::size_t bytes)
{
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

} // namespace qm::LargeBlocks
