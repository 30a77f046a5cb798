#pragma once
// Follows the desktop's light or dark preference: the freedesktop setting
// "org.freedesktop.appearance" "color-scheme", read through the desktop
// portal's Settings interface on the session bus when the application
// starts and again whenever the portal announces a change. With the dark
// preference the application takes the dark palette (the platform theme's
// own when it is dark already); with the light one or none, the platform
// theme's palette. Without a portal nothing changes: the platform theme's
// palette stays. Every palette goes through ThemeTints::readable.
#include <QDBusConnection>
#include <QObject>
#include <QPalette>

class QDBusVariant;

namespace qm {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // The portal's values of "color-scheme".
    enum class Scheme { noPreference = 0, dark = 1, light = 2 };

    // Reads the setting at once (the answer comes later) and watches it.
    explicit DesktopAppearance(QDBusConnection bus, QObject* parent = nullptr);

    // The palette for a scheme, given the platform theme's palette.
    static QPalette paletteFor(Scheme scheme, const QPalette& platform);

    Scheme scheme() const { return scheme_; }

signals:
    // After the application's palette has been set for a new scheme.
    void schemeChanged();

public slots:
    // The portal's change signal (D-Bus delivers only to public slots).
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const QVariant& value);

    QDBusConnection bus_;
    QPalette platform_;
    Scheme scheme_ = Scheme::noPreference;
};

} // namespace qm
