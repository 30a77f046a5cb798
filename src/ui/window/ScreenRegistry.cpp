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
#include "FilterBar.h"
#include "HighlightedText.h"
#include "QueryChipStrip.h"
#include "ResultsHosting.h"
#include "ResultsView.h"
#include "RootView.h"
#include "SearchOptionsMenu.h"
#include "SearchScopeChips.h"
#include "SearchSyntaxView.h"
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

    // The results pane, with the search views it hosts handed in (the
    // search views sit above the results library and cannot be linked by it).
    ResultsHosting hosting;
    hosting.optionsMenu = [](AppState& app, QWidget* parent) { return new SearchOptionsMenu(app, parent); };
    hosting.scopeChips = [](AppState& app, QWidget* parent) { return new SearchScopeChips(app, parent); };
    hosting.filterBar = [](AppState& app, QWidget* parent) { return new FilterBar(app, parent); };
    hosting.syntaxView = [](AppState& app, std::function<void()> dismiss, std::optional<int> width,
                            std::optional<int> height, QWidget* parent) -> QWidget* {
        return new SearchSyntaxView(app, std::move(dismiss), width, height, parent);
    };
    hosting.queryChips = [](AppState& app, QWidget* parent) {
        auto* strip = new QueryChipStrip(app, parent);
        return ResultsHosting::ChipStrip{strip, [strip](const std::optional<SearchQuery>& q) { strip->setQuery(q); }};
    };
    hosting.highlightFormats = &HighlightedText::formats;
    hosting.paintHighlighted = &HighlightedText::paint;
    ResultsHosting::install(std::move(hosting));
    ContentRouter::registerRoute(ContentRoute::Screen::results, [](AppState& app, const ContentRoute& route) -> QWidget* {
        ResultsPaneSpec spec;
        spec.scope = route.scope == ContentRoute::Scope::recents ? ResultsScope::recents : ResultsScope::search;
        spec.presetQuery = route.presetQuery;
        spec.title = route.title;
        spec.savedSearchID = route.savedSearchID;
        spec.presetOnlineOnly = route.presetOnlineOnly;
        return new ResultsView(app, spec);
    });
}

} // namespace qm
