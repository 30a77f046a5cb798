#include "ReadmeLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qm::ReadmeLocation {

QString path()
{
    const QString source = QStringLiteral(QM_SOURCE_README);
    if (!QCoreApplication::instance())
        return source;
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/quillmarsh/README.md"));
    // A system that leaves documentation out still has it where the package puts it.
    return QFileInfo::exists(installed) || !QFileInfo::exists(source) ? installed : source;
}

} // namespace qm::ReadmeLocation
