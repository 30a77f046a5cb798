#pragma once
// A program that builds one large structure and ends (the search index
// file's renewer) has every block from `bytes` up mapped on its own, so a
// buffer that grows by doubling gives its old copy back to the system at
// once. Otherwise the allocator raises that limit as large blocks are freed
// and keeps them in its heap: at 1,000,000 items the renewer peaked at
// 387 MB for 307 MB of blocks in use; with blocks from 8 MB mapped on their
// own, at 326 MB for about 2% more processor time (from 1 MB: 313 MB, but
// 5-8% more, each fresh mapping being paged in again).
#include <cstddef>

namespace qm::LargeBlocks {

// Call once, before the work starts.
void mapFrom(std::size_t bytes);

} // namespace qm::LargeBlocks
