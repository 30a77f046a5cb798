#pragma once
// The keys that open the command palette: Ctrl+K inside the application
// (always, once installed) and, while "globalHotkeyEnabled" is on,
// Ctrl+Alt+Space from anywhere on the desktop, which also brings the main
// window forward.
//
// Inside, an application event filter sees every key press before the
// menus and the views; it swallows exactly Ctrl+K (no Shift, no Alt, no
// Caps Lock, and the layout's key symbol must be k, so a Cyrillic layout's
// key in that place does not count). Qt cannot take a key for the whole
// desktop by itself: on X11 the key is grabbed on the root window (with and
// without Num Lock) and read in a native event filter. Such a grab fires
// while the application is in front too, and then it is left to the views,
// as the palette only answers it from the background. On Wayland nothing
// is installed.
//
// Main thread only.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <functional>

#include <QWidget>

namespace qm {

class AppState;

class GlobalHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr const char* enabledKey = "globalHotkeyEnabled";
    // X11 modifier bits as key events carry them.
    static constexpr quint32 x11Shift = 0x1, x11Lock = 0x2, x11Control = 0x4, x11Mod1 = 0x8, x11Mod2 = 0x10;

    explicit GlobalHotkey(AppState& app, QObject* parent = nullptr);
    ~GlobalHotkey() override;

    // The window that activated() brings forward.
    void setMainWindow(QWidget* window) { window_ = window; }

    bool isEnabled() const;
    // Stores the setting and installs again, so the change holds at once.
    void setEnabled(bool enabled);
    // stop(), the local filter, then the global grab when enabled.
    void install();
    void stop();
    bool hasLocal() const { return local_; }
    bool hasGlobal() const { return grabbed_; }
    // The key code grabbed for the space bar (0 while nothing is grabbed).
    quint8 grabbedKeycode() const { return grabbed_ ? keycode_ : 0; }

    // Exactly Ctrl with the key k. `keySymbol` is the layout's key symbol
    // (0 when the platform gives none; then `key` decides); `nativeModifiers`
    // the X11 modifier bits, where Caps Lock shows.
    static bool matchesPalette(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers, quint32 keySymbol, int key);
    // Brings the main window forward, when it is shown, and opens the palette.
    void activated();

    // Whether the application is in front (replaceable for tests).
    std::function<bool()> isApplicationActive;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installLocalOnly();
    void installGlobal();

    AppState& app_;
    QPointer<QWidget> window_;
    bool local_ = false;
    bool grabbed_ = false;
    bool nativeFilter_ = false;
    quint32 root_ = 0;
    quint8 keycode_ = 0;
};

} // namespace qm
