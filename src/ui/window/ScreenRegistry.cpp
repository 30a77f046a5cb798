// Every screen the window hosts, registered in one place. A screen library
// adds its lines here:
//   ContentRouter::registerRoute(ContentRoute::Screen::results, [](AppState& app, const ContentRoute& r) {
//       return new ResultsView(app, r); });
//   SheetPresenter::registerSheet(SheetPresenter::Trigger::deviceInfo, [](AppState& app, QDialog& d) { ...; return true; });
//   RootView::registerSourceList(...), registerInspector(...), registerCommandPalette(...),
//   SheetPresenter::registerSettingsWindow(...), EditSavedSearch::registerEditor(...).
// What is not registered shows an EmptyStateView naming it (routes, columns)
// or is cleared at once (sheets, the palette).
#include "ScreenRegistry.h"

#include "AppState.h"
#include "ContentRouter.h"
#include "EditSavedSearch.h"
#include "InsightScreens.h"
#include "RootView.h"
#include "SheetPresenter.h"

#include <QDialog>

namespace qm {

void registerScreens()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    SheetPresenter::registerSheet(SheetPresenter::Trigger::editSavedSearch, [](AppState& app, QDialog& dialog) {
        return EditSavedSearch::build(app, app.editingSavedSearchID().value_or(QUuid()), dialog);
    });
    ContentRouter::registerRoute(ContentRoute::Screen::spaceMap,
                                 [](AppState& app, const ContentRoute&) { return makeSpaceMapView(app); });
    ContentRouter::registerRoute(ContentRoute::Screen::wanted,
                                 [](AppState& app, const ContentRoute&) { return makeWantedListView(app); });
    ContentRouter::registerRoute(ContentRoute::Screen::duplicates,
                                 [](AppState& app, const ContentRoute&) { return makeDuplicatesView(app); });
}

} // namespace qm
