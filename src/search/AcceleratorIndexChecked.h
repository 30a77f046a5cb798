#pragma once
// The record, beside the search index file, that the file was checked
// whole: the file's identity as the system keeps it (device, inode, size,
// the times of its last write and of its last change of any kind) with the
// checksum its header names. The writer, which worked the checksum out over
// the bytes it wrote, records the file once it is in place; a loader that
// finds no record of the file as it is checks it whole and then records
// it. A loader that holds a read lease on a file recorded so (nobody can
// open it to write while the lease lasts) skips the check of its whole
// length, which at millions of items was most of a search's time; the
// header and the sections are still checked on every load.
//
// The change time is set by the system on every write, cut, rename or
// change of mode and no program can set it back, so a file rewritten in
// place (cp over it, a byte flipped and its times put back) is never the
// file recorded, nor is one copied or renamed into place (another inode).
// A record that is missing, cut short, of another layout or that names
// another file is no record of this one.
//
// Pages of a file can go bad under an unchanged identity (a failing disk):
// a record holds for one boot of the system, so that each boot checks the
// file whole once. And only on the local file systems that keep a change
// time of their own to the nanosecond: on others (a memory card's FAT, a
// network share dated by its server's clock) every load checks it whole.
//
// A change is given the time of the system clock's last tick, so one made
// within the same tick as the file's last change may leave its change time
// as it was: a file is recorded only once the clock has passed its change
// time by a tick, after which every change gives it a later one.
#include <QString>

#include <cstdint>
#include <optional>

namespace qm::AcceleratorIndexChecked {

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t bytes = 0;
    int64_t writtenNs = 0; // the file's mtime
    int64_t changedNs = 0; // its ctime
    uint64_t checksum = 0; // the one its header names
    uint64_t boot[2] = {0, 0}; // the system's boot it was seen in
    bool operator==(const Identity&) const = default;
};

// The open file `fd`, whose header names `checksum`; nothing when the
// system cannot say, or its file system is not one whose identity holds.
std::optional<Identity> identityOf(int fd, uint64_t checksum);

// The record's path for the index file at `indexPath`.
QString pathBeside(const QString& indexPath);

// Whether the record beside `indexPath` names `file`.
bool isRecorded(const QString& indexPath, const Identity& file);

// Whether the clock has passed `file`'s change time by a tick.
bool isSettled(const Identity& file);

// Records `file` as checked, written to a temporary name and renamed into
// place. A record that cannot be written leaves the next loader a whole
// check, as without one: nothing is raised.
void record(const QString& indexPath, const Identity& file);

// Records the index file open as `fd`, just put in place by its writer,
// which worked out `checksum` over its bytes: once it is settled (waiting
// for that a tick at most) and still as it was.
void recordWritten(const QString& indexPath, int fd, uint64_t checksum);

} // namespace qm::AcceleratorIndexChecked
