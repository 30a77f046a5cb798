#pragma once
// The accelerator's index kept in a file beside the catalog, so that a
// command that runs one search can answer from it without building it: the
// index's own arrays, each at an aligned place, mapped (or, when the file
// cannot be leased against rewriting, read into memory in one go) and used
// where they lie (the arrays are not copied again). The file names
// the catalog's search stamp it was read at (SQLiteConnection.h); whoever
// loads it serves it only while the catalog still has that stamp.
//
// Layout: a header (magic, layout version, byte order, file size, checksum
// of everything after the checksum field, the stamp, bm25's totals), a
// table of sections (kind, element size, offset, count), then the
// sections, each 64-byte aligned. Every array of the index that is not
// empty right after a build is a section (the per-item flags with their
// copy flag among them); the few small tables held in maps are written
// flat and read back into their maps, and a last section says whether the
// copy flags are trusted.
//
// Only an index as its build left it is written (no changes since): the
// file holds no overlay. The file is written whole to a temporary name,
// flushed to disk, then renamed over the old one, so a reader sees the old
// file or the new one; a file that is short, of another layout or whose
// checksum does not match is not loaded. The checksum is worked out over the
// whole file once for each file written, by its writer or else by its first
// loader, and recorded beside it (AcceleratorIndexChecked.h); a leased file
// that is still the one recorded is not read whole again.
#include "AcceleratorIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class AcceleratorIndexFile {
public:
    // The file's name in the catalog folder.
    static const QString fileName;
    // The file's path for the catalog database at `catalogPath`.
    static QString pathBeside(const QString& catalogPath);
    // The lock file beside it that its renewer holds (CatalogStore::renewerLockName).
    static QString lockPathBeside(const QString& catalogPath);

    // Writes `index` with `stamp` to `path`. Raises std::runtime_error when
    // it cannot (the old file then stays), std::logic_error for an index
    // changed since its build.
    static void save(const AcceleratorIndex& index, const QByteArray& stamp, const QString& path);

    // The stamp the file's header names, unchecked; empty without a file.
    static QByteArray stampOf(const QString& path);

    struct Loaded {
        std::unique_ptr<AcceleratorIndex> index;
        QByteArray stamp;
    };
    // Nothing when there is no file, or it is damaged or of another layout.
    // `served`: by a program that keeps it for long; should another program
    // open the file to write, the mapped pages become the process's own
    // copies first, so the index stays whole and the writer waits little.
    static std::optional<Loaded> load(const QString& path, bool served = false);
    // Serves a loaded index for long from now on, as load(path, true) does:
    // once nothing writes into its pages any more, since the copy made when
    // the lease breaks is read-only.
    static void serve(const AcceleratorIndex& index);

    // Lets the pages of a loaded index's file that hold the `bytes` at `at`
    // be written: the mapping is private, so a page written becomes the
    // process's own copy and the file never changes. False for bytes that
    // are not the file's.
    static bool makeWritable(const AcceleratorIndex& index, const void* at, size_t bytes);

    // The bytes of zeros the file holds after the array of a loaded index
    // that starts at `at` (room for items appended later); 0 for other memory.
    static size_t roomAfter(const AcceleratorIndex& index, const void* at);

    // The checksum the file uses, for other files of the index.
    static uint64_t checksumOf(const void* p, size_t n);
};

} // namespace qm
