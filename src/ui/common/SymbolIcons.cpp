#include "SymbolIcons.h"

#include <QHash>
#include <QPainter>

namespace qm::SymbolIcons {

namespace {

struct Entry {
    const char* symbol;
    const char* theme;
    const char* fallback; // a drawing under :/symbols
};

const Entry kTable[] = {
    // Toolbar, search field, banner, drop target, menus.
    {"plus", "list-add", "plus"},
    {"arrow.clockwise", "view-refresh", "refresh"},
    {"list.bullet.rectangle", "view-list-bullet-symbolic", "list"},
    {"sidebar.trailing", "sidebar-show-right-symbolic", "sidebar"},
    {"clock.arrow.circlepath", "document-open-recent", "clock"},
    {"square.and.arrow.down", "document-save", "download"},
    {"externaldrive.fill.badge.checkmark", "drive-harddisk", "drive"},
    {"xmark", "window-close", "close"},
    {"checkmark.circle.fill", "emblem-ok-symbolic", "check"},
    {"gearshape", "preferences-system", "gear"},
    {"folder", "folder", "folder"},
    {"folder.fill", "folder", "folder"},
    // Item kinds.
    {"photo", "image-x-generic", "document"},
    {"film", "video-x-generic", "document"},
    {"music.note", "audio-x-generic", "document"},
    {"doc.richtext", "x-office-document", "document"},
    {"doc.text.image", "x-office-document", "document"},
    {"tablecells", "x-office-spreadsheet", "document"},
    {"rectangle.on.rectangle", "x-office-presentation", "document"},
    {"archivebox", "package-x-generic", "document"},
    {"opticaldiscdrive", "media-optical", "disc"},
    {"app", "application-x-executable", "document"},
    {"chevron.left.forwardslash.chevron.right", "text-x-script", "document"},
    {"doc.plaintext", "text-x-generic", "document"},
    {"textformat", "font-x-generic", "document"},
    {"doc", "text-x-generic", "document"},
    // Device kinds.
    {"internaldrive", "drive-harddisk", "drive"},
    {"externaldrive", "drive-removable-media", "drive"},
    {"externaldrive.fill", "drive-removable-media", "drive"},
    {"mediastick", "media-removable", "drive"},
    {"sdcard", "media-flash", "drive"},
    {"opticaldisc", "media-optical", "disc"},
    {"server.rack", "network-server", "drive"},
    {"doc.zipper", "package-x-generic", "disc"},
    {"questionmark.folder", "folder", "folder"},
};

const Entry* entry(const QString& symbol)
{
    for (const Entry& e : kTable)
        if (symbol == QLatin1String(e.symbol))
            return &e;
    return nullptr;
}

} // namespace

QIcon icon(const QString& symbolName)
{
    const Entry* e = entry(symbolName);
    const QIcon fallback(QStringLiteral(":/symbols/%1.svg").arg(QLatin1String(e ? e->fallback : "document")));
    if (!e)
        return fallback;
    return QIcon::fromTheme(QLatin1String(e->theme), fallback);
}

QPixmap tinted(const QString& symbolName, int size, const QColor& color)
{
    QPixmap pixmap = icon(symbolName).pixmap(size, size);
    QPainter p(&pixmap);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pixmap.rect(), color);
    return pixmap;
}

QString themeName(const QString& symbolName)
{
    const Entry* e = entry(symbolName);
    return e ? QString::fromLatin1(e->theme) : QString();
}

QStringList symbols()
{
    QStringList out;
    for (const Entry& e : kTable)
        out << QString::fromLatin1(e.symbol);
    return out;
}

void useInstalledTheme()
{
    const QString name = QIcon::themeName();
    if (name.isEmpty() || name == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace qm::SymbolIcons
