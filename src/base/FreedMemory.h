#pragma once
// A long-running program that has just let go of a large working set (an
// index build's buffers, a backup's copy of the catalog) hands the memory
// back to the system: the allocator otherwise keeps the freed pages in
// its per-thread arenas for good, and an idle window holds hundreds of
// megabytes it no longer uses.
#include <cstddef>

namespace qm::FreedMemory {

// Returns the free pages of every arena to the system. Costs a walk over
// the free lists (milliseconds); call it after large work, not often.
void giveBack();

// For a program that runs for long, call once at its start. The free
// memory at the top of a thread's arena goes back to the system only when a
// free leaves more there than a threshold, which giveBack() cannot lower
// after the fact (it trims those tops not at all); and the allocator raises
// that threshold to twice the largest block it has mapped and unmapped, up
// to 64 MB. An idle instance at a million items so kept 40 MB it no longer
// used after its first backup. From here on blocks from 4 MB up are mapped
// on their own (as content capture already has them), and no arena keeps
// more than 8 MB free at its top.
void keepArenaTopsSmall();

// Every block from `bytes` up is mapped on its own from here on, so a buffer
// that grows by doubling gives its old copy back to the system at once.
// Otherwise the allocator raises that limit as large blocks are freed and
// keeps them in its heap: at 1,000,000 items the search index file's
// renewer peaked at 387 MB for 307 MB of blocks in use; with blocks from
// 8 MB mapped on their own, at 326 MB for about 2% more processor time
// (from 1 MB: 313 MB, but 5-8% more, each fresh mapping being paged in
// again). Call once, before the work starts.
void mapBlocksFrom(std::size_t bytes);

} // namespace qm::FreedMemory
