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
// changed too much leaves the file to the renewer.
#include <QByteArray>
#include <QList>

#include <atomic>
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

    enum class Outcome {
        written,         // the changes file now brings the index to `stamp`
        writtenTooLarge, // so, but the index file is worth rebuilding
        notWritten,      // the index file needs rebuilding to serve again
    };
    // Writes the changes file for the catalog as it is now, with search stamp `stamp`.
    Outcome write(const QByteArray& stamp);

    // Changed rows beyond this share of the catalog's items are not worth a
    // changes file (the whole file is rebuilt), and beyond the second the
    // file is rebuilt in the background after the changes file is written.
    // At least the floor either way. Tests lower them.
    static std::atomic<int64_t> mostFloor, rebuildFloor;
    static constexpr int64_t mostShare = 20, rebuildShare = 50; // 5%, 2%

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
