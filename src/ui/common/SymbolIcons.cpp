/*
 * Turns symbol names into pictures by way of one static table, each row pairing a symbol with an
 * icon theme name and a bundled drawing. icon() and tinted() both find the row, ask the icon theme
 * first and fall back to the drawing; icon() gives a QIcon that can be painted at varying sizes,
 * tinted() a single pixmap in a fixed colour. The theme name's "-symbolic" suffix decides the
 * treatment: such pictures are recoloured, the others keep their own colours. Theme lookups depend
 * on the icon theme in force, so useInstalledTheme() belongs before the first icon is made.
 */
#include "SymbolIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace qm::SymbolIcons {

namespace {

// One row of the table. `theme` carries two facts: the name to look up and, through its
// "-symbolic" ending, whether the picture is recoloured. `fallback` is the bare file name, without
// folder or ".svg", and has to match a bundled drawing, since nothing checks it.
struct Entry {
    const char* symbol;
    const char* theme;
    const char* fallback; // a drawing under :/symbols
};

// Symbols must be unique, because the lookup stops at the first match and a second row for the
// same symbol would never be reached. Theme names and drawings may repeat: "clock" and
// "clock.arrow.circlepath" share both.
const Entry kTable[] = {
    // Toolbar, search field, banner, drop target, menus: one-colour
    // symbols, drawn in the palette's text colour.
    {"plus", "list-add-symbolic", "plus"},
    {"arrow.clockwise", "view-refresh-symbolic", "refresh"},
    {"list.bullet.rectangle", "view-list-bullet-symbolic", "list"},
    {"sidebar.trailing", "sidebar-show-right-symbolic", "sidebar"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic", "clock"},
    {"square.and.arrow.down", "document-save-symbolic", "download"},
    {"externaldrive.fill.badge.checkmark", "drive-harddisk-symbolic", "drive"},
    {"xmark", "window-close-symbolic", "close"},
    {"checkmark.circle.fill", "emblem-ok-symbolic", "check"},
    {"gearshape", "preferences-system-symbolic", "gear"},
    // Source list, scan panel and command palette.
    {"gauge.with.dots.needle.50percent", "power-profile-performance-symbolic", "gear"},
    {"magnifyingglass", "system-search-symbolic", "document"},
    {"checklist", "view-list-symbolic", "list"},
    {"clock", "document-open-recent-symbolic", "clock"},
    {"square.on.square", "edit-copy-symbolic", "document"},
    {"doc.on.doc", "edit-copy-symbolic", "document"},
    {"square.grid.3x3.fill", "view-app-grid-symbolic", "list"},
    {"square.grid.2x2", "view-grid-symbolic", "list"},
    {"folder.badge.gearshape", "folder-saved-search-symbolic", "folder"},
    {"tag", "bookmark-new-symbolic", "document"},
    {"questionmark.circle", "dialog-question-symbolic", "document"},
    {"pause.fill", "media-playback-pause-symbolic", "list"},
    {"play.fill", "media-playback-start-symbolic", "list"},
    {"stop.fill", "media-playback-stop-symbolic", "close"},
    {"xmark.circle", "window-close-symbolic", "close"},
    {"exclamationmark.circle", "dialog-warning-symbolic", "document"},
    // Dashboard cards and attention rows, access warnings, device sheets.
    {"exclamationmark.shield", "dialog-warning-symbolic", "document"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic", "document"},
    {"lock.shield", "changes-prevent-symbolic", "gear"},
    {"clock.badge.exclamationmark", "alarm-symbolic", "clock"},
    {"checkmark.shield", "security-high-symbolic", "check"},
    {"calendar.badge.exclamationmark", "x-office-calendar-symbolic", "clock"},
    {"1.circle", "emblem-important-symbolic", "check"},
    {"externaldrive.badge.plus", "drive-harddisk-symbolic", "drive"},
    {"externaldrive.badge.checkmark", "drive-harddisk-symbolic", "drive"},
    // Inspector, offline card and search views.
    {"info.circle", "dialog-information-symbolic", "info"},
    {"xmark.circle.fill", "window-close-symbolic", "close"},
    {"arrow.up.forward.app", "send-to-symbolic", "document"},
    {"eye", "view-reveal-symbolic", "eye"},
    {"waveform.badge.magnifyingglass", "audio-x-generic-symbolic", "search"},
    {"mappin.and.ellipse", "mark-location-symbolic", "pin"},
    {"externaldrive.connected.to.line.below", "drive-removable-media-symbolic", "drive"},
    {"bell", "preferences-system-notifications-symbolic", "bell"},
    {"bell.slash", "notifications-disabled-symbolic", "bell-off"},
    {"slider.horizontal.3", "preferences-other-symbolic", "sliders"},
    {"slider.horizontal.below.rectangle", "document-properties-symbolic", "sliders"},
    {"text.magnifyingglass", "edit-find-symbolic", "search"},
    {"plus.square.on.square", "tab-new-symbolic", "plus"},
    {"trash", "user-trash-symbolic", "trash"},
    {"minus.circle", "list-remove-symbolic", "minus"},
    {"text.bubble", "dialog-information-symbolic", "info"},
    {"scalemass", "drive-harddisk-symbolic", "drive"},
    // Items and devices: the theme's coloured pictures.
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
    // The results pane: header tools, view segments, empty states, path bar.
    {"exclamationmark.triangle", "dialog-warning-symbolic", "close"},
    {"list.bullet", "view-list-symbolic", "list"},
    {"photo.on.rectangle", "view-paged-symbolic", "document"},
    {"arrow.up.arrow.down", "view-sort-ascending-symbolic", "list"},
    {"rectangle.3.group", "view-dual-symbolic", "list"},
    {"line.3.horizontal.decrease.circle", "view-more-horizontal-symbolic", "list"},
    {"line.3.horizontal.decrease.circle.fill", "view-more-symbolic", "list"},
    {"square.and.arrow.up", "document-send-symbolic", "download"},
    {"arrow.turn.down.right", "go-next-symbolic", "plus"},
    {"chevron.right", "go-next-symbolic", "plus"},
    // The settings window's tabs and the Advanced pane's feature rows.
    {"clock.arrow.2.circlepath", "emblem-synchronizing-symbolic", "refresh"},
    {"rectangle.grid.2x2", "view-grid-symbolic", "list"},
    {"externaldrive.badge.timemachine", "drive-harddisk-symbolic", "drive"},
    {"wrench.and.screwdriver", "applications-engineering-symbolic", "gear"},
    {"checkmark.circle", "emblem-ok-symbolic", "check"},
    // The capture profile picker and its cost line.
    {"checkmark", "object-select-symbolic", "check"},
    {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic", "gear"},
    // The desktop entry's actions (they take the theme's coloured pictures).
    {"magnifyingglass.circle", "system-search", "search"},
    {"externaldrive.badge.magnifyingglass", "edit-find", "search"},
    {"arrow.clockwise.circle", "view-refresh", "refresh"},
    // The device browser: outline chevrons, mode segments, header and empty states.
    {"chevron.down", "go-down-symbolic", "plus"},
    {"list.bullet.indent", "format-indent-more-symbolic", "list"},
    {"rectangle.split.3x1", "view-dual-symbolic", "list"},
    {"eject", "media-eject-symbolic", "drive"},
    {"tray", "folder-symbolic", "folder"},
    // The device information sheet's scan history.
    {"circle.dotted", "content-loading-symbolic", "clock"},
    {"plus.circle", "list-add-symbolic", "plus"},
};

// The suffix alone decides: "user-trash-symbolic" is recoloured, while "folder" keeps the theme's
// colours.
bool isSymbolic(const char* theme)
{
    return QLatin1String(theme).endsWith(QLatin1String("-symbolic"));
}

// A one-colour picture drawn in the application palette's text colour at the
// moment it is painted, so it reads on light and dark palettes alike.
class TintedEngine final : public QIconEngine {
public:
    // The source may be a theme icon or a bundled drawing; only its alpha matters, as pixmap()
    // replaces its colours.
    explicit TintedEngine(QIcon source) : source_(std::move(source)) {}
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The source is asked for its Normal look whatever the mode, since the mode is expressed
        // by the colour chosen below; a source already greyed for Disabled would be dimmed twice.
        QPixmap pm = source_.pixmap(size, QIcon::Normal, state);
        // With nothing to tint, the null pixmap goes back as it is, because a QPainter cannot be
        // opened on it.
        if (pm.isNull())
            return pm;
        // Read on each call rather than kept in the engine, so an icon made under a light palette
        // is drawn in the new text colour after a switch to a dark one.
        const QPalette palette = QGuiApplication::palette();
        QColor color = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                     mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
        QPainter p(&pm);
        // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, so
        // transparent parts stay transparent and soft edges stay soft. With the default mode the
        // fill would cover the whole square.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
        return pm;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is requested in device pixels and drawn back into the logical rect: a 16x16
        // rect on a device of ratio 2 asks for 32x32, which keeps the strokes sharp. Without a
        // device the ratio counts as 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return source_.actualSize(size, mode, state);
    }
    // QIcon calls this when a shared icon has to be detached; the copy needs only the source, as
    // the engine holds no other state.
    QIconEngine* clone() const override { return new TintedEngine(source_); }

private:
    QIcon source_;
};

// `name` is a bare file name: "trash" becomes ":/symbols/trash.svg".
QIcon drawing(const char* name)
{
    return QIcon(QStringLiteral(":/symbols/%1.svg").arg(QLatin1String(name)));
}

// Exact, case-sensitive search from the top of the table. The pointer leads into static data, so
// callers may keep it and must not free it; nullptr means the symbol is unknown.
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
    if (!e)
        return drawing("document");
    const QString theme = QLatin1String(e->theme);
    // The presence test comes first because the engine needs a source with a shape in it: "trash"
    // uses "user-trash-symbolic" when the theme has it, else trash.svg, and both are tinted alike.
    // QIcon takes ownership of the engine.
    if (isSymbolic(e->theme))
        return QIcon(new TintedEngine(QIcon::hasThemeIcon(theme) ? QIcon::fromTheme(theme) : drawing(e->fallback)));
    // Coloured pictures skip the engine: "folder.fill" shows the theme's "folder" as drawn, or
    // folder.svg.
    return QIcon::fromTheme(theme, drawing(e->fallback));
}

// The colour is fixed in the returned pixmap, unlike icon(), which picks its colour at each paint.
QPixmap tinted(const QString& symbolName, int size, const QColor& color)
{
    const Entry* e = entry(symbolName);
    // The shape only: a coloured picture would come out as a filled block.
    QIcon shape = drawing(e ? e->fallback : "document");
    // The theme's picture replaces the drawing only when it is symbolic and present. "photo" maps
    // to the coloured "image-x-generic", so its shape stays the document drawing even where the
    // theme has that icon.
    if (e && isSymbolic(e->theme) && QIcon::hasThemeIcon(QLatin1String(e->theme)))
        shape = QIcon::fromTheme(QLatin1String(e->theme));
    QPixmap pixmap = shape.pixmap(size, size);
    QPainter p(&pixmap);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Fills the pixmap's own rect rather than size by size, since QIcon may return a pixmap of
    // other dimensions than those asked for.
    p.fillRect(pixmap.rect(), color);
    return pixmap;
}

// Reports the table's name without asking the theme, so a name returned here may still be absent
// from the theme in use.
QString themeName(const QString& symbolName)
{
    const Entry* e = entry(symbolName);
    return e ? QString::fromLatin1(e->theme) : QString();
}

// The names come in table order.
QStringList symbols()
{
    QStringList out;
    for (const Entry& e : kTable)
        out << QString::fromLatin1(e.symbol);
    return out;
}

// Icons that icon() has already built from a bundled drawing keep it, because the choice between
// theme and drawing is made when icon() runs; hence this goes first.
void useInstalledTheme()
{
    const QString name = QIcon::themeName();
    // "hicolor" is the base theme that others fall back to, so it counts as no choice. Another
    // name, such as "breeze", is left alone.
    if (name.isEmpty() || name == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace qm::SymbolIcons
