#include "CaptureMemory.h"

#include "FreedMemory.h"

#include <mutex>

namespace qm::CaptureMemory {

void mapLargeBuffers()
{
    static std::once_flag once;
    // A fixed threshold also stops glibc from raising it to the size of the
    // last large buffer freed, which is what moves them into the pools.
    std::call_once(once, [] { FreedMemory::mapBlocksFrom(4 * 1024 * 1024); });
}

void giveBack()
{
    FreedMemory::giveBack();
}

} // namespace qm::CaptureMemory
