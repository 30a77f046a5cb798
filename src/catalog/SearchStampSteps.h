#pragma once
// The moves of the catalog's search stamp that one thread's writes made:
// each committed transaction that wrote the items or their full-text rows
// moved the stamp from one value to the next. The writer connection notes
// every move its transactions make; DBQueue::sync hands the moves of the
// body it ran to the thread that asked for it, and the store's change
// notice carries them to its listener. The listener can then tell whether
// the changes it has been told of account for every commit up to the state
// it reads (a write told out of order, or never, breaks the chain).
//
// A thread keeps only the moves of its last body run on the writer: a
// write that tells no change is followed by another body before the next
// notice, so its moves never pass for a change told.
#include <QByteArray>

#include <vector>

namespace qm {

struct SearchStampStep {
    QByteArray from, to;
};

namespace SearchStampSteps {

// The calling thread's moves are now `steps`.
void keep(std::vector<SearchStampStep>&& steps);
// The calling thread's list, emptied.
std::vector<SearchStampStep> take();

} // namespace SearchStampSteps

} // namespace qm
