#pragma once
// The index a long-running program serves after writing it to the search
// index file: the file's own mapping when it holds that very index, else
// the one built. Mapped, its pages are the file's: the system can drop
// them and read them again, so an idle program keeps next to none of the
// index in memory of its own, where the built one holds every byte of it.
// The arrays it changes later become the program's own, each on its first
// change (IndexArray.h), until the next build maps a new file.
#include "AcceleratorIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qm::AcceleratorIndexServed {

// `built`, just written to `path` with `stamp`, or the file's mapping of
// it: only when the file still has that stamp and as many items (another
// program may have put a newer file in its place since).
std::unique_ptr<AcceleratorIndex> fromFileWritten(std::unique_ptr<AcceleratorIndex> built, const QString& path,
                                                  const QByteArray& stamp);

} // namespace qm::AcceleratorIndexServed
