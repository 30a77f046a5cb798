// The palette keys: the matcher's table (exactly Ctrl with the layout's k;
// Caps Lock, Shift, Alt and other layouts' keys do not count), and the
// application-wide filter swallowing Ctrl+K once installed and only then.
#include "ShellFixture.h"

#include "GlobalHotkey.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(PaletteMatcher, OnlyCtrlWithTheLayoutsK)
{
    constexpr quint32 lock = GlobalHotkey::x11Lock, numLock = GlobalHotkey::x11Mod2;
    constexpr quint32 k = 0x6b, upperK = 0x4b, cyrillicKa = 0x6cb, l = 0x6c;
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
        quint32 keysym;
        int key;
        bool matches;
    } cases[] = {
        {"Ctrl+K", Qt::ControlModifier, GlobalHotkey::x11Control, k, Qt::Key_K, true},
        {"Ctrl+K with Num Lock", Qt::ControlModifier, GlobalHotkey::x11Control | numLock, k, Qt::Key_K, true},
        {"Ctrl+K from a platform without key symbols", Qt::ControlModifier, 0, 0, Qt::Key_K, true},
        {"Ctrl+Shift+K", Qt::ControlModifier | Qt::ShiftModifier, 0, upperK, Qt::Key_K, false},
        {"Ctrl+Alt+K", Qt::ControlModifier | Qt::AltModifier, 0, k, Qt::Key_K, false},
        {"Ctrl+Meta+K", Qt::ControlModifier | Qt::MetaModifier, 0, k, Qt::Key_K, false},
        {"Ctrl+K with Caps Lock", Qt::ControlModifier, GlobalHotkey::x11Control | lock, upperK, Qt::Key_K, false},
        {"Ctrl with a Cyrillic layout's key", Qt::ControlModifier, GlobalHotkey::x11Control, cyrillicKa, Qt::Key_K, false},
        {"K alone", Qt::NoModifier, 0, k, Qt::Key_K, false},
        {"Ctrl+L", Qt::ControlModifier, 0, l, Qt::Key_L, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalHotkey::matchesPalette(c.modifiers, c.native, c.keysym, c.key), c.matches) << c.name;
}

class HotkeyTest : public ShellFixture {};

TEST_F(HotkeyTest, TheFilterSwallowsCtrlKOnceInstalled)
{
    QLineEdit field;
    field.show();
    field.setFocus();
    GlobalHotkey hotkey(app());
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(app().showCommandPalette()); // not installed yet

    hotkey.install();
    EXPECT_TRUE(hotkey.hasLocal());
    EXPECT_FALSE(hotkey.hasGlobal()); // off by default, and there is no X server here
    // Swallowed: the field's own Ctrl+K (delete to the end) does not happen.
    field.setText("abc");
    field.setCursorPosition(0);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(app().showCommandPalette());
    EXPECT_EQ(field.text(), "abc");
    app().setShowCommandPalette(false);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClicks(&field, "k");
    EXPECT_FALSE(app().showCommandPalette());

    // Turning the global key on or off keeps Ctrl+K working.
    hotkey.setEnabled(true);
    EXPECT_TRUE(hotkey.isEnabled());
    EXPECT_EQ(defaults.boolean("globalHotkeyEnabled"), true);
    hotkey.setEnabled(false);
    EXPECT_EQ(defaults.boolean("globalHotkeyEnabled"), false);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(app().showCommandPalette());

    app().setShowCommandPalette(false);
    hotkey.stop();
    EXPECT_FALSE(hotkey.hasLocal());
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(app().showCommandPalette());
}

TEST_F(HotkeyTest, StartInstallsTheHotkeysThroughTheShellsHook)
{
    GlobalHotkey hotkey(app());
    int installs = 0;
    app().setShellHooks({[&] {
                             ++installs;
                             hotkey.install();
                         },
                         {}});
    app().start();
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(hotkey.hasLocal());
    app().setShellHooks({});
}

} // namespace
} // namespace qm::test
