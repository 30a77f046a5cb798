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

#include "AdvancedSearchSheet.h"
#include "AdvancedSettings.h"
#include "AppState.h"
#include "BackupSettingsPane.h"
#include "CommandPalette.h"
#include "ContentRouter.h"
#include "DashboardView.h"
#include "DeviceBrowserView.h"
#include "DisplaySettingsPane.h"
#include "Device.h"
#include "DeviceInfoSheet.h"
#include "DeviceRulesEditor.h"
#include "DevicesSettingsPane.h"
#include "EditSavedSearch.h"
#include "EjectBusySheet.h"
#include "ExportSheet.h"
#include "FileAccessLinks.h"
#include "FilterBar.h"
#include "GeneralSettings.h"
#include "HighlightedText.h"
#include "InsightScreens.h"
#include "InspectorView.h"
#include "MetadataSettings.h"
#include "NewDriveSheet.h"
#include "NotificationSettings.h"
#include "OnboardingView.h"
#include "PrivacySettings.h"
#include "QueryChipStrip.h"
#include "QuickLookController.h"
#include "ResultsHosting.h"
#include "ResultsView.h"
#include "RootView.h"
#include "ScanOptionsForm.h"
#include "ScanningSettingsPane.h"
#include "ScreenFit.h"
#include "SearchOptionsMenu.h"
#include "SearchScopeChips.h"
#include "SearchSettings.h"
#include "SearchSyntaxView.h"
#include "SettingsLinks.h"
#include "SettingsView.h"
#include "SheetPresenter.h"
#include "SidebarView.h"

#include <QDialog>
#include <QLayout>
#include <QVBoxLayout>

