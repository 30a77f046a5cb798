#include "ProcessSetup.h"

#include "PlaceNamer.h"

#include <QCoreApplication>

namespace qm {

void prepareProcess()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    // The gazetteer is loaded on first use.
    PlaceNamer::setDataPath(PlaceNamer::bundledDataPath());
}

} // namespace qm
