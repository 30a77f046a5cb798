#pragma once
// The content column: one view for the source-list selection, built afresh
// at every change of AppState.sidebarSelection (the previous view is
// deleteLater'd, so a screen keeps its own state only while its selection
// lasts). What each selection shows is the pure `route`; which widget shows
// it is looked up in a table that the screens fill through registerRoute()
// (see ScreenRegistry.cpp). A route whose screen is not registered yet shows
// an EmptyStateView naming it.
//
// A smart folder is looked up among the saved searches each time; when it is
// gone the column says "Smart Folder not found" and the selection stays. A
// change of the saved searches rebuilds a smart-folder view, so a renamed
// or edited folder is shown with its new name and query.
#include "AppStateTypes.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qm {

class AppState;
class SavedSearch;

// What the content column shows for one selection, with the arguments of
// the screen that shows it.
struct ContentRoute {
    enum class Screen { dashboard, results, deviceBrowser, wanted, duplicates, spaceMap, missingSmartFolder };
    enum class Scope { search, recents }; // what a results pane lists

    Screen screen = Screen::dashboard;
    SidebarItem::Kind kind = SidebarItem::Kind::dashboard;
    // The results pane's arguments.
    Scope scope = Scope::search;
    std::optional<QString> presetQuery; // nothing: the toolbar's search text
    QString title;
    std::optional<QUuid> savedSearchID;
    bool presetOnlineOnly = false;
    // The device browser's.
    QUuid deviceID;

    bool operator==(const ContentRoute&) const = default;
};

class ContentRouter : public QWidget {
    Q_OBJECT
public:
    // Builds the screen of a route; the router owns what it returns.
    using ScreenFactory = std::function<QWidget*(AppState& app, const ContentRoute& route)>;

    // The route of a selection; nothing counts as the dashboard. Smart
    // folders are looked up in `saved` in its order, the first match wins.
    static ContentRoute route(const std::optional<SidebarItem>& selection, const QList<SavedSearch*>& saved);
    // tag:"…" with backslashes and double quotes escaped, so the query
    // language reads back exactly the tag.
    static QString tagQuery(const QString& tag);
    // The name a route's screen goes by, for the stand-in of an unbuilt one.
    static QString screenName(const ContentRoute& route);

    // Registers (or replaces) the screen of every route of `screen`; an
    // empty factory removes it again.
    static void registerRoute(ContentRoute::Screen screen, ScreenFactory factory);
    static bool hasRoute(ContentRoute::Screen screen);

    explicit ContentRouter(AppState& app, QWidget* parent = nullptr);
    ~ContentRouter() override;

    const ContentRoute& currentRoute() const { return route_; }
    QWidget* currentView() const { return view_; }
    // Builds the view again for the current selection.
    void rebuild();

signals:
    void viewReplaced(QWidget* view);

private:
    static QHash<int, ScreenFactory>& table();
    QWidget* build(const ContentRoute& route);

    AppState& app_;
    QVBoxLayout* layout_;
    QPointer<QWidget> view_;
    ContentRoute route_;
};

} // namespace qm
