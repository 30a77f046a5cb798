#pragma once
// A command that changed the catalog writes the search index file beside
// it again before it ends, so the next search from the command line answers
// from the file instead of SQL while no application runs to keep it (the
// application renews it itself). Nothing is built when the file already
// holds the catalog as it is, the catalog was opened read-only, or the
// accelerator is switched off; a failure leaves the old file, which its
// stamp keeps from serving.
namespace qm {
class CatalogStore;
}

namespace qm::cli {

void renewSearchIndexFile(CatalogStore& store);

} // namespace qm::cli
