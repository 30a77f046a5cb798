#pragma once
// The catalog folder's lock for the backup commands, taken as the other
// writing commands take it: wait while another process holds it, saying
// which, until Ctrl+C gives up.
#include "CatalogFolderLock.h"

#include <QString>

#include <memory>

namespace qm::cli {

// The lock, or null after printing why not; `code` is then the exit code
// (3 gave up, 1 failed). `nothingDone` ends the give-up line.
std::unique_ptr<CatalogFolderLock> takeCatalogLock(const QString& command, const QString& nothingDone, int& code);

} // namespace qm::cli
