#pragma once
// A writing command's account of what it changed, so that at its end it
// can write the search index file's changes file (SearchIndexDelta.h)
// from the changed rows alone instead of having the whole file rebuilt:
// the next search then answers from the index at once, whatever the
// catalog's size.
//
// It follows the store's committed changes from before the command's
// first write. Only a command that began with the index file (and its
// changes file) holding the catalog as it was can extend them; one that
// changed too much leaves the file to the renewer alone.
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <mutex>

namespace qm {
class CatalogStore;
struct CatalogChange;
}

namespace qm::cli {

class SearchIndexChanges {
public:
    // Listens to `store` from now on (nothing when it already has a
    // listener), until write(). It must outlive the store's writes: its
    // owner ends after the store has closed.
    explicit SearchIndexChanges(CatalogStore& store);
    SearchIndexChanges(const SearchIndexChanges&) = delete;
    SearchIndexChanges& operator=(const SearchIndexChanges&) = delete;

    // Writes the changes file for the catalog as it is now, with search
    // stamp `stamp`; false when it cannot (the command began with the file
    // behind the catalog, or changed more than a changes file is worth).
    bool write(const QByteArray& stamp);

    // Changed rows beyond this share of the catalog's items (at least the
    // floor) are not worth a changes file: the whole file is rebuilt.
    static constexpr int64_t mostFloor = 20'000, mostShare = 20; // 5%

private:
    void onChange(const CatalogChange& change);

    CatalogStore& store_;
    bool following_ = false;
    QByteArray startStamp_; // the catalog's, when the file served it at the start
    int64_t maxID_ = 0;     // the highest id then, in items or their text
    std::mutex lock_;
    std::unique_ptr<CatalogChange> changes_; // guarded by lock_: all of them, together
};

} // namespace qm::cli
