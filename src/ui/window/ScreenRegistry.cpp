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
#include "CommandPalette.h"
#include "ContentRouter.h"
#include "DashboardView.h"
#include "EditSavedSearch.h"
#include "EjectBusySheet.h"
#include "FileAccessLinks.h"
#include "NewDriveSheet.h"
#include "OnboardingView.h"
#include "PrivacySettings.h"
#include "RootView.h"
#include "SheetPresenter.h"
#include "SidebarView.h"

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
    RootView::registerSourceList([](AppState& app) { return new SidebarView(app); });
    RootView::registerCommandPalette(
        [](AppState& app, std::function<void()> close) { return new CommandPalette(app, std::move(close)); });

    ContentRouter::registerRoute(ContentRoute::Screen::dashboard,
                                 [](AppState& app, const ContentRoute&) { return new DashboardView(app); });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::ejectReport, [](AppState& app, QDialog& dialog) {
        if (!app.ejectReport())
            return false;
        new EjectBusySheet(app, *app.ejectReport(), dialog);
        return true;
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::newVolumePrompt, [](AppState& app, QDialog& dialog) {
        if (!app.newVolumePrompt())
            return false;
        new NewDriveSheet(app, *app.newVolumePrompt(), dialog);
        return true;
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::onboarding, [](AppState& app, QDialog& dialog) {
        new OnboardingView(app, dialog);
        return true;
    });
    // The device sheets and the dashboard reach the file-access help and
    // its menu through these, as they sit below the window.
    FileAccessLinks::setMenuFactory([](QWidget* parent) { return new PermissionButtons(parent); });
    FileAccessLinks::setHelpOpener([](QWidget* from) {
        PrivacySettings::open(PrivacySettings::Pane::fullDiskAccess, from ? from->window() : nullptr);
    });
}

} // namespace qm
