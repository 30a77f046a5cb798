#include "ProcessSetup.h"

#include "DebugLog.h"
#include "PlaceNamer.h"

#include <QCoreApplication>

namespace qm {

void prepareProcess()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    DebugLog::install(DebugLog::defaultPath());
    // The gazetteer is loaded on first use.
    PlaceNamer::setDataPath(PlaceNamer::bundledDataPath());
}

} // namespace qm
