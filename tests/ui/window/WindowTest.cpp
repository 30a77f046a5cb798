// The main window's rules: suggestions, typing and the selection, settings
// requests, drops, the toolbar, content routing, the banner, sizing and the
// file-access help.
#include "WindowFixture.h"

#include "BannerView.h"
#include "CommandPalette.h"
#include "ContentColumn.h"
#include "ContentRouter.h"
#include "EmptyStateView.h"
#include "ScreenRegistry.h"
#include "PrivacySettings.h"
#include "QueryParser.h"
#include "SavedSearch.h"
#include "SearchSuggestions.h"
#include "SheetPresenter.h"
#include "WindowSizer.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Index 0 counts as the newest entry: the cases below expect row i to read "search i", so the
// order of this list is the order on screen. Zero gives an empty list.
QStringList history(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("search %1").arg(i);
    return out;
}

TEST(SearchSuggestions, BlankTextOffersTheNewestHistoryAndTypingCompletes)
{
    // Text made up of whitespace counts as blank and gets history, capped at eight rows: 20
    // entries give 8, 3 give 3 and 0 give 0. Other text gets completions even with no history at
    // all, as "e" shows.
    struct Case {
        QString text;
        int historySize;
        bool history; // rows are recent searches
        int rows;     // -1: some, at most 10
    } cases[] = {
        {"", 20, true, 8},     {" ", 20, true, 8},  {" \t ", 3, true, 3}, {"", 0, true, 0},
        {"k", 20, false, -1},  {"kind:", 20, false, -1},                  {"e", 0, false, -1},
    };
    for (const Case& c : cases) {
        const QList<SuggestionRow> rows = SearchSuggestions::rows(c.text, {}, history(c.historySize));
        // An exact count is known for the history cases alone. How many completions match depends
        // on the vocabulary, so -1 asks for at least one and no more than the limit.
        if (c.rows >= 0) {
            ASSERT_EQ(rows.size(), c.rows) << c.text.toStdString();
        } else {
            EXPECT_GT(rows.size(), 0) << c.text.toStdString();
            EXPECT_LE(rows.size(), SearchSuggestions::completionLimit) << c.text.toStdString();
        }
        for (int i = 0; i < rows.size(); ++i) {
            // The symbol tells the two kinds of row apart: history rows carry one, completions
            // leave it empty.
            EXPECT_EQ(rows[i].symbol.isEmpty(), !c.history) << c.text.toStdString();
            if (c.history)
                EXPECT_EQ(rows[i].replacement, QStringLiteral("search %1").arg(i));
        }
    }
    // A single space selects the results though the suggestions show history.
    EXPECT_TRUE(SearchSuggestions::selectsSearch(" "));
    // Empty text must not select the search, or clearing the field would be able to move the
    // selection.
    EXPECT_FALSE(SearchSuggestions::selectsSearch(""));
}

TEST(SearchSuggestions, TheModelServesTitleReplacementAndDetail)
{
    SuggestionModel model;
    // Attached before the first setRows, so the tester's consistency checks watch both changes of
    // rows, from completions to history as well as from empty to filled.
    QAbstractItemModelTester tester(&model);
    model.setRows(SearchSuggestions::rows("kind:", {}, {}));
    ASSERT_GT(model.rowCount(), 0);
    // The edit role has to carry the full replacement, since that is the text a completer puts
    // into the field.
    const QModelIndex first = model.index(0);
    EXPECT_EQ(first.data(Qt::EditRole).toString(), model.rows()[0].replacement);
    EXPECT_TRUE(first.data(Qt::EditRole).toString().startsWith("kind:"));
    model.setRows(SearchSuggestions::rows("", {}, history(2)));
    EXPECT_EQ(model.rowCount(), 2);
    // History rows have a symbol, which the model has to turn into a decoration that is not null.
    EXPECT_FALSE(model.index(0).data(Qt::DecorationRole).isNull());
}

class WindowTest : public WindowFixture {};

