#pragma once
// Whether a file is what its name says, told from its first bytes before a
// reader or a tool is given it. A reader handed something else can spend
// far longer than any budget: poppler rebuilds the cross-reference table of
// a "PDF" of zeros by reading all of it, and a tool reading a FIFO waits for
// its time-out. Anything that is not a regular file is no document at all.
// Formats that may legally carry other bytes first (a zip with a stub in
// front, a plain tar, cpio) are only required to be regular files.
#include "ArchiveLister.h"

#include <QString>

namespace qm::FileSignature {

// A regular file (links followed), never a FIFO, socket or device node.
bool isRegularFile(const QString& path);

// A regular file holding "%PDF-" within its first 1024 bytes, where PDF
// readers look for the header.
bool isPdf(const QString& path);

// A regular file that starts with the signature of its family's format as
// its name gives it: gzip, bzip2, xz and compress for the compressed tars,
// 7z and rar for the 7-Zip family.
bool isArchive(const QString& path, ArchiveLister::Format family);

} // namespace qm::FileSignature
