#pragma once
// A command that changed the catalog has the search index file beside it
// written again, so the next search from the command line answers from the
// file instead of SQL while no application runs to keep it (the application
// renews it itself). The command does not wait for that: it starts the
// renewer, a detached process of this program, and ends. Nothing is started
// when the file already holds the catalog as it is, the catalog was opened
// read-only, or the accelerator is switched off.
//
// The renewer runs in a session of its own, its standard files on
// /dev/null, at a lower CPU priority and in the idle I/O class, so it never
// holds the terminal and never slows the next command. It takes the lock
// beside the index file (a second renewer waits for the first), opens the
// catalog read-only (it never takes the catalog folder's writer lock, so a
// scan started meanwhile runs at once), and builds and writes the file until
// it holds the catalog's current stamp. A failure leaves the old file, which
// its stamp keeps from serving, and ends quietly.
#include <QString>

#include <memory>

namespace qm {
class CatalogStore;
}

namespace qm::cli {

class SearchIndexChanges;

// The first argument that makes the program the renewer, followed by the
// catalog folder (main.cpp hands it over before anything else starts).
inline constexpr char renewerArgument[] = "--renew-search-index";

// Declared before the stores a command opens, so that it ends after they
// have closed: check() after the command's last change notes whether the
// file needs renewing, and the end starts the renewer if so. The catalog
// is then closed, so the command's own close tidied its log away as it
// always does, and the renewer finds nothing of the command's left open.
class SearchIndexRenewal {
public:
    SearchIndexRenewal();
    ~SearchIndexRenewal();
    SearchIndexRenewal(const SearchIndexRenewal&) = delete;
    SearchIndexRenewal& operator=(const SearchIndexRenewal&) = delete;

    // Called once the store is open, before the command's first write:
    // check() then writes the index file's changes file from the rows the
    // command changed, so the next search answers from the index at once
    // (SearchIndexChanges.h); the renewer then still rebuilds the file in
    // the background.
    void follow(CatalogStore& store);
    void check(CatalogStore& store);

private:
    QString catalogFolder_; // empty: nothing to renew
    std::unique_ptr<SearchIndexChanges> changes_;
};

// The renewer's whole run for the catalog in `catalogFolder`; its exit code.
int renewSearchIndex(const QString& catalogFolder);

} // namespace qm::cli
