/*
 * Finds an icon for a symbol name in the desktop's icon theme. A fixed table translates the name,
 * the theme is asked for the result, and a plain file or folder icon from the widget style serves
 * where the theme has none.
 */
#include "SymbolIconStandIn.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace qm::SymbolIconStandIn {

QIcon icon(const QString& symbolName)
{
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    // Keys match whole and by case, so folder.fill needs its own entry beside folder. Symbols may
    // share a theme name, as doc and doc.plaintext do, but each key belongs here once, as a hash
    // keeps one value per key.
    static const QHash<QString, QString> names = {
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("document-open")},
        {QStringLiteral("eye"), QStringLiteral("view-preview")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("checklist"), QStringLiteral("view-list-bullet")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("bell"), QStringLiteral("preferences-system-notifications")},
        {QStringLiteral("bell.slash"), QStringLiteral("notifications-disabled")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("mark-location")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.richtext"), QStringLiteral("x-office-document")},
        {QStringLiteral("doc.text.image"), QStringLiteral("application-pdf")},
        {QStringLiteral("doc.zipper"), QStringLiteral("package-x-generic")},
        {QStringLiteral("tablecells"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("x-office-presentation")},
        {QStringLiteral("archivebox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("opticaldiscdrive"), QStringLiteral("media-optical")},
        {QStringLiteral("opticaldisc"), QStringLiteral("media-optical")},
        {QStringLiteral("app"), QStringLiteral("application-x-executable")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("text-x-script")},
        {QStringLiteral("textformat"), QStringLiteral("font-x-generic")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("mediastick"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("sdcard"), QStringLiteral("media-flash")},
        {QStringLiteral("server.rack"), QStringLiteral("network-server")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("folder")},
    };
    // A symbol that is not in the table is looked up as "unknown", not under its own name.
    const QString name = names.value(symbolName, QStringLiteral("unknown"));
    QIcon fallback;
    // Styles need a QApplication; under a plain QGuiApplication, or with no application object,
    // the cast gives null and the fallback stays a null icon. The folder test uses the translated
    // name, so questionmark.folder also gets the directory icon, while drive-harddisk gets the
    // file icon.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        fallback = QApplication::style()->standardIcon(name == QLatin1String("folder") ? QStyle::SP_DirIcon
                                                                                         : QStyle::SP_FileIcon);
    // The theme's icon wins over the fallback. If both are missing, the caller receives a null
    // icon.
    return QIcon::fromTheme(name, fallback);
}

} // namespace qm::SymbolIconStandIn
