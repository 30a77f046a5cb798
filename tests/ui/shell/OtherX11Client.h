#pragma once
// Another program on the same X server, for the shell's tests under Xvfb:
// it grabs keys, finds windows by title, plays the system tray and asks a
// window to close as a window manager would.
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace qm::test {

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
    // The top-level windows titled `title`: by their WM_NAME, or by the
    // desktop's _NET_WM_NAME, which alone carries the application's name on
    // a window without a title of its own (an alert).
    QList<xcb_window_t> windowsTitled(const QString& title, bool netName = false)
    {
        const xcb_atom_t property = netName ? atom("_NET_WM_NAME") : xcb_atom_t(XCB_ATOM_WM_NAME);
        QList<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, children[i], property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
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
    // The shown top-level windows titled `title`.
    QList<xcb_window_t> shownTitled(const QString& title, bool netName = false)
    {
        QList<xcb_window_t> out;
        for (xcb_window_t w : windowsTitled(title, netName))
            if (viewable(w))
                out << w;
        return out;
    }
    bool anyViewable(const QString& title) { return !shownTitled(title).isEmpty(); }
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

} // namespace qm::test
