/*
 * Serves and prints the compiled-in version.
 */
#include "ProgramVersion.h"

#include <QTextStream>

namespace qm::cli {

QString programVersion()
{
    // QM_VERSION must expand to a string literal.
    return QStringLiteral(QM_VERSION);
}

int printVersion()
{
    // The temporary stream flushes on destruction.
    QTextStream(stdout) << "quillmarsh " << programVersion() << "\n";
    return 0;
}

} // namespace qm::cli
