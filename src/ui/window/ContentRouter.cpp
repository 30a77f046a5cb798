/*
 * Turns the sidebar selection into a plain route value, the route into a widget, and swaps that
 * widget into a layout that holds one view at a time. A selection change runs rebuild() directly;
 * a change of the saved searches runs it only while a smart folder is selected and its freshly
 * computed route differs from route_. Screen factories sit in one process-wide table shared by all
 * routers, so a screen registered after a view was built appears only at the next rebuild.
 */
#include "ContentRouter.h"

#include "AppState.h"
#include "EmptyStateView.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "ValueText.h"

#include <QVBoxLayout>

namespace qm {

QHash<int, ContentRouter::ScreenFactory>& ContentRouter::table()
{
    // A function-local static is constructed on the first call, so registrations that run during
    // static initialization of other files find a live table.
    static QHash<int, ScreenFactory> factories;
    return factories;
}

void ContentRouter::registerRoute(ContentRoute::Screen screen, ScreenFactory factory)
{
    // An empty factory is never stored, so hasRoute() being true means there is something to call.
    if (factory)
        table().insert(int(screen), std::move(factory));
    else
        table().remove(int(screen));
}

bool ContentRouter::hasRoute(ContentRoute::Screen screen)
{
    return table().contains(int(screen));
}

QString ContentRouter::tagQuery(const QString& tag)
{
    return QStringLiteral("tag:") + ValueText::quoted(tag);
}

ContentRoute ContentRouter::route(const std::optional<SidebarItem>& selection, const QList<SavedSearch*>& saved)
{
    const SidebarItem item = selection.value_or(SidebarItem::dashboard());
    ContentRoute r;
    r.kind = item.kind;
    using K = SidebarItem::Kind;
    using S = ContentRoute::Screen;
    switch (item.kind) {
    case K::dashboard: r.screen = S::dashboard; r.title = QStringLiteral("Dashboard"); break;
    case K::search: r.screen = S::results; r.title = QStringLiteral("All Items"); break;
    case K::recents:
        r.screen = S::results;
        r.scope = ContentRoute::Scope::recents;
        r.title = QStringLiteral("Recents");
        break;
    case K::tag:
        r.screen = S::results;
        r.presetQuery = tagQuery(item.tag);
        r.title = QStringLiteral("Tag: ") + item.tag;
        break;
    case K::savedSearch: {
        const auto found = std::find_if(saved.cbegin(), saved.cend(),
                                        [&item](const SavedSearch* s) { return s && s->id() == item.id; });
        // Title, query and savedSearchID stay at their defaults here, so this route differs from
        // the one the folder had. That difference is what makes the recordsChanged handler rebuild
        // when a shown folder is deleted.
        if (found == saved.cend()) {
            r.screen = S::missingSmartFolder;
            break;
        }
        // These values are all the route takes from the record. An edit to any other field leaves
        // the route equal, and the view is kept.
        r.screen = S::results;
        r.presetQuery = (*found)->query();
        r.title = (*found)->name();
        r.savedSearchID = (*found)->id();
        r.presetOnlineOnly = (*found)->onlineOnly();
        break;
    }
    case K::device: r.screen = S::deviceBrowser; r.deviceID = item.id; r.title = QStringLiteral("Device"); break;
    case K::wanted: r.screen = S::wanted; r.title = QStringLiteral("Wanted List"); break;
    case K::duplicates: r.screen = S::duplicates; r.title = QStringLiteral("Duplicates"); break;
    case K::spaceMap: r.screen = S::spaceMap; r.title = QStringLiteral("Space Map"); break;
    }
    return r;
}

QString ContentRouter::screenName(const ContentRoute& route)
{
    // The device route's title is just "Device", hence the special case. The missing-folder route
    // has an empty title, but build() handles it before asking for a name.
    return route.screen == ContentRoute::Screen::deviceBrowser ? QStringLiteral("Device Browser") : route.title;
}

ContentRouter::ContentRouter(AppState& app, QWidget* parent)
    : QWidget(parent), app_(app), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("contentRouter"));
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&app, &AppState::sidebarSelectionChanged, this, &ContentRouter::rebuild);
    connect(&app.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        // Only what the folder shows counts: a pane going away saves when
        // its folder was last viewed, which must not build it again.
        if (type == RecordType::savedSearch && app_.sidebarSelection()
            && app_.sidebarSelection()->kind == SidebarItem::Kind::savedSearch
            && route(app_.sidebarSelection(), app_.container().fetch<SavedSearch>()) != route_)
            rebuild();
    });
    rebuild();
}

// Child widgets are deleted by the QWidget base destructor, after this class's own members are
// gone, and QObject drops connections later still; hence the explicit disconnects.
ContentRouter::~ContentRouter()
{
    // The screen going with the router may still save (a smart folder
    // records when it was viewed): nothing may route on a router half gone.
    disconnect(&app_.container(), nullptr, this, nullptr);
    disconnect(&app_, nullptr, this, nullptr);
}

void ContentRouter::rebuild()
{
    // Stored before the old view goes and the new one is built, so a recordsChanged raised
    // meanwhile is compared with the new route.
    route_ = route(app_.sidebarSelection(), app_.container().fetch<SavedSearch>());
    if (view_) {
        layout_->removeWidget(view_);
        view_->hide();
        // Deletion is deferred because the selection change may come from a signal handler of this
        // very view, which still has to return.
        view_->deleteLater();
    }
    // The inspector shows what the new screen selects, and a screen starts
    // with nothing selected (a browse target selects its item as it is built).
    app_.setInspectedItem(std::nullopt);
    view_ = build(route_);
    layout_->addWidget(view_);
    view_->show();
    emit viewReplaced(view_);
}

QWidget* ContentRouter::build(const ContentRoute& route)
{
    if (route.screen == ContentRoute::Screen::missingSmartFolder)
        return new EmptyStateView(QStringLiteral("folder"), QStringLiteral("Smart Folder not found"),
                                  QStringLiteral("It may have been deleted."), this);
    const auto factory = table().constFind(int(route.screen));
    // A factory that returns null falls through to the placeholder, so build() always yields a
    // widget and rebuild() can use it unchecked.
    if (factory != table().cend() && *factory)
        if (QWidget* w = (*factory)(app_, route)) {
            // Factories are given no parent, so ownership passes to the router here. Changing the
            // parent hides a widget, which is why rebuild() calls show().
            w->setParent(this);
            return w;
        }
    return new EmptyStateView(QStringLiteral("list.bullet.rectangle"), screenName(route),
                              QStringLiteral("This view is not part of this build yet."), this);
}

} // namespace qm
