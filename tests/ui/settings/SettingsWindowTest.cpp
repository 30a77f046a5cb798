// The settings window offscreen: which tab it opens on and what choosing
// one stores, the fixed tab table, panes made once and only when shown,
// placeholders, and the main window's settings request reaching it.
#include "SettingsWindowFixture.h"

#include "EmptyStateView.h"
#include "RootView.h"
#include "ScreenFit.h"
#include "SheetPresenter.h"
#include "SymbolIcons.h"

#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Checks how the selected tab travels between the defaults store, the core and the tab widget, and
// when the window makes its panes. The fixture's window() builds the window on first use and
// returns the same one until the view is reset, so stored values have to be set before that first
// call. Dropping both window and core while keeping the store stands for a new launch. The last
// case leaves the fixture's window aside and lets the main window open one.
class SettingsWindowTest : public SettingsWindowFixture {};

TEST_F(SettingsWindowTest, TheNineTabsInTheirOrderWithLabelsAndIcons)
{
    const QStringList tags{"general", "scanning", "devices",       "display", "metadata",
                           "search",  "notifications", "backup", "advanced"};
    const QStringList labels{"General", "Scanning", "Devices",       "Display", "Metadata",
                             "Search",  "Notifications", "Backup", "Advanced"};
    QTabWidget* tabs = window().tabWidget();
    ASSERT_EQ(tabs->count(), 9);
    for (int i = 0; i < 9; ++i) {
        // The widget has to keep the order of the static table, because other cases use tabIndex()
        // as an index into the widget.
        EXPECT_EQ(SettingsView::tabs()[i].tag, tags[i]);
        EXPECT_EQ(tabs->tabText(i), labels[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << labels[i].toStdString();
        // Asks for the theme name behind the symbol, so a symbol without one fails even where the
        // tab has some icon.
        EXPECT_FALSE(SymbolIcons::themeName(SettingsView::tabs()[i].symbol).isEmpty())
            << SettingsView::tabs()[i].symbol.toStdString();
    }
}

TEST_F(SettingsWindowTest, WhichTabTheWindowOpensOn)
{
    struct Case {
        const char* what;
        // An optional without a value leaves its key out of the store, so a case can tell an
        // absent key from a stored one.
        std::optional<QString> settingsTab, lastSettingsTab;
        QString shown;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, "general"},
        {"the last tab", {}, QString("backup"), "backup"},
        {"a launch argument beats the last tab", QString("search"), QString("backup"), "search"},
        {"a tag that names no tab", {}, QString("printing"), "general"},
        {"an empty tag", QString(""), QString("backup"), "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window goes before the core it was built on. The keys are then changed while neither
        // exists, and window() makes both anew from what is stored.
        view.reset();
        state.reset();
        defaults.remove("settingsTab");
        defaults.remove("lastSettingsTab");
        if (c.settingsTab)
            defaults.set("settingsTab", *c.settingsTab);
        if (c.lastSettingsTab)
            defaults.set("lastSettingsTab", *c.lastSettingsTab);
        EXPECT_EQ(window().currentTag(), c.shown);
        EXPECT_EQ(window().tabWidget()->currentIndex(), SettingsView::tabIndex(c.shown));
        // Opening writes nothing back, not even for a tag that names no tab.
        EXPECT_EQ(defaults.string("lastSettingsTab"), c.lastSettingsTab);
    }
}

TEST_F(SettingsWindowTest, ChoosingATabStoresItAndTheNextWindowOpensThere)
{
    QTabBar* bar = window().tabWidget()->tabBar();
    // A mouse click on the middle of the tab, rather than a call that sets the index, takes the
    // path of a user's choice from the tab bar to the store.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(SettingsView::tabIndex("backup")).center());
    EXPECT_EQ(app().selectedSettingsTab(), "backup");
    EXPECT_EQ(defaults.string("lastSettingsTab"), QString("backup"));

    // As after quitting and launching again.
    view.reset();
    // With window and core both gone, the defaults store is what carries the tab over.
    state.reset();
    EXPECT_EQ(window().currentTag(), "backup");
}

TEST_F(SettingsWindowTest, ANewSelectionFromElsewhereShowsItsTab)
{
    // The window has to be open first; otherwise the request would decide where a new window
    // starts instead of moving an existing one.
    window();
    app().openSettingsTab("notifications");
    EXPECT_EQ(window().currentTag(), "notifications");
    app().setSelectedSettingsTab("nonsense");
    EXPECT_EQ(window().currentTag(), "general");
    // Showing General for it wrote nothing back.
    EXPECT_EQ(app().selectedSettingsTab(), "nonsense");
}

TEST_F(SettingsWindowTest, PanesAreMadeOnceWhenTheirTabIsFirstShown)
{
    int made = 0;
    AppState* seen = nullptr;
    // Counts its calls and keeps the core it was given. The label is made without a parent; the
    // window puts it into the tab's page, which then owns it.
    SettingsView::registerPane("display", [&](AppState& a) {
        ++made;
        seen = &a;
        return new QLabel("display pane");
    });
    // An empty maker leaves this tab without a pane, for the placeholder check at the end.
    SettingsView::registerPane("metadata", {});
    // Starts on another tab, so Display has not been shown when the count is first read.
    defaults.set("lastSettingsTab", "general");
    window();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(window().pane("display"), nullptr);
    window().tabWidget()->setCurrentIndex(SettingsView::tabIndex("display"));
    // Leaving the tab and coming back shows the pane a second time, which must not call the maker
    // again.
    window().tabWidget()->setCurrentIndex(SettingsView::tabIndex("general"));
    window().tabWidget()->setCurrentIndex(SettingsView::tabIndex("display"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seen, &app());
    auto* pane = qobject_cast<QLabel*>(window().pane("display"));
    ASSERT_TRUE(pane);
    // Each pane sits in its tab's page, which scrolls as a whole.
    auto* scroll = qobject_cast<QScrollArea*>(window().tabWidget()->widget(SettingsView::tabIndex("display")));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(pane->parentWidget(), scroll->widget());

    // A tab nobody registered a pane for says so.
    window().tabWidget()->setCurrentIndex(SettingsView::tabIndex("metadata"));
    auto* placeholder = qobject_cast<EmptyStateView*>(window().pane("metadata"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->title(), "Metadata");
}

TEST_F(SettingsWindowTest, TheWindowIsTopLevelNonModalAndNeverSmallerThanItsMinimum)
{
    EXPECT_TRUE(window().isWindow());
    EXPECT_FALSE(window().isModal());
    // Its sizes, within the screen's work area (the offscreen screen is
    // 800 by 800: lower than the window would like).
    const QSize ideal = ScreenFit::within(&window(), QSize(920, 780));
    const QSize least = ScreenFit::within(&window(), QSize(880, 720));
    const QRect area = window().screen()->availableGeometry();
    EXPECT_LE(ideal.height(), area.height());
    EXPECT_EQ(window().size(), ideal);
    EXPECT_EQ(window().minimumSize(), least);
    window().resize(600, 500);
    // Per direction the larger of the minimum and the request wins. On a roomy screen that gives
    // 880 by 720; a screen that lowers the minimum below 600 or 500 would leave the request as it
    // is.
    EXPECT_EQ(window().size(), least.expandedTo(QSize(600, 500)));
}

TEST_F(SettingsWindowTest, TheMainWindowsSettingsRequestOpensThisWindowOnTheAskedTab)
{
    RootView root(app());
    root.show();
    QApplication::processEvents();
    app().openSettingsTab("advanced");
    // Fetched right after the request with no turn of the event loop between, so openSettingsTab()
    // has to open the window before it returns.
    auto* settings = qobject_cast<SettingsView*>(root.presenter()->settingsWindow());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentTag(), "advanced");
    EXPECT_FALSE(settings->isModal());
    EXPECT_TRUE(settings->isWindow());
}

} // namespace
} // namespace qm::test