TEST_F(WindowTest, TypingSelectsTheSearchAndClearingKeepsIt)
{
    window();
    // Starts away from the search, so that the selection found below can have come from the typing
    // alone.
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::wanted));
    QTest::keyClicks(window().searchField(), " ");
    EXPECT_EQ(app().searchText(), QString(" "));
    ASSERT_TRUE(app().sidebarSelection());
    EXPECT_EQ(app().sidebarSelection()->kind, SidebarItem::Kind::search);
    // The suggestions trimmed the space away: recent searches show.
    app().setSearchHistory(history(20));
    EXPECT_EQ(window().suggestions()->rowCount(), 8);
    // Empty text does not select the search, but it does not leave it either: the selection made
    // by typing stays where it is.
    window().searchField()->clear();
    EXPECT_EQ(app().searchText(), QString());
    EXPECT_EQ(app().sidebarSelection()->kind, SidebarItem::Kind::search);
    // Text set elsewhere reaches the field and selects the search too.
    app().setSidebarSelection(std::nullopt);
    // With no selection beforehand, this shows that text set through the state takes the same path
    // as typed text, and that the field follows the state as well as feeding it.
    app().setSearchText("holiday");
    EXPECT_EQ(window().searchField()->text(), QString("holiday"));
    EXPECT_EQ(app().sidebarSelection()->kind, SidebarItem::Kind::search);
}

TEST_F(WindowTest, ReturnRecordsTheSearchAndChoosingASuggestionFillsTheField)
{
    window().searchField()->setFocus();
    // The spaces around the word are typed on purpose: the recorded entry is the trimmed "beach".
    QTest::keyClicks(window().searchField(), "  beach  ");
    QTest::keyClick(window().searchField(), Qt::Key_Return);
    EXPECT_EQ(app().searchHistory().value(0), QString("beach"));
    // The entry must reach the stored defaults as well as the running state. value_or and value(0)
    // turn a missing key or an empty list into an empty string, so a failure shows as a mismatch
    // and not as a crash.
    EXPECT_EQ(defaults.stringList("searchHistory").value_or(QStringList()).value(0), QString("beach"));
    app().setSearchText("kind:");
    ASSERT_GT(window().suggestions()->rowCount(), 0);
    // Copied before the signal is sent, because filling the field changes the search text and with
    // it the suggestion rows.
    const QString replacement = window().suggestions()->rows()[0].replacement;
    // Sends the completer's own signal, as picking a row in its popup would, so the popup need not
    // be opened. The QString argument picks the text overload of activated.
    emit window().completer()->activated(replacement);
    QApplication::processEvents();
    EXPECT_EQ(app().searchText(), replacement);
}

