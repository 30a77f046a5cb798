#pragma once
// Totals of file sizes on disk, for the storage views and the backups. They
// never fail: whatever cannot be listed or measured counts as 0 bytes, so a
// damaged or half-removed folder still gives an answer.
#include <QString>

#include <cstdint>

namespace qm::FileSizes {

// Size of one file; 0 when it is missing or cannot be measured.
int64_t fileSize(const QString& path);

// Sum of the sizes of every regular file found below `folder` (hidden
// entries included, symbolic links not followed); 0 when the folder cannot
// be listed.
int64_t directorySize(const QString& folder);

} // namespace qm::FileSizes
