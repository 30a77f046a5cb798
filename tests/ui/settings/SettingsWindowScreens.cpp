// The real settings window under Xvfb: the size it opens at and the
// smallest it can be made, and the screenshots of the General pane in both
// palettes.
#include "ResultsFixture.h"

#include "GeneralSettings.h"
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

TEST_F(SettingsWindowScreens, GeneralScreenshots)
{
    app().store(); // the catalog folder exists, as in use
    SettingsView& general = shown("general");
    ASSERT_TRUE(qobject_cast<GeneralSettings*>(general.pane("general")));
    GuiTest::writeScreenshots(&general, "settings-general");
}

} // namespace
} // namespace qm::test
