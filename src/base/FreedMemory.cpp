#include "FreedMemory.h"

#include <malloc.h>

namespace qm::FreedMemory {

void giveBack()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace qm::FreedMemory
