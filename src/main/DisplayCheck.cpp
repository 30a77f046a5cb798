/*
 * Finds out whether a display server can be used before any window is opened. missingDisplay reads
 * the platform choice and the two display variables, then tries Wayland and X11 in turn, leaving
 * out the one that choice excludes; the first success ends the check.
 */
#include "DisplayCheck.h"

#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

namespace qm {

namespace {

bool waylandReachable(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    const QString name = QString::fromLocal8Bit(display);
    if (QDir::isAbsolutePath(name))
        return QFileInfo::exists(name);
    // A bare name such as "wayland-0" is a socket inside the runtime folder; only its existence is
    // checked, no connection is made.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + u'/' + name);
}

bool x11Reachable(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even when connecting fails, so the error state decides, and
    // the object is released either way.
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    return ok;
}

} // namespace

std::optional<QString> missingDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // A platform that needs no display server (offscreen, vnc, ...) is the
    // user's choice.
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return std::nullopt;
    const bool wantsX11 = platform.startsWith("xcb");
    const bool wantsWayland = platform.startsWith("wayland");
    if (!wantsX11 && waylandReachable(wayland))
        return std::nullopt;
    if (!wantsWayland && x11Reachable(x11))
        return std::nullopt;
    if (x11.isEmpty() && wayland.isEmpty())
        return QStringLiteral("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return QStringLiteral("could not reach the display %1")
        .arg(QString::fromLocal8Bit(wantsWayland || x11.isEmpty() ? wayland : x11));
}

} // namespace qm
