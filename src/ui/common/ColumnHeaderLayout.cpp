/*
 * Translates between stored column IDs and header sections, where a section's logical index is its
 * ID's position in DisplayPrefs::tableColumnIDs().
 */
#include "ColumnHeaderLayout.h"

#include <QHeaderView>

namespace qm::ColumnHeaderLayout {

namespace {

int logicalIndexOf(const QString& id)
{
    const auto& columns = DisplayPrefs::tableColumnIDs();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].id == id)
            return i;
    return -1;
}

} // namespace

void apply(const ColumnLayout& layout, QHeaderView& header)
{
    int visual = 0;
    for (const ColumnLayout::Column& c : layout.columns) {
        const int logical = logicalIndexOf(c.id);
        if (logical < 0 || logical >= header.count())
            continue;
        // moveSection() takes visual positions. The target advances only for columns that exist,
        // so with an unknown ID between two known ones these still land at 0 and 1.
        header.moveSection(header.visualIndex(logical), visual++);
        // read() records 0 for a hidden section; skipping it here keeps the header's own width.
        if (c.width && *c.width > 0)
            header.resizeSection(logical, *c.width);
        // The name column stays visible even if the record hides it.
        header.setSectionHidden(logical, c.hidden && c.id != QLatin1String("name"));
    }
}

ColumnLayout read(const QHeaderView& header)
{
    const auto& columns = DisplayPrefs::tableColumnIDs();
    ColumnLayout layout;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (logical < 0 || logical >= columns.size())
            continue;
        layout.columns.append({columns[logical].id, header.sectionSize(logical), header.isSectionHidden(logical)});
    }
    return layout;
}

} // namespace qm::ColumnHeaderLayout
