#pragma once
// What a set of committed catalog changes asks of the accelerator's index:
// the changed items as whole documents, read afresh from the catalog, and
// the removed flags of rows whose text did not change. Read by the
// accelerator that follows its store, and by a command that writes the
// search index file's changes beside it (SearchIndexDelta.h).
#include "AcceleratorIndex.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

class FullTextTokenizer;
class SQLiteConnection;
struct CatalogChange;

struct AcceleratorChanges {
    std::vector<AcceleratorIndex::Document> docs; // ascending id
    std::vector<std::pair<int64_t, bool>> flags;  // (id, removed)
};

// The rows `change` names as `c` holds them now, in one read transaction;
// `maxID` is the highest id the index holds (rows above it were inserted).
AcceleratorChanges readAcceleratorChanges(SQLiteConnection& c, const FullTextTokenizer& tokenizer,
                                          const CatalogChange& change, int64_t maxID);

// Puts the changes into `index`; false when an id arrived out of order
// (the index must then be built again).
bool applyAcceleratorChanges(const AcceleratorChanges& changes, AcceleratorIndex& index);

} // namespace qm
