// The real settings window under Xvfb: the size it opens at and the
// smallest it can be made; QTest switching off "Kind" in the Display pane
// while a results table is open, which hides that column; and the
// screenshots of the General, Display, Notifications and Advanced panes in
// both palettes.
#include "ResultsFixture.h"

#include "AccessibleTree.h"
#include "DisplaySettingsPane.h"
#include "GeneralSettings.h"
#include "ResultsRules.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SettingsView.h"
#include "SymbolIcons.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class SettingsWindowScreens : public ResultsFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        registerScreens();
        SymbolIcons::useInstalledTheme();
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    }
    void TearDown() override
    {
        view.reset();
        results.reset();
        QApplication::processEvents();
        resetScreens();
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    SettingsView& shown(const QString& tag)
    {
        app().setSelectedSettingsTab(tag);
        view = std::make_unique<SettingsView>(app());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QTest::qWait(50);
        return *view;
    }

    QByteArray savedConfigHome;
    std::unique_ptr<SettingsView> view;
    std::unique_ptr<ResultsView> results;
};

TEST_F(SettingsWindowScreens, OpensAtItsIdealSizeAndCannotBeMadeSmallerThanItsMinimum)
{
    SettingsView& v = shown("general");
    EXPECT_EQ(v.size(), QSize(920, 780));
    ASSERT_TRUE(v.windowHandle());
    // The window system is told the minimum too, so no drag goes below it.
    EXPECT_EQ(v.windowHandle()->minimumSize(), QSize(880, 720));
    v.resize(640, 480);
    QTest::qWait(50);
    EXPECT_EQ(v.size(), QSize(880, 720));
    EXPECT_GE(v.windowHandle()->width(), 880);
    EXPECT_GE(v.windowHandle()->height(), 720);
}

TEST_F(SettingsWindowScreens, SwitchingOffKindHidesThatColumnOfAnOpenResultsTable)
{
    fixtureCatalog();
    results = pane();
    results->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(results.get()));
    app().setSearchText("report");
    ASSERT_TRUE(settle(*results));
    QTreeView* table = results->tableView();
    ASSERT_TRUE(table);
    const int kind = int(ResultsRules::Column::kind);
    ASSERT_FALSE(table->header()->isSectionHidden(kind));

    SettingsView& v = shown("display");
    auto* display = qobject_cast<DisplaySettingsPane*>(v.pane("display"));
    ASSERT_TRUE(display);
    QCheckBox* box = display->columnToggle("kind");
    display->ensureWidgetVisible(box);
    QApplication::processEvents();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(app().display().hiddenColumns().contains("kind"));
    QApplication::processEvents();
    table = results->tableView();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->header()->isSectionHidden(kind));
    EXPECT_FALSE(table->header()->isSectionHidden(int(ResultsRules::Column::size)));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QApplication::processEvents();
    EXPECT_FALSE(results->tableView()->header()->isSectionHidden(kind));
}

TEST_F(SettingsWindowScreens, EveryPaneOfOursScreenshots)
{
    app().store(); // the catalog folder exists, as in use
    SettingsView& general = shown("general");
    ASSERT_TRUE(qobject_cast<GeneralSettings*>(general.pane("general")));
    GuiTest::writeScreenshots(&general, "settings-general");
    view.reset();

    SettingsView& display = shown("display");
    ASSERT_TRUE(qobject_cast<DisplaySettingsPane*>(display.pane("display")));
    GuiTest::writeScreenshots(&display, "settings-display");
    view.reset();

    // The two smaller panes, for the reviewer.
    for (const char* tag : {"notifications", "advanced"}) {
        SettingsView& v = shown(tag);
        ASSERT_TRUE(qobject_cast<QScrollArea*>(v.pane(tag))) << tag;
        GuiTest::writeScreenshots(&v, QString("settings-") + tag);
        view.reset();
    }
}

// A screen reader walking every tab finds a name on each control and the
// role it looks like.
TEST_F(SettingsWindowScreens, EveryControlOfEveryTabHasANameAndItsRole)
{
    app().store();
    catalogued("Travel", {"uuid:travel"});
    catalogued("Archive", {"uuid:archive"});
    for (const SettingsView::Tab& tab : SettingsView::tabs()) {
        SettingsView& v = shown(tab.tag);
        const QStringList faults = GuiTest::accessibilityFaults(&v);
        EXPECT_TRUE(faults.isEmpty()) << tab.tag.toStdString() << ":\n" << faults.join("\n").toStdString();
        view.reset();
    }
    // Steppers say what they change, not only which way.
    SettingsView& general = shown("general");
    const QStringList names = GuiTest::accessibleNames(&general);
    EXPECT_FALSE(names.contains("Increase")) << names.join(" | ").toStdString();
    EXPECT_FALSE(names.contains("Decrease")) << names.join(" | ").toStdString();
}

} // namespace
} // namespace qm::test
