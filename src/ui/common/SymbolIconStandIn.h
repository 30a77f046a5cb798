#pragma once
// Until the shared symbol table of the window lands: the symbol names these
// views use, mapped to freedesktop icon names, with a style icon when the
// theme has none. Replaced by the shared table when the branches meet.
#include <QIcon>
#include <QString>

namespace qm::SymbolIconStandIn {

QIcon icon(const QString& symbolName);

} // namespace qm::SymbolIconStandIn
