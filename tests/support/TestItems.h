#pragma once
// The one way tests make item records by hand: a file or folder at `path`,
// with its name, parent and extension derived as a scan derives them (the
// text after the last dot of a name that does not start with it, lower-cased;
// folders have none). Suites lay their own defaults (dates, kinds) on top.
#include "ItemRecord.h"

namespace qm::test {

ItemRecord itemRecord(const QString& device, const QString& volume, const QString& path,
                      ItemKind kind = ItemKind::document, int64_t size = 10);

} // namespace qm::test
