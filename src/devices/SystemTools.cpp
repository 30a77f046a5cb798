/*
 * Tries four fixed folders in order and returns the first path that is an executable file,
 * following symbolic links.
 */
#include "SystemTools.h"

#include <QFileInfo>

namespace qm::SystemTools {

QString find(const QString& name)
{
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const QString path = QString::fromLatin1(folder) + name;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return {};
}

} // namespace qm::SystemTools
