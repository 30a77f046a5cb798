#pragma once
// The results table's stored column layout (DisplayPrefs' ColumnLayout) on a
// QHeaderView whose logical sections are DisplayPrefs::tableColumnIDs in
// table order: `apply` moves, sizes and hides the sections as the record
// says; `read` records what the header shows now (after the user moved,
// resized or hid a section), in visual order.
#include "DisplayPrefs.h"

class QHeaderView;

namespace qm::ColumnHeaderLayout {

void apply(const ColumnLayout& layout, QHeaderView& header);
ColumnLayout read(const QHeaderView& header);

} // namespace qm::ColumnHeaderLayout
