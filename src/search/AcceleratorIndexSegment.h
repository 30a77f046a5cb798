#pragma once
// The difference between the index a file holds and that index once some
// changes are put in, in the form the index itself keeps them: for each
// item whose columns changed, the new values of those columns alone, the
// items appended, the new texts of the code tables, the overlay's terms
// with their postings, the renamed items' names and the totals. Worked out
// once by the command that changed the catalog; a search that loads the
// file then writes these values where they belong instead of reading and
// cutting the changed rows into terms again: its pages of the mapping that
// are written become its own, the rest stays shared with the file.
//
// The copy flags are part of the per-item flags: the writer asks the
// catalog for those of every item a change may have given a copy or taken
// it from (AcceleratorIndex::copyPartners()), so the difference holds them
// exact.
#include "AcceleratorChanges.h"
#include "AcceleratorIndex.h"

#include <QByteArray>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class AcceleratorIndexSegment {
public:
    // Takes the documents of `changes` whose full-text row is the one
    // `base` holds (the same terms with the same weights, the same length)
    // back out of `changed`'s overlay: their base postings serve again, so
    // a rescan that only touched files changes their columns alone.
    static void keepUnchangedTexts(const AcceleratorIndex& base, const AcceleratorChanges& changes,
                                   AcceleratorIndex& changed);

    // What turns `base` into `changed` (`base` with changes put in).
    static QByteArray between(const AcceleratorIndex& base, const AcceleratorIndex& changed);
    // Puts `difference` into `index` (loaded from the same file as the
    // `base` it was worked out against); false when it does not fit it,
    // and `index` must then be dropped.
    static bool apply(std::string_view difference, AcceleratorIndex& index);
};

} // namespace qm
