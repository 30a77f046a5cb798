#include "CaptureMemory.h"

#include <malloc.h>

#include <mutex>

namespace qm::CaptureMemory {

void mapLargeBuffers()
{
#ifdef __GLIBC__
    static std::once_flag once;
    // A fixed threshold also stops glibc from raising it to the size of the
    // last large buffer freed, which is what moves them into the pools.
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024); });
#endif
}

void giveBack()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace qm::CaptureMemory
