// The real main window on a small catalog under Xvfb: typing selects the
// all-items results, the inspector column shows the inspected item and its
// "Quick Look" opens the preview window, the syntax and advanced search
// sheets open from their triggers and write them back, a dropped folder
// reaches the core's drop handling, and the window, the banner and the drop
// overlay are written as screenshots.
#include "WindowFixture.h"

#include "AdvancedSearchSheet.h"
#include "BannerView.h"
#include "CatalogStore.h"
#include "ContentColumn.h"
#include "ContentRouter.h"
#include "EmptyStateView.h"
#include "InspectorLoader.h"
#include "InspectorView.h"
#include "ItemInspector.h"
#include "PreviewWindow.h"
#include "ResultsView.h"
#include "RunCommand.h"
#include "SavedSearch.h"
#include "SearchSyntaxView.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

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
        // The beach photo, catalogued with its thumbnail; the drive is
        // connected at a folder of the test that holds the file.
        QImage beach(320, 200, QImage::Format_RGB32);
        beach.fill(QColor(70, 150, 210));
        QPainter sand(&beach);
        sand.fillRect(0, 140, 320, 60, QColor(230, 200, 140));
        sand.end();
        mountPath = dir.file("mnt");
        ASSERT_TRUE(QDir().mkpath(mountPath + "/2023"));
        ASSERT_TRUE(beach.save(mountPath + "/2023/beach.jpg", "JPEG"));
        const int64_t scanNo = app().store().newScanNo(d->idText());
        QList<ItemRecord> batch;
        for (const char* path : {"2023/beach.jpg", "2023/alps.jpg", "taxes.pdf", "notes.txt"})
            batch << itemRecord(d->idText(), v->idText(), path, ItemKind::image, 1'200'000);
        QByteArray jpeg;
        QBuffer thumbnail(&jpeg);
        thumbnail.open(QIODevice::WriteOnly);
        beach.scaled(160, 100).save(&thumbnail, "JPEG");
        batch[0].thumbnail = jpeg;
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        device = d;
        app().setOnlineDeviceIDs({d->id()});
        app().setVolumeMounts({{v->id(), mountPath}});
        beachID = app().store().existingChildren(d->idText(), v->idText(), "2023").value("beach.jpg").id;
        ASSERT_GT(beachID, 0);
    }
    void showWindow()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // The sizer acts one turn after the first show.
        QTest::qWait(50);
    }

    // Inspects the item and waits until its inspector has loaded.
    ItemInspector* inspect(int64_t id)
    {
        auto* column = qobject_cast<InspectorView*>(window().inspectorColumn());
        if (!column)
            return nullptr;
        app().setInspectedItem(*app().store().item(id).result());
        ItemInspector* inspector = column->inspector();
        if (!inspector)
            return nullptr;
        if (inspector->loader().isLoading()) {
            QSignalSpy loaded(&inspector->loader(), &InspectorLoader::loaded);
            EXPECT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 10000));
        }
        QApplication::processEvents();
        return inspector;
    }

    Device* device = nullptr;
    QString mountPath;
    int64_t beachID = 0;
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

    // The inspector column is the real one and shows the inspected photo.
    ItemInspector* inspector = inspect(beachID);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->loader().item().id, beachID);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(qobject_cast<InspectorView*>(window().inspectorColumn())->emptyState()->isHidden());
    EXPECT_GE(window().inspectorColumn()->width(), RootView::inspectorMin);
    GuiTest::writeScreenshots(&window(), "main-window");
}

TEST_F(MainWindowScreens, QuickLookInTheInspectorOpensThePreviewWindow)
{
    showWindow();
    PreviewWindow* preview = window().previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->isVisible());
    ItemInspector* inspector = inspect(beachID);
    ASSERT_NE(inspector, nullptr);
    QToolButton* quickLook = inspector->actionButton("Quick Look");
    ASSERT_NE(quickLook, nullptr);
    ASSERT_TRUE(quickLook->isEnabled());
    quickLook->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_EQ(preview->currentPath(), mountPath + "/2023/beach.jpg");
    EXPECT_EQ(preview->content().kind, PreviewContent::Kind::image);
    preview->close();
}

TEST_F(MainWindowScreens, TheSyntaxAndAdvancedSheetsOpenFromTheirTriggersAndCloseThem)
{
    showWindow();
    SheetPresenter* presenter = window().presenter();

    app().setShowSearchSyntax(true);
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::searchSyntax));
    QDialog* sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* syntax = sheet->findChild<SearchSyntaxView*>();
    ASSERT_NE(syntax, nullptr);
    EXPECT_TRUE(syntax->isVisible());
    EXPECT_EQ(sheet->size(), QSize(620, 560));
    QTest::mouseClick(syntax->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(app().showSearchSyntax());
    EXPECT_FALSE(presenter->shownTrigger());

    // The toolbar's button sets the trigger; Escape in the sheet clears it.
    window().findChild<QAction*>("advancedSearchAction")->trigger();
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::advancedSearch));
    sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* advanced = sheet->findChild<AdvancedSearchSheet*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_EQ(sheet->windowTitle(), "Advanced Search");
    EXPECT_EQ(sheet->size(), QSize(780, 560));
    advanced->queryField()->setFocus();
    QTest::keyClick(advanced->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(app().showAdvancedSearch());
    EXPECT_FALSE(presenter->shownTrigger());

    // Editing a smart folder: its query in the sheet; Cancel clears the id.
    auto* saved = new SavedSearch("Big photos", "kind:image size:>10MB");
    app().container().insert(saved);
    ASSERT_TRUE(app().container().save());
    app().setEditingSavedSearchID(saved->id());
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::editSavedSearch));
    sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    advanced = sheet->findChild<AdvancedSearchSheet*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Edit Smart Folder");
    EXPECT_EQ(advanced->queryField()->text(), "kind:image size:>10MB");
    QPushButton* cancel = nullptr;
    for (QPushButton* b : advanced->findChildren<QPushButton*>())
        if (b->text() == "Cancel")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(app().editingSavedSearchID());
    EXPECT_FALSE(presenter->shownTrigger());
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
