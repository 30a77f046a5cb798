#pragma once
// Icons by the symbol names the views are written with, taken from the
// desktop's icon theme. Stands in for the shared symbol table of the main
// window's library until the two meet.
#include <QIcon>
#include <QString>

namespace qm::SymbolIconsStandIn {
QIcon icon(const QString& symbolName);
}
