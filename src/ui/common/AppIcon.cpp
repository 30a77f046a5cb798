#include "AppIcon.h"

#include <QGuiApplication>

namespace qm {

QIcon AppIcon::icon()
{
    // The window's icon is set from the same name at launch, with the
    // built-in drawing behind it.
    QIcon fallback = QGuiApplication::windowIcon();
    if (fallback.isNull())
        fallback = QIcon(QStringLiteral(":/quillmarsh.svg"));
    return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}

} // namespace qm