TEST_F(WindowTest, SettingsOpenOnlyForChangesAfterTheWindowAppeared)
{
    // The request number is already 3 when the window is built. The window has to take that as its
    // starting point and react to later changes, or it would open the settings at launch.
    app().setSettingsRequest(3);
    window();
    EXPECT_EQ(window().presenter()->settingsWindow(), nullptr);
    app().openSettingsTab("general");
    ASSERT_NE(window().presenter()->settingsWindow(), nullptr);
    EXPECT_TRUE(window().presenter()->settingsWindow()->isVisible());
    QWidget* first = window().presenter()->settingsWindow();
    // Asking for the same tab a second time must still count as a new request. The hidden window
    // is shown again, and the equal pointer proves that no second one was built.
    first->hide();
    app().openSettingsTab("general");
    EXPECT_EQ(window().presenter()->settingsWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(WindowTest, EachDroppedFileURLReachesTheHandlerOnItsOwn)
{
    QList<QStringList> calls;
    window().setDropHandler([&calls](const QStringList& paths) { calls << paths; });
    ContentColumn* column = window().contentColumn();
    QMimeData mime;
    // A web address sits between the local files: it must be skipped without stopping the ones
    // after it or making the whole drag unacceptable.
    mime.setUrls({QUrl::fromLocalFile("/srv/a"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/srv/b"),
                  QUrl::fromLocalFile("/srv/c")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(column->overlay()->isVisible());
    // The overlay lies over the column as a hint, so mouse events have to pass through it to what
    // is underneath.
    EXPECT_TRUE(column->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(calls.isEmpty()); // accepted before any path is handed over
    EXPECT_FALSE(column->overlay()->isVisible());
    // The paths are handed over from the event loop, after the drop event has been answered.
    // Without this call the handler would not have run yet.
    QApplication::processEvents();
    // Four URLs went in and three calls come out, one path in each, in the order of the drop.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0], QStringList{"/srv/a"});
    EXPECT_EQ(calls[1], QStringList{"/srv/b"});
    EXPECT_EQ(calls[2], QStringList{"/srv/c"});

    // A drag without a single local file is refused on entry.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/x")});
    QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(WindowTest, ToolbarAndInspectorFollowTheState)
{
    // Separators are written as "-", so the comparison covers their position as well as the texts.
    const QStringList menu = [&] {
        QStringList texts;
        for (QAction* a : window().addButton()->menu()->actions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        return texts;
    }();
    EXPECT_EQ(menu, (QStringList{"Add Folder to Catalog...", "Add Disk Image to Catalog...", "-", "Scan Connected Drives"}));
    // The actions are found by object name, so renaming one of those names breaks this lookup even
    // if the action still works.
    auto* advanced = window().findChild<QAction*>("advancedSearchAction");
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->toolTip(), QString("Build a query with rules (Ctrl+Alt+F)"));
    // The search text is empty here. A copy made only for non-empty text would leave "stale" in
    // the dialog's seed.
    app().setAdvancedSeed("stale");
    advanced->trigger();
    EXPECT_EQ(app().advancedSeed(), QString()); // copied even when empty
    ASSERT_EQ(window().presenter()->shownTrigger(), std::optional(SheetPresenter::Trigger::advancedSearch));
    // This line is reached while the dialog is open, so the presenter must show it without
    // blocking in trigger(). Rejecting it has to clear the flag in the state too, or the next
    // request would be no change.
    window().presenter()->shownDialog()->reject();
    EXPECT_FALSE(app().showAdvancedSearch());

    auto* inspector = window().findChild<QAction*>("inspectorAction");
    EXPECT_TRUE(window().inspectorColumn()->isVisible());
    inspector->trigger();
    EXPECT_FALSE(app().showInspector());
    EXPECT_FALSE(window().inspectorColumn()->isVisible());
    // The other direction: a change made in the state has to move both the column and the action's
    // check mark.
    app().setShowInspector(true);
    EXPECT_TRUE(window().inspectorColumn()->isVisible());
    EXPECT_TRUE(inspector->isChecked());
    EXPECT_EQ(window().inspectorColumn()->minimumWidth(), 280);
    EXPECT_EQ(window().inspectorColumn()->maximumWidth(), 480);
    EXPECT_EQ(window().minimumSize(), QSize(980, 600));
}

TEST_F(WindowTest, ThePaletteShowsOverADimLayerThatClosesItWhenClicked)
{
    window();
    // An empty function takes the palette away. The request must then be reset to false, otherwise
    // the flag would stay set with nothing on screen to close it.
    RootView::registerCommandPalette({});
    app().setShowCommandPalette(true);
    EXPECT_FALSE(app().showCommandPalette()); // no palette registered: the request is answered
    std::function<void()> closePalette;
    // The builder refers to a local variable, while the registration is static and outlives the
    // window. It therefore has to be replaced before the test returns, which the last statement
    // does.
    RootView::registerCommandPalette([&closePalette](AppState&, std::function<void()> close) {
        closePalette = close;
        auto* palette = new QWidget;
        palette->setFixedSize(400, 300);
        return palette;
    });
    app().setShowCommandPalette(true);
    QWidget* overlay = window().paletteOverlay();
    ASSERT_NE(overlay, nullptr);
    // The layer covers the whole window, so a click anywhere beside the palette lands on it.
    EXPECT_EQ(overlay->geometry(), window().rect());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(app().showCommandPalette());
    // Opened again to try the second way out: the callback handed to the palette must reset the
    // same flag as the click on the layer.
    app().setShowCommandPalette(true);
    closePalette();
    EXPECT_FALSE(app().showCommandPalette());
    // The window's own palette again, for the cases after this one.
    RootView::registerCommandPalette(
        [](AppState& app, std::function<void()> close) { return new CommandPalette(app, std::move(close)); });
}

// ---- content routing ----

class RoutingTest : public WindowFixture {};

TEST_F(RoutingTest, EverySelectionHasItsRoute)
{
    using K = SidebarItem::Kind;
    using S = ContentRoute::Screen;
    // A query is expected for tags alone; the other selections leave it unset, which differs from
    // an empty query. In a tag, quotes and backslashes get a backslash in front: a"b becomes
    // tag:"a\"b" and c:\x becomes tag:"c:\\x".
    struct Case {
        std::optional<SidebarItem> selection;
        S screen;
        QString title;
        std::optional<QString> query;
    } cases[] = {
        {std::nullopt, S::dashboard, "Dashboard", std::nullopt},
        {SidebarItem::dashboard(), S::dashboard, "Dashboard", std::nullopt},
        {SidebarItem::of(K::search), S::results, "All Items", std::nullopt},
        {SidebarItem::of(K::recents), S::results, "Recents", std::nullopt},
        {SidebarItem::tagged("Work"), S::results, "Tag: Work", QString("tag:\"Work\"")},
        {SidebarItem::tagged("a\"b"), S::results, "Tag: a\"b", QString("tag:\"a\\\"b\"")},
        {SidebarItem::tagged("c:\\x"), S::results, "Tag: c:\\x", QString("tag:\"c:\\\\x\"")},
        {SidebarItem::of(K::wanted), S::wanted, "Wanted List", std::nullopt},
        {SidebarItem::of(K::duplicates), S::duplicates, "Duplicates", std::nullopt},
        {SidebarItem::of(K::spaceMap), S::spaceMap, "Space Map", std::nullopt},
        {SidebarItem::savedSearch(QUuid::createUuid()), S::missingSmartFolder, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The second argument is the list of saved searches, empty here, so the random id in the
        // last case cannot be found and leads to the missing-folder screen.
        const ContentRoute r = ContentRouter::route(c.selection, {});
        EXPECT_EQ(r.screen, c.screen) << c.title.toStdString();
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.presetQuery, c.query) << c.title.toStdString();
        EXPECT_FALSE(r.presetOnlineOnly);
    }
    EXPECT_EQ(ContentRouter::route(SidebarItem::of(K::recents), {}).scope, ContentRoute::Scope::recents);
    // The device route carries the id through unchanged.
    const QUuid device = QUuid::createUuid();
    EXPECT_EQ(ContentRouter::route(SidebarItem::device(device), {}).deviceID, device);
}

TEST_F(RoutingTest, ATagWithAQuoteReadsBackAsThatTag)
{
    // Takes the escaping through the real parser: the three characters a"b are written as
    // tag:"a\"b" and must come back as one filter with one value, not end at the inner quote.
    const QString query = ContentRouter::tagQuery("a\"b");
    EXPECT_EQ(query, QString("tag:\"a\\\"b\""));
    // Time zone and locale are fixed, so the parse does not depend on the machine's settings.
    const SearchQuery parsed = QueryParser::parse(query, SearchOptions{}, 0, CalendarSettings{"UTC", "en_US", std::nullopt});
    ASSERT_TRUE(parsed.root);
    const QList<FilterValue> filters = parsed.root->filters();
    ASSERT_EQ(filters.size(), 1);
    const auto* strings = filters[0].as<FilterValue::Strings>();
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->values, QStringList{"a\"b"});
}

TEST_F(RoutingTest, SmartFoldersAreLookedUpEachTimeAndAMissingOneSaysSo)
{
    auto* saved = new SavedSearch("Big photos", "kind:image size:>10MB");
    saved->setOnlineOnly(true);
    app().container().insert(saved);
    // Saved before the window exists, so the first lookup by id finds the folder.
    ASSERT_TRUE(app().container().save());
    QList<ContentRoute> built;
    registerScreens(); // first, so the window's own registration does not replace this route
    ContentRouter::registerRoute(ContentRoute::Screen::results, [&built](AppState&, const ContentRoute& r) {
        built << r;
        return new QWidget;
    });
    app().setSidebarSelection(SidebarItem::savedSearch(saved->id()));
    window();
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.last().title, QString("Big photos"));
    EXPECT_EQ(built.last().presetQuery, QString("kind:image size:>10MB"));
    EXPECT_EQ(built.last().savedSearchID, saved->id());
    EXPECT_TRUE(built.last().presetOnlineOnly);

    // The selection does not change here, only the saved name. The route must be worked out anew
    // after the save, so a title kept from the first build would fail.
    saved->setName("Huge photos");
    ASSERT_TRUE(app().container().save());
    EXPECT_EQ(built.last().title, QString("Huge photos"));

    // The id is copied while the object is still there; after the removal the pointer must not be
    // used.
    const QUuid id = saved->id();
    app().container().remove(saved);
    ASSERT_TRUE(app().container().save());
    auto* empty = qobject_cast<EmptyStateView*>(window().router()->currentView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QString("Smart Folder not found"));
    EXPECT_EQ(empty->message(), QString("It may have been deleted."));
    // The selection keeps pointing at the deleted folder. The message replaces the view, and the
    // user is not moved to another screen.
    EXPECT_EQ(app().sidebarSelection(), std::optional(SidebarItem::savedSearch(id)));
}

TEST_F(RoutingTest, EverySelectionBuildsAFreshViewAndAnUnbuiltScreenIsNamed)
{
    // The results pane is built; take it away to see the stand-in of an unbuilt screen.
    registerScreens();
    ContentRouter::registerRoute(ContentRoute::Screen::results, {});
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    // A QPointer turns null when its widget is destroyed, which lets the last check see the
    // deletion without touching freed memory.
    QPointer<QWidget> first = window().router()->currentView();
    auto* empty = qobject_cast<EmptyStateView*>(first.data());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QString("All Items"));
    // Goes away and back, since the selection has to change for a new view to be built. The second
    // view of the same screen must be a different widget.
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::recents));
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    EXPECT_NE(window().router()->currentView(), first.data());
    // Delivers pending deleteLater requests now; they would otherwise wait for control to return
    // to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

// ---- the banner ----

class BannerTest : public WindowFixture {
protected:
    // Makes a banner without showing it. The tests vary the device and the rescan offer, while the
    // message stays fixed so that it can be compared.
    ConnectionBanner banner(const QUuid& device, bool rescan = true)
    {
        ConnectionBanner b;
        b.deviceID = device;
        b.message = "Photos connected.";
        b.offersRescan = rescan;
        return b;
    }
};

TEST_F(BannerTest, AReplacedBannerStaysAFullNineSecondsFromItsOwnAppearance)
{
    window();
    app().setBanner(banner(QUuid::createUuid()));
    // The scheduler is advanced by hand, so no real time passes. The second banner appears at 5000
    // ms and is due to go at 14000 ms, not at the first one's 9000 ms.
    scheduler->advance(5000);
    const ConnectionBanner second = banner(QUuid::createUuid());
    app().setBanner(second);
    scheduler->advance(4500); // the first banner's nine seconds are over
    ASSERT_TRUE(app().banner());
    EXPECT_EQ(app().banner()->id, second.id);
    // From 9500 to 13900 ms: the second banner is 8900 ms old and still up. The 100 ms that follow
    // bring it to exactly nine seconds.
    scheduler->advance(4400);
    EXPECT_TRUE(app().banner());
    scheduler->advance(100);
    EXPECT_FALSE(app().banner());
}

TEST_F(BannerTest, RescanShowsOnlyForADeviceThatIsStillThere)
{
    auto [device, volume] = catalogued("Photos", {"uuid:1"});
    window();
    BannerView* view = window().banner();
    // The button needs both conditions: the banner offers a rescan and its device is in the
    // catalog. The second case lacks the offer, the third uses an id that no device has.
    struct Case {
        QUuid device;
        bool offers;
        bool shown;
    } cases[] = {{device->id(), true, true}, {device->id(), false, false}, {QUuid::createUuid(), true, false}};
    for (const Case& c : cases) {
        app().setBanner(banner(c.device, c.offers));
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->message(), QString("Photos connected."));
        EXPECT_EQ(view->rescanButton()->isVisible(), c.shown);
    }
    app().setBanner(banner(device->id()));
    // Accepting the rescan also takes the banner down, so a new one has to be set before the
    // dismiss button can be tried.
    view->rescanButton()->click();
    EXPECT_FALSE(app().banner());
    EXPECT_FALSE(view->isVisible());
    app().setBanner(banner(device->id()));
    view->dismissButton()->click();
    EXPECT_FALSE(app().banner());
}

TEST_F(BannerTest, ClosingTheWindowClearsItsCurrentBanner)
{
    window();
    app().setBanner(banner(QUuid::createUuid()));
    // Destroys the window while the application core lives on. The banner belongs to the core's
    // state, so it would remain there if the window did not clear it. The pointer is null
    // afterwards, so the reset in TearDown does nothing more.
    root.reset();
    EXPECT_FALSE(app().banner());
}

// ---- sizing and file access ----

TEST(WindowSizer, NarrowWindowsGetAComfortableCentredFrame)
{
    // The limit is a width of 1100: 1099 is resized, 1100 is left alone. The target is 1360 by
    // 820, cut to the screen less 80 across and 60 down. On 1920 by 1050 the corner is
    // (1920-1360)/2 = 280 and (1050-820)/2 = 115; on 1280 by 775 the size becomes 1200 by 715. The
    // last case adds the origin of a second screen: 1920+280 = 2200 and 25+115 = 140.
    struct Case {
        QRect frame;
        std::optional<QRect> screen;
        std::optional<QRect> expected;
    } cases[] = {
        {{0, 0, 1099, 700}, QRect(0, 0, 1920, 1050), QRect(280, 115, 1360, 820)},
        {{0, 0, 1099, 700}, QRect(0, 0, 1280, 775), QRect(40, 30, 1200, 715)},
        {{0, 0, 1100, 700}, QRect(0, 0, 1920, 1050), std::nullopt},
        {{0, 0, 900, 600}, std::nullopt, QRect(40, 40, 1360, 820)},
        {{0, 0, 900, 600}, QRect(1920, 25, 1920, 1050), QRect(2200, 140, 1360, 820)},
    };
    for (const Case& c : cases) {
        // Without a screen the frame is worked out for an area of 1440 by 900, which the centre
        // check below uses as well.
        const auto frame = WindowSizer::frameFor(c.frame, c.screen);
        EXPECT_EQ(frame, c.expected);
        if (frame)
            EXPECT_EQ(frame->center(), c.screen.value_or(QRect(0, 0, 1440, 900)).center());
    }
}

TEST(PrivacySettings, NotificationSettingsOpenTheFirstInstalledProgram)
{
    using PrivacySettings::Command;
    struct Case {
        QStringList installed;
        std::optional<Command> expected;
    } cases[] = {
        {{"gnome-control-center", "systemsettings"}, Command{"/usr/bin/gnome-control-center", {"notifications"}}},
        {{"systemsettings"}, Command{"/usr/bin/systemsettings", {"kcm_notifications"}}},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Looks a program up in the case's own list, so the result does not depend on what the
        // machine has installed. An empty string means not found. The function asks by name, so
        // with both programs present the preference for the first is its own.
        const auto find = [&c](const QString& name) {
            return c.installed.contains(name) ? "/usr/bin/" + name : QString();
        };
        EXPECT_EQ(PrivacySettings::notificationSettingsCommand(find), c.expected);
    }
}

TEST(PrivacySettings, TheMenuOpensTheHelpAtItsSection)
{
    PermissionButtons button;
    QStringList texts;
    for (QAction* a : button.menu()->actions())
        texts << a->text();
    EXPECT_EQ(button.text(), QString("File Access Help"));
    EXPECT_EQ(texts, (QStringList{"Drives and Volumes", "Folders and Permissions"}));
    // The second entry opens the help at the folders section, whose anchor is checked below.
    button.menu()->actions()[1]->trigger();
    QWidget* help = nullptr;
    // The button returns no pointer to the help window, so it is searched for among the top-level
    // widgets by object name. Hidden ones are passed over, so that a window closed earlier is not
    // taken for this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "fileAccessHelp" && w->isVisible())
            help = w;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QString("File Access"));
    EXPECT_EQ(PrivacySettings::anchor(PrivacySettings::Pane::filesAndFolders), QString("folders"));
    // The help is a window of its own and does not close with the button, so it is closed here to
    // keep it off the screen for later tests.
    help->close();
}

} // namespace
} // namespace qm::test
