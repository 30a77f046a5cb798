/*
 * Translates the symbol names used by the views into icon theme names and loads the result from
 * the current theme, falling back to the symbol name itself.
 */
#include "SymbolIconsStandIn.h"

#include <QHash>

namespace qm::SymbolIconsStandIn {

QIcon icon(const QString& symbolName)
{
    // Several symbols share a theme icon, so they look alike on screen: "plus" and
    // "plus.square.on.square" both become "list-add".
    static const QHash<QString, QString> themeNames{
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("configure")},
        {QStringLiteral("slider.horizontal.below.rectangle"), QStringLiteral("preferences-system")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("list-add")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("list-remove")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("text.bubble"), QStringLiteral("dialog-information")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("scalemass"), QStringLiteral("drive-harddisk")},
    };
    // A symbol absent from the table is tried as a theme name unchanged. If the theme has no such
    // icon, the QIcon is null, and callers can test for that.
    return QIcon::fromTheme(themeNames.value(symbolName, symbolName));
}

} // namespace qm::SymbolIconsStandIn
