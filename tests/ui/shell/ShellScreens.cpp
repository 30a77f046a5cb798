// The shell on a real X server: the global key grabbed while enabled (and
// free again after), a grabbed press ignored while the application is in
// front, activated() bringing the window forward, the tray menu drawn, and
// a second launch of the program handing itself to the first, which shows
// its closed window again.
#include "ShellFixture.h"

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

// Another program on the same X server.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // Whether this client may grab the key with the modifiers (released again at once).
    bool canGrab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t* e = xcb_request_check(
            c_, xcb_grab_key_checked(c_, 1, root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = e == nullptr;
        free(e);
        if (granted) {
            xcb_ungrab_key(c_, keycode, root(), modifiers);
            xcb_flush(c_);
        }
        return granted;
    }
    // The top-level windows titled `title`.
    QList<xcb_window_t> windowsTitled(const QString& title)
    {
        QList<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            if (name && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                          xcb_get_property_value_length(name)) == title)
                out << children[i];
            free(name);
        }
        free(tree);
        return out;
    }
    bool viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return shown;
    }
    bool anyViewable(const QString& title)
    {
        for (xcb_window_t w : windowsTitled(title))
            if (viewable(w))
                return true;
        return false;
    }
    // Acts as the desktop's system tray: owns the tray selection of the
    // first screen, which is all a program asks before it shows its icon
    // (the icon is never embedded). Held until this client disconnects.
    bool claimTray()
    {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t tray = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c_, w, tray, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, tray), nullptr);
        const bool owned = owner && owner->owner == w;
        free(owner);
        return owned;
    }
    // What a window manager sends when the user closes the window.
    void askToClose(xcb_window_t w)
    {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS"), del = atom("WM_DELETE_WINDOW");
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols;
        ev.data.data32[0] = del;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    xcb_connection_t* c_;
};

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
    // Keeping running needs a tray to come back through; Xvfb has none of its own.
    OtherClient x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.claimTray());
    // Past the first run, so no first-run sheet holds the window open.
    auto first = startQuillmarsh(home.path(),
                                 {"-catalogLocation", home.file("Catalog"), "-keepRunningInMenuBar", "YES",
                                  "-onboardingDone", "YES"},
                                 env);
    ASSERT_TRUE(waitUntil([&] { return x.anyViewable("Quillmarsh") || first->state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();

    // Closed, the window goes; the process stays, as the setting asks.
    for (xcb_window_t w : x.windowsTitled("Quillmarsh"))
        if (x.viewable(w))
            x.askToClose(w);
    ASSERT_TRUE(waitUntil([&] { return !x.anyViewable("Quillmarsh"); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(first->state(), QProcess::Running);

    auto second = startQuillmarsh(home.path(), {}, env);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("Handed to the running Quillmarsh"));
    EXPECT_TRUE(waitUntil([&] { return x.anyViewable("Quillmarsh"); }, 10000));

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
