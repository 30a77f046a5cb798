#pragma once
// The exclusion patterns typed into an editor, one per line: each line
// trimmed, the lines left empty dropped, order and repeats kept. The global
// list trims spaces and tabs; a device's extra list trims every horizontal
// space (no-break and other space separators too), never line breaks.
#include <QString>
#include <QStringList>

namespace qm::ExcludePatternLines {

QStringList trimmingSpacesAndTabs(const QString& text);
QStringList trimmingHorizontalSpace(const QString& text);

} // namespace qm::ExcludePatternLines
