#pragma once
// A command that will search reads the search index file (with its changes
// file put in) on a thread of its own from its start, while the rest of the
// program starts up beside it: opening the catalog, the registry and the
// drives takes about as long as reading the file of a large catalog, so the
// first search finds it read.
//
// What was read is only handed over for the stamp the catalog has when the
// search asks (loadSearchIndexAt() checks it as it checks its own load);
// anything else is dropped and the file read again the usual way.
#include "AcceleratorIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qm {

class SearchIndexPreload {
public:
    // Starts reading the index file of the catalog folder `catalogFolder`
    // (nothing without a file, or while another preload of this process runs).
    explicit SearchIndexPreload(const QString& catalogFolder);
    // Waits for the reading, and drops what nobody took.
    ~SearchIndexPreload();
    // Waits until the reading has ended.
    void wait() const;
    SearchIndexPreload(const SearchIndexPreload&) = delete;
    SearchIndexPreload& operator=(const SearchIndexPreload&) = delete;

    // The index read for the catalog at `catalogPath`, once the reading has
    // ended, when it holds the state of `stamp`; else nothing (and nothing
    // is left to take).
    static std::unique_ptr<AcceleratorIndex> take(const QString& catalogPath, const QByteArray& stamp);

    struct Reading;

private:
    std::shared_ptr<Reading> reading_;
};

} // namespace qm
