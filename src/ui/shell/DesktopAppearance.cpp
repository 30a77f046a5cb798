/*
 * Keeps the application's palette in step with the desktop's colour scheme. The constructor
 * records the platform palette, sets a first palette from it, then subscribes to changes and sends
 * one asynchronous read. The read's answer and later change signals both end in apply(), which
 * turns the value into a scheme, picks a palette and announces the result. The recorded platform
 * palette stays the base for each choice, so going dark and back returns to it.
 */
#include "DesktopAppearance.h"

#include "ThemeTints.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyle>

namespace qm {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
// A portal that does not answer within this leaves the platform palette.
constexpr int readTimeoutMs = 3000;

// The portal's Read wraps the value in one variant more than its signal does.
QVariant unwrapped(QVariant v)
{
    // Four layers at most; a value wrapped deeper stays a variant, fails the number conversion in
    // apply() and counts as no preference.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

// platform_ must be copied before the first setPalette() below, or it would hold the application's
// own choice instead of the platform's.
DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), platform_(QApplication::palette())
{
    QApplication::setPalette(paletteFor(scheme_, platform_));
    if (!bus_.isConnected())
        return;
    // The bus finds the slot's argument types by name: the variant's must
    // be known by then.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the read is sent, so a change made in between is not missed.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString,QString,QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            apply(reply.value().variant());
    });
}

QPalette DesktopAppearance::paletteFor(Scheme scheme, const QPalette& platform)
{
    const bool platformDark = ThemeTints::isDark(platform);
    switch (scheme) {
    case Scheme::dark:
        return ThemeTints::readable(platformDark ? platform : ThemeTints::darkPalette());
    case Scheme::light:
        return ThemeTints::readable(platformDark ? QApplication::style()->standardPalette() : platform);
    case Scheme::noPreference:
        break;
    }
    return ThemeTints::readable(platform);
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == appearanceGroup && key == schemeKey)
        apply(value.variant());
}

void DesktopAppearance::apply(const QVariant& value)
{
    const QVariant v = unwrapped(value);
    bool ok = false;
    const uint raw = v.toUInt(&ok);
    // 1 gives dark and 2 light; 7, or a value that is no number, gives noPreference.
    const Scheme scheme = ok && raw <= 2 ? Scheme(raw) : Scheme::noPreference;
    const QPalette next = paletteFor(scheme, platform_);
    // The palette is compared too: the same scheme still goes through when something else has
    // replaced the palette.
    if (scheme == scheme_ && QApplication::palette() == next)
        return;
    scheme_ = scheme;
    QApplication::setPalette(next);
    emit schemeChanged();
}

} // namespace qm
