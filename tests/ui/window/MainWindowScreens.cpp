// The real main window on a small catalog under Xvfb: typing selects the
// all-items results, a dropped folder reaches the core's drop handling, and
// the window, the banner and the drop overlay are written as screenshots.
#include "WindowFixture.h"

#include "BannerView.h"
#include "CatalogStore.h"
#include "ContentColumn.h"
#include "ContentRouter.h"
#include "EmptyStateView.h"
#include "ResultsView.h"
#include "RunCommand.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>

namespace qm::test {
namespace {

class MainWindowScreens : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        auto [d, v] = catalogued("Photos", {"uuid:photos"});
        const int64_t scanNo = app().store().newScanNo(d->idText());
        QList<ItemRecord> batch;
        for (const char* path : {"2023/beach.jpg", "2023/alps.jpg", "taxes.pdf", "notes.txt"})
            batch << itemRecord(d->idText(), v->idText(), path, ItemKind::image, 1'200'000);
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        device = d;
    }
    void showWindow()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // The sizer acts one turn after the first show.
        QTest::qWait(50);
    }

    Device* device = nullptr;
};

TEST_F(MainWindowScreens, TypingShowsAllItemsAndTheWindowIsWritten)
{
    showWindow();
    EXPECT_EQ(window().size(), QSize(1360, 820)); // sized for the 1440 by 900 screen
    window().searchField()->setFocus();
    QTest::keyClicks(window().searchField(), "a");
    EXPECT_EQ(app().searchText(), QString("a"));
    EXPECT_EQ(window().router()->currentRoute().title, QString("All Items"));
    auto* shown = qobject_cast<ResultsView*>(window().router()->currentView());
    ASSERT_NE(shown, nullptr) << "the results pane lists all items";
    EXPECT_EQ(shown->windowTitle(), QString("All Items"));
    EXPECT_FALSE(shown->spec().presetQuery);
    window().completer()->popup()->hide();
    // The search field sits in the toolbar at the right, the content between the columns.
    const QRect field = window().searchField()->geometry();
    EXPECT_GT(window().searchField()->mapTo(&window(), QPoint(0, 0)).x(), window().width() / 2);
    EXPECT_GE(field.width(), 300);
    EXPECT_GE(window().contentColumn()->width(), 1360 - 340 - 480);
    GuiTest::writeScreenshots(&window(), "main-window");
}

TEST_F(MainWindowScreens, TheBannerSitsOverTheTopOfTheContent)
{
    showWindow();
    ConnectionBanner b;
    b.deviceID = device->id();
    b.message = "Photos connected. Scan it now?";
    b.offersRescan = true;
    app().setBanner(b);
    QTest::qWait(20);
    BannerView* banner = window().banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->rescanButton()->isVisible());
    EXPECT_EQ(banner->y(), 8);
    const int centre = banner->geometry().center().x();
    EXPECT_NEAR(centre, window().contentColumn()->width() / 2, 2);
    GuiTest::writeScreenshots(&window(), "banner");
}

TEST_F(MainWindowScreens, ADroppedFolderReachesTheCoresDropHandling)
{
    showWindow();
    const QString folder = dir.file("Incoming");
    ASSERT_TRUE(QDir().mkpath(folder));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    ContentColumn* column = window().contentColumn();
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &enter);
    ASSERT_TRUE(column->overlay()->isVisible());
    GuiTest::writeScreenshots(&window(), "drop-overlay");

    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The folder's file system is no drive the (empty) drive monitor knows,
    // so the core's folder handling answers with its alert.
    EXPECT_TRUE(waitUntil([&] { return app().alert().has_value(); }, 10000));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Volume not recognised"));
}

// The titles of the top-level windows on the X server.
QStringList windowTitles()
{
    QStringList titles;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return titles;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            if (name) {
                titles << QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                            xcb_get_property_value_length(name));
                free(name);
            }
        }
        free(tree);
    }
    xcb_disconnect(c);
    return titles;
}

TEST(MainWindowProgram, QuillmarshWithoutACommandOpensItsWindow)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus"));
    auto p = startQuillmarsh(home.path(), {"-catalogLocation", home.file("Catalog")}, env);
    const bool shown = waitUntil([&] { return windowTitles().contains("Quillmarsh") || p->state() == QProcess::NotRunning; },
                                 20000);
    EXPECT_TRUE(shown && p->state() == QProcess::Running) << p->readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file("Catalog/catalog.sqlite")));
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
