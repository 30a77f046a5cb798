// The shell on a real X server: the global key grabbed while enabled (and
// free again after), a grabbed press ignored while the application is in
// front, activated() bringing the window forward, the tray menu drawn, and
// a second launch of the program handing itself to the first, which shows
// its closed window again.
#include "ShellFixture.h"

#include "OtherX11Client.h"

#include "ApplicationShell.h"
#include "GlobalHotkey.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TrayMenu.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qm::test {
namespace {

class ShellScreens : public ShellFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        ShellFixture::SetUp();
    }
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(true); }
};

TEST_F(ShellScreens, WhileEnabledNoOtherClientCanGrabCtrlAltSpace)
{
    GlobalHotkey hotkey(app());
    hotkey.setEnabled(true);
    ASSERT_TRUE(hotkey.hasGlobal());
    const quint8 space = hotkey.grabbedKeycode();
    ASSERT_NE(space, 0);
    OtherClient other;
    ASSERT_TRUE(other.ok());
    constexpr quint16 ctrlAlt = GlobalHotkey::x11Control | GlobalHotkey::x11Mod1;
    EXPECT_FALSE(other.canGrab(space, ctrlAlt));
    EXPECT_FALSE(other.canGrab(space, ctrlAlt | GlobalHotkey::x11Mod2)); // with Num Lock
    hotkey.setEnabled(false);
    EXPECT_FALSE(hotkey.hasGlobal());
    EXPECT_TRUE(hotkey.hasLocal());
    EXPECT_TRUE(other.canGrab(space, ctrlAlt));
    EXPECT_TRUE(other.canGrab(space, ctrlAlt | GlobalHotkey::x11Mod2));
}

TEST_F(ShellScreens, AGrabbedPressOpensThePaletteOnlyFromTheBackground)
{
    GlobalHotkey hotkey(app());
    hotkey.setEnabled(true);
    ASSERT_TRUE(hotkey.hasGlobal());
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = hotkey.grabbedKeycode();
    press.state = GlobalHotkey::x11Control | GlobalHotkey::x11Mod1 | GlobalHotkey::x11Mod2;
    bool active = true;
    hotkey.isApplicationActive = [&] { return active; };
    EXPECT_FALSE(hotkey.nativeEventFilter("xcb_generic_event_t", &press, nullptr));
    QCoreApplication::processEvents();
    EXPECT_FALSE(app().showCommandPalette());
    // With Shift it is another key.
    active = false;
    press.state |= GlobalHotkey::x11Shift;
    EXPECT_FALSE(hotkey.nativeEventFilter("xcb_generic_event_t", &press, nullptr));
    press.state &= ~GlobalHotkey::x11Shift;
    EXPECT_TRUE(hotkey.nativeEventFilter("xcb_generic_event_t", &press, nullptr));
    EXPECT_FALSE(app().showCommandPalette()); // on the next turn
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().showCommandPalette());
    hotkey.setEnabled(false);
}

TEST_F(ShellScreens, ActivatedRaisesTheWindowAndSetsThePaletteFlag)
{
    QWidget window;
    window.setWindowTitle("Quillmarsh");
    window.resize(400, 300);
    QWidget other;
    other.resize(200, 200);
    GlobalHotkey hotkey(app());
    hotkey.setMainWindow(&window);

    // Hidden: nothing comes forward, the flag is still set.
    hotkey.activated();
    EXPECT_TRUE(app().showCommandPalette());
    EXPECT_FALSE(window.isVisible());
    app().setShowCommandPalette(false);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    hotkey.activated();
    EXPECT_TRUE(app().showCommandPalette());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST_F(ShellScreens, TheTrayMenuIsDrawn)
{
    SymbolIcons::useInstalledTheme();
    onlineDevice("Travel", "TRAVEL");
    mount(mounted_ + QList<DetectedVolume>{mounted("Holiday \"2024\"", mp("holiday"), "HOLIDAY")});
    app().refreshOnlineState();
    QWidget window;
    window.show();
    ApplicationShell shell(app(), window);
    QMenu* menu = shell.tray().menu();
    // Xvfb has no tray: the icon stays hidden, the menu is there all the same.
    EXPECT_EQ(shell.tray().icon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(GuiTest::writeScreenshots(menu, "tray-menu").size(), 2);
    menu->hide();
}

TEST(ShellProgram, ASecondLaunchShowsTheClosedWindowAndEnds)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // The window's title names the dashboard it opens on.
    const QString mainTitle = "Dashboard - Quillmarsh";
    // Keeping running needs a tray to come back through; Xvfb has none of its own.
    OtherClient x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.claimTray());
    // Past the first run, so no first-run sheet holds the window open.
    auto first = startQuillmarsh(home.path(),
                                 {"-catalogLocation", home.file("Catalog"), "-keepRunningInMenuBar", "YES",
                                  "-onboardingDone", "YES"},
                                 env);
    ASSERT_TRUE(waitUntil([&] { return x.anyViewable(mainTitle) || first->state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();

    // Closed, the window goes; the process stays, as the setting asks.
    for (xcb_window_t w : x.windowsTitled(mainTitle))
        if (x.viewable(w))
            x.askToClose(w);
    ASSERT_TRUE(waitUntil([&] { return !x.anyViewable(mainTitle); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(first->state(), QProcess::Running);

    auto second = startQuillmarsh(home.path(), {}, env);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("Handed to the running Quillmarsh"));
    EXPECT_TRUE(waitUntil([&] { return x.anyViewable(mainTitle); }, 10000));

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
