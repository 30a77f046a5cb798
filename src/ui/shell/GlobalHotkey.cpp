#include "GlobalHotkey.h"

#include "AppState.h"
#include "Defaults.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace qm {

namespace {

constexpr quint32 keysymSpace = 0x20;
constexpr quint32 keysymLowerK = 0x6b, keysymUpperK = 0x4b;

// The grabbed combinations: Ctrl+Alt, with Num Lock off and on.
const quint16 grabbedModifiers[] = {GlobalHotkey::x11Control | GlobalHotkey::x11Mod1,
                                    GlobalHotkey::x11Control | GlobalHotkey::x11Mod1 | GlobalHotkey::x11Mod2};

xcb_connection_t* x11Connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Sends the key releases asked for on `c` and waits until the server has
// carried them out: a flush only writes them out, and the server may still
// answer another program's grab of the key before it reads them.
void ungrabNow(xcb_connection_t* c, xcb_window_t root, quint8 keycode, const quint16* modifiers, int count)
{
    for (int i = 0; i < count; ++i)
        xcb_ungrab_key(c, keycode, root, modifiers[i]);
    // Any request with a reply: the server answers it only after the ones
    // sent before it on the same connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The first key code whose unshifted symbol is `keysym`; 0 when none is.
quint8 keycodeOf(xcb_connection_t* c, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto cookie = xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count));
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(c, cookie, nullptr), &std::free);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int i = 0; i < count; ++i)
        if (per > 0 && syms[i * per] == keysym)
            return quint8(setup->min_keycode + i);
    return 0;
}

} // namespace

GlobalHotkey::GlobalHotkey(AppState& app, QObject* parent) : QObject(parent), app_(app)
{
    isApplicationActive = [] {
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        return gui && gui->applicationState() == Qt::ApplicationActive;
    };
}

GlobalHotkey::~GlobalHotkey()
{
    stop();
    if (nativeFilter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalHotkey::isEnabled() const
{
    return app_.defaults().boolean(QString::fromLatin1(enabledKey), false);
}

void GlobalHotkey::setEnabled(bool enabled)
{
    app_.defaults().set(QString::fromLatin1(enabledKey), enabled);
    install();
}

void GlobalHotkey::install()
{
    stop();
    installLocalOnly();
    if (isEnabled())
        installGlobal();
}

void GlobalHotkey::stop()
{
    if (local_) {
        QCoreApplication::instance()->removeEventFilter(this);
        local_ = false;
    }
    if (grabbed_) {
        if (xcb_connection_t* c = x11Connection())
            ungrabNow(c, root_, keycode_, grabbedModifiers, int(std::size(grabbedModifiers)));
        grabbed_ = false;
    }
}

void GlobalHotkey::installLocalOnly()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        local_ = true;
    }
}

void GlobalHotkey::installGlobal()
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return; // Wayland, offscreen: nothing system-wide to install
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const quint8 keycode = keycodeOf(c, keysymSpace);
    if (!screen || keycode == 0)
        return;
    int done = 0;
    for (quint16 m : grabbedModifiers) {
        const auto cookie = xcb_grab_key_checked(c, 1, screen->root, m, keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(c, cookie), &std::free);
        if (error)
            break; // another program holds the key; nothing is reported
        ++done;
    }
    if (done < int(std::size(grabbedModifiers))) {
        ungrabNow(c, screen->root, keycode, grabbedModifiers, done);
        return;
    }
    root_ = screen->root;
    keycode_ = keycode;
    grabbed_ = true;
    if (!nativeFilter_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        nativeFilter_ = true;
    }
}

bool GlobalHotkey::matchesPalette(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers, quint32 keySymbol, int key)
{
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    if (nativeModifiers & x11Lock)
        return false;
    if (keySymbol != 0)
        return keySymbol == keysymLowerK || keySymbol == keysymUpperK;
    return key == Qt::Key_K;
}

bool GlobalHotkey::eventFilter(QObject* watched, QEvent* event)
{
    if (!local_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!matchesPalette(key->modifiers(), key->nativeModifiers(), key->nativeVirtualKey(), key->key()))
        return false;
    // The override is taken so that no menu shortcut fires; the press that
    // follows opens the palette, once.
    event->accept();
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        activated();
    return true;
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!grabbed_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const quint16 relevant = press->state & (x11Shift | x11Lock | x11Control | x11Mod1);
    if (press->detail != keycode_ || relevant != (x11Control | x11Mod1))
        return false;
    // In front, the key belongs to the views.
    if (isApplicationActive && isApplicationActive())
        return false;
    QMetaObject::invokeMethod(this, &GlobalHotkey::activated, Qt::QueuedConnection);
    return true;
}

void GlobalHotkey::activated()
{
    if (window_ && window_->isVisible()) {
        if (window_->isMinimized())
            window_->showNormal();
        window_->raise();
        window_->activateWindow();
    }
    app_.setShowCommandPalette(true);
}

} // namespace qm
