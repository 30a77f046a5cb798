#pragma once
// The changes made to the catalog since the search index file was written,
// kept in a small file beside it, so that a command run right after a
// rescan, an import or an edit answers from the index instead of SQL while
// the index file itself is only rewritten now and then.
//
// The file names two search stamps: the one of the index file it extends
// (`base`) and the catalog's stamp once its changes are in (`to`). It holds
// what turns the index file's index into the catalog state of `to`, in the
// form the index keeps it (AcceleratorIndexSegment.h), worked out by the
// command that changed the catalog, and the ids of the rows changed
// between the two. A command that changed the catalog writes a new file
// from those rows read again with its own; whoever writes a new index
// file leaves the changes file to be ignored (its base no longer matches).
//
// The file is written whole to a temporary name, flushed to disk and
// renamed over the old one; one that is short, of another layout or whose
// checksum does not match is not loaded, so a writer killed part way
// leaves the last good state, which its stamps keep from serving once the
// catalog has moved on.
#include "AcceleratorIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

struct SearchIndexDelta {
    QByteArray base;
    QByteArray to;
    std::vector<int64_t> docIDs;  // rows read as whole documents, ascending
    std::vector<int64_t> flagIDs; // rows whose removed flag alone was read
    QByteArray difference;        // AcceleratorIndexSegment::between

    // The file's name in the catalog folder, and its path for the catalog
    // database at `catalogPath`.
    static const QString fileName;
    static QString pathBeside(const QString& catalogPath);

    // Nothing when there is no file, or it is damaged or of another layout.
    static std::optional<SearchIndexDelta> load(const QString& path);
    // The two stamps alone (the checksum unchecked); nothing without a file.
    static std::optional<std::pair<QByteArray, QByteArray>> stampsOf(const QString& path);
    // Raises std::runtime_error when it cannot write (the old file then stays).
    void save(const QString& path) const;

    size_t size() const { return docIDs.size() + flagIDs.size(); }
};

// The stamp that the index file beside `catalogPath` serves under,
// together with its changes file when that extends it; empty without one.
QByteArray servedSearchStamp(const QString& catalogPath);

// The index file beside `catalogPath` with its changes file put in, when
// together they hold the catalog state of `stamp`; else nothing. `served`:
// loaded to be kept for long (AcceleratorIndexFile::load), never the one a
// preload read.
std::unique_ptr<AcceleratorIndex> loadSearchIndexAt(const QString& catalogPath, const QByteArray& stamp,
                                                    bool served = false);

} // namespace qm