namespace qm {

namespace {

bool registered = false;

// A screen that is a dialog of its own shows inside the presenter's sheet:
// it becomes a plain child, the sheet takes its title and size, and its
// ending ends the sheet, so the presenter writes the trigger back as for
// any other sheet.
QDialog* embed(QDialog* content, QDialog& sheet)
{
    // This form of setParent() replaces the window flags: with Qt::Widget the content no longer
    // counts as a window and is drawn inside the sheet. The sheet also becomes its owner and
    // deletes it.
    content->setParent(&sheet, Qt::Widget);
    // Title and size are read once, so the content must have both from its constructor; content of
    // 480 by 360 makes a sheet of 480 by 360, and later changes do not reach the sheet.
    sheet.setWindowTitle(content->windowTitle());
    sheet.resize(content->size());
    // The result code travels along: accept() on the content emits finished(1), which calls
    // done(1) on the sheet. The sheet's own finished() then reaches SheetPresenter::open().
    // Without this line the content would vanish and leave the sheet open.
    QObject::connect(content, &QDialog::finished, &sheet, &QDialog::done);
    return content;
}

// Answers true so that a factory can return the call directly. The sheet must not have a layout
// yet, as Qt refuses a second one on the same widget.
bool host(QDialog* content, QDialog& sheet)
{
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(embed(content, sheet));
    return true;
}

} // namespace

// Only factories are stored here; those that need an AppState are given it when called, so they
// read the state of the moment a screen opens. This has to run before the presenter looks at its
// triggers, because SheetPresenter::settle() clears a trigger that has no sheet.
void registerScreens()
{
    if (registered)
        return;
    registered = true;

    SheetPresenter::registerSheet(SheetPresenter::Trigger::editSavedSearch, [](AppState& app, QDialog& dialog) {
        return EditSavedSearch::build(app, app.editingSavedSearchID().value_or(QUuid()), dialog);
    });
    RootView::registerSourceList([](AppState& app) { return new SidebarView(app); });
    RootView::registerCommandPalette(
        [](AppState& app, std::function<void()> close) { return new CommandPalette(app, std::move(close)); });

    ContentRouter::registerRoute(ContentRoute::Screen::dashboard,
                                 [](AppState& app, const ContentRoute&) { return new DashboardView(app); });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::ejectReport, [](AppState& app, QDialog& dialog) {
        // Reading an empty optional is undefined, so it is tested before the dereference, although
        // the presenter opens this sheet only while the report is set.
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
    // The help is opened for the window the calling widget is in, not for the widget itself; a
    // null widget is allowed and gives a null window.
    FileAccessLinks::setHelpOpener([](QWidget* from) {
        PrivacySettings::open(PrivacySettings::Pane::fullDiskAccess, from ? from->window() : nullptr);
    });

    RootView::registerInspector([](AppState& app) -> QWidget* {
        auto* view = new InspectorView(app);
        view->setQuickLook([](const QStringList& paths) { QuickLookController::shared().preview(paths); });
        return view;
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::searchSyntax, [](AppState& app, QDialog& dialog) {
        return host(SearchSyntaxView::makeSheet(app), dialog);
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::advancedSearch, [](AppState& app, QDialog& dialog) {
        return host(new AdvancedSearchSheet(app), dialog);
    });
    EditSavedSearch::registerEditor([](AppState& app, SavedSearch& saved, QDialog& dialog) -> QWidget* {
        // Unlike host(), this expects a dialog that already has a layout and only takes its
        // margins away. The content is made a child and returned; placing it in that layout is
        // left to the caller.
        dialog.layout()->setContentsMargins(0, 0, 0, 0);
        return embed(new AdvancedSearchSheet(app, &saved), dialog);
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
        // The strip goes out together with the function that fills it, so the strip's type need
        // not be known to pass it a query. The function holds a bare pointer and may be called
        // only while the strip exists.
        return ResultsHosting::ChipStrip{strip, [strip](const std::optional<SearchQuery>& q) { strip->setQuery(q); }};
    };
    hosting.highlightFormats = &HighlightedText::formats;
    hosting.paintHighlighted = &HighlightedText::paint;
    // The struct is moved away here, so its members have to be set above this line; one set later
    // would not be installed.
    ResultsHosting::install(std::move(hosting));
    ContentRouter::registerRoute(ContentRoute::Screen::results, [](AppState& app, const ContentRoute& route) -> QWidget* {
        ResultsPaneSpec spec;
        // Recents is the one scope told apart; any other route scope becomes search. The route is
        // copied field by field, so a field added to it reaches the view only if it is copied here
        // too.
        spec.scope = route.scope == ContentRoute::Scope::recents ? ResultsScope::recents : ResultsScope::search;
        spec.presetQuery = route.presetQuery;
        spec.title = route.title;
        spec.savedSearchID = route.savedSearchID;
        spec.presetOnlineOnly = route.presetOnlineOnly;
        return new ResultsView(app, spec);
    });
    ContentRouter::registerRoute(ContentRoute::Screen::spaceMap,
                                 [](AppState& app, const ContentRoute&) { return makeSpaceMapView(app); });
    ContentRouter::registerRoute(ContentRoute::Screen::wanted,
                                 [](AppState& app, const ContentRoute&) { return makeWantedListView(app); });
    ContentRouter::registerRoute(ContentRoute::Screen::duplicates,
                                 [](AppState& app, const ContentRoute&) { return makeDuplicatesView(app); });

    // The settings window, its panes by tab, and its ways to the window's
    // file-access help and the desktop's notification settings.
    SheetPresenter::registerSettingsWindow(
        [](AppState& app, QWidget* mainWindow) -> QWidget* { return new SettingsView(app, mainWindow); });
    SettingsView::registerPane(QStringLiteral("general"), [](AppState& app) { return new GeneralSettings(app); });
    SettingsView::registerPane(QStringLiteral("display"), [](AppState& app) { return new DisplaySettingsPane(app); });
    SettingsView::registerPane(QStringLiteral("notifications"),
                               [](AppState& app) { return new NotificationSettings(app); });
    SettingsView::registerPane(QStringLiteral("advanced"), [](AppState& app) { return new AdvancedSettings(app); });
    SettingsView::registerPane(QStringLiteral("metadata"), [](AppState& app) { return new MetadataSettings(app); });
    SettingsView::registerPane(QStringLiteral("search"), [](AppState& app) { return new SearchSettingsPane(app); });
    SettingsView::registerPane(QStringLiteral("backup"), [](AppState& app) { return new BackupSettingsPane(app); });
    SettingsView::registerPane(QStringLiteral("scanning"), [](AppState& app) { return new ScanningSettingsPane(app); });
    SettingsView::registerPane(QStringLiteral("devices"), [](AppState& app) { return new DevicesSettingsPane(app); });
    SettingsLinks::setFileAccessOpener([](SettingsLinks::FileAccess section, QWidget* from) {
        // Two panes are possible: drivesAndVolumes opens fullDiskAccess, and any other section
        // opens filesAndFolders, so a section added later would land there as well.
        PrivacySettings::open(section == SettingsLinks::FileAccess::drivesAndVolumes
                                  ? PrivacySettings::Pane::fullDiskAccess
                                  : PrivacySettings::Pane::filesAndFolders,
                              from ? from->window() : nullptr);
    });
    SettingsLinks::setNotificationSettingsOpener([] { PrivacySettings::openNotifications(); });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::scanOptions, [](AppState& app, QDialog& dialog) {
        if (!app.scanOptionsRequest())
            return false;
        auto* sheet = new ScanOptionsSheet(app, *app.scanOptionsRequest());
        host(sheet, dialog);
        // Replaces the size that embed() took from the content: the dialog is held at the form's
        // constants as ScreenFit::within() returns them, and the content follows through the
        // layout.
        dialog.setFixedSize(ScreenFit::within(&dialog, {ScanOptionsSheet::sheetWidth, ScanOptionsSheet::sheetHeight}));
        // Closing the window frame cancels like the Cancel button.
        QObject::connect(&dialog, &QDialog::rejected, sheet, &ScanOptionsSheet::reject);
        return true;
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::exportCatalog, [](AppState& app, QDialog& dialog) {
        new ExportSheet(app, dialog);
        return true;
    });
    ContentRouter::registerRoute(ContentRoute::Screen::deviceBrowser, [](AppState& app, const ContentRoute& route) {
        return new DeviceBrowserView(app, route.deviceID);
    });
    SheetPresenter::registerSheet(SheetPresenter::Trigger::deviceInfo, [](AppState& app, QDialog& dialog) {
        // A missing id is looked up as a null QUuid, and a null result stops below, before the
        // dereference. SheetPresenter::open() makes the same lookup first and skips this factory
        // when the device is gone.
        Device* device = app.device(app.deviceInfoID().value_or(QUuid()));
        if (!device)
            return false;
        return host(new DeviceInfoSheet(app, *device), dialog);
    });
    DeviceInfoSheet::registerRulesEditor([](AppState& app, const QUuid& deviceID, QWidget* parent) -> QWidget* {
        return new DeviceRulesEditor(app, deviceID, parent);
    });
}

// Empties the tables, lowers the flag, then registers again. The file-access links, the settings
// links and the results hosting are not emptied; registerScreens() sets them anew.
void resetScreens()
{
    // An empty factory makes registerSheet() remove the entry. The cast reaches the values 0 to
    // triggerCount - 1, so the Trigger values must run from zero without gaps and triggerCount
    // must match them.
    for (int i = 0; i < SheetPresenter::triggerCount; ++i)
        SheetPresenter::registerSheet(SheetPresenter::Trigger(i), {});
    // The bound is included, so missingSmartFolder itself is cleared too. A screen given a higher
    // value would be passed over: a new one belongs before it, or the bound has to move.
    for (int s = 0; s <= int(ContentRoute::Screen::missingSmartFolder); ++s)
        ContentRouter::registerRoute(ContentRoute::Screen(s), {});
    // With no factory, SheetPresenter::openSettings() builds its placeholder; a settings window it
    // already holds stays.
    SheetPresenter::registerSettingsWindow({});
    SettingsView::unregisterAllPanes();
    DeviceInfoSheet::registerRulesEditor({});
    RootView::registerSourceList({});
    RootView::registerInspector({});
    RootView::registerCommandPalette({});
    EditSavedSearch::registerEditor({});
    // Lowered before the call, or registerScreens() would return at once and leave the tables
    // empty.
    registered = false;
    registerScreens();
}

} // namespace qm
