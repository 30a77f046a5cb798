/*
 * Builds the palette's entries from a fixed list and the registered devices, narrows them by the
 * typed text and carries out the one chosen. setText() stores the text and refills shown_, the
 * snapshot behind rowCount(), data() and runRow(); runFirst() works on a newly computed list
 * instead. Both ways of running end in run(), which changes AppState first and calls the close
 * callback last. The strings, icons and targets travel inside each PaletteItem, so a copied entry
 * can be run without looking anything up again.
 */
#include "PaletteModel.h"

#include "AppState.h"
#include "Device.h"
#include "SymbolIcons.h"

namespace qm {

PaletteModel::PaletteModel(AppState& app, std::function<void()> onClose, QObject* parent)
    : QAbstractListModel(parent), app_(app), onClose_(std::move(onClose))
{
    // No reset is signalled here, since no view can be attached during construction.
    shown_ = commands().mid(0, rowLimit);
}

QString PaletteModel::query() const
{
    return text_.trimmed();
}

void PaletteModel::setText(const QString& text)
{
    // Stored before commands() runs, because the filter reads it back through query().
    text_ = text;
    // A full reset, as one keystroke can change any number of rows; views drop their current index
    // and selection with it.
    beginResetModel();
    shown_ = commands().mid(0, rowLimit);
    endResetModel();
}

QList<PaletteItem> PaletteModel::commands() const
{
    const QString q = query();
    auto nav = [](const char* id, const char* title, const char* subtitle, const char* symbol, SidebarItem target) {
        PaletteItem i;
        i.id = QLatin1String(id);
        i.title = QString::fromUtf8(title);
        i.subtitle = QString::fromUtf8(subtitle);
        i.symbol = QLatin1String(symbol);
        i.kind = PaletteItem::Kind::nav;
        i.target = target;
        return i;
    };
    auto action = [](const char* id, const char* title, const char* subtitle, const char* symbol,
                     std::function<void()> f) {
        PaletteItem i;
        i.id = QLatin1String(id);
        i.title = QString::fromUtf8(title);
        i.subtitle = QString::fromUtf8(subtitle);
        i.symbol = QLatin1String(symbol);
        i.kind = PaletteItem::Kind::action;
        i.action = std::move(f);
        return i;
    };
    using K = SidebarItem::Kind;
    // The actions capture this pointer and not the model, so AppState must outlive every copied
    // entry that holds one.
    AppState* app = &app_;

    // Placed first and exempt from the filter, so runFirst() lands on it whatever was typed.
    PaletteItem search;
    search.id = QStringLiteral("search");
    search.title = QStringLiteral("Search catalog");
    search.subtitle = q.isEmpty() ? QStringLiteral("Type to search")
                                  : QStringLiteral("Search for \u201C") + q + QStringLiteral("\u201D");
    search.symbol = QStringLiteral("magnifyingglass");
    search.kind = PaletteItem::Kind::search;

    QList<PaletteItem> all{
        search,
        nav("dash", "Dashboard", "Overview and risk", "square.grid.2x2", SidebarItem::dashboard()),
        nav("wanted", "Wanted List", "Retrieval plan", "checklist", SidebarItem::of(K::wanted)),
        nav("space", "Space Map", "Treemap and packing advice", "square.grid.3x3.fill", SidebarItem::of(K::spaceMap)),
        nav("dupes", "Duplicates", "Copies across drives", "doc.on.doc", SidebarItem::of(K::duplicates)),
        nav("recents", "Recents", "Recently cataloged", "clock", SidebarItem::of(K::recents)),
        action("advanced", "Advanced Search", "Ctrl+Alt+F", "list.bullet.rectangle",
               [app] {
                   app->setAdvancedSeed(app->searchText());
                   app->setShowAdvancedSearch(true);
               }),
        action("syntax", "Search Syntax", "Operators and examples", "questionmark.circle",
               [app] { app->setShowSearchSyntax(true); }),
        action("scan", "Scan Connected Drives", "Rescan every online device", "arrow.clockwise",
               [app] { app->scanConnectedDrives(); }),
        action("settings", "Settings", "Preferences", "gearshape",
               [app] { app->mutateSettingsRequest([](qint64& n) { ++n; }); }),
    };
    const QList<Device*> devices = app_.devices();
    // The limit counts devices before the filter sees them: with 20 devices, typing the name of
    // the 13th brings up no entry for it. Without typed text the ten fixed entries leave room for
    // four devices among the fourteen rows.
    for (qsizetype i = 0; i < devices.size() && i < deviceLimit; ++i) {
        const Device* d = devices[i];
        const DeviceKind kind = d->kind();
        // nav() sets the kind and the target; its empty texts are all replaced below. The
        // reference taken from last() holds only until the next append.
        all << nav("", "", "", "", SidebarItem::device(d->id()));
        PaletteItem& item = all.last();
        // The prefix keeps device ids apart from the fixed ones such as "dash".
        item.id = QStringLiteral("d-") + d->idText();
        item.title = d->label();
        item.subtitle = d->location().isEmpty() ? DeviceKinds::displayName(kind) : d->location();
        item.symbol = DeviceKinds::symbolName(kind);
    }
    if (q.isEmpty())
        return all;
    // Matching ignores case and looks for a substring in title or subtitle: " Copies " becomes
    // "copies" and keeps Duplicates through its subtitle "Copies across drives".
    const QString needle = q.toLower();
    QList<PaletteItem> kept;
    for (const PaletteItem& i : all)
        if (i.kind == PaletteItem::Kind::search || i.title.toLower().contains(needle) ||
            (i.subtitle && i.subtitle->toLower().contains(needle)))
            kept << i;
    return kept;
}

void PaletteModel::run(const std::optional<PaletteItem>& item)
{
    if (!item)
        return;
    switch (item->kind) {
    case PaletteItem::Kind::nav:
        app_.setSidebarSelection(item->target);
        break;
    case PaletteItem::Kind::action:
        // Calling an empty std::function would throw.
        if (item->action)
            item->action();
        break;
    case PaletteItem::Kind::search:
        // The trimmed text is what gets searched for, so typing only spaces searches for nothing.
        app_.setSearchText(query());
        app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
        app_.setSearchPresented(true);
        break;
    }
    if (onClose_)
        onClose_();
}

void PaletteModel::runFirst()
{
    const QList<PaletteItem> list = commands();
    run(list.isEmpty() ? std::nullopt : std::optional<PaletteItem>(list.first()));
}

void PaletteModel::runRow(int row)
{
    // The entry is copied into run()'s optional parameter, so it stays whole even if running it
    // resets shown_. A row of -1, meaning no current row, is ignored.
    if (row >= 0 && row < shown_.size())
        run(shown_[row]);
}

int PaletteModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant PaletteModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_.size())
        return {};
    const PaletteItem& i = shown_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return i.title;
    case Qt::DecorationRole:
        return SymbolIcons::icon(i.symbol);
    case Qt::AccessibleTextRole:
        // Read out as "Dashboard, Overview and risk", because the subtitle has a role of its own
        // that assistive tools do not know.
        return i.subtitle ? i.title + QStringLiteral(", ") + *i.subtitle : i.title;
    case SubtitleRole:
        return i.subtitle.value_or(QString());
    case IdRole:
        return i.id;
    default:
        return {};
    }
}

} // namespace qm
