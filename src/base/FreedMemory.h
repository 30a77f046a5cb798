#pragma once
// A long-running program that has just let go of a large working set (an
// index build's buffers, a backup's copy of the catalog) hands the memory
// back to the system: the allocator otherwise keeps the freed pages in
// its per-thread arenas for good, and an idle window holds hundreds of
// megabytes it no longer uses.
namespace qm::FreedMemory {

// Returns the free pages of every arena to the system. Costs a walk over
// the free lists (milliseconds); call it after large work, not often.
void giveBack();

} // namespace qm::FreedMemory
