#pragma once
// The Notifications tab: the three kinds of notification the application
// core posts (a scan ended in the background, a device with wanted items
// connected, any catalogued device connected), a note that connection
// watches always notify, the permission request and the desktop's own
// notification settings. Each toggle stores its key at once; the core reads
// the keys with the same defaults (on, on, off).
//
// Freedesktop notifications need no permission, so "Allow Notifications..."
// asks the core, whose request does nothing here; it is kept so the pane
// reads the same everywhere. Main thread only.
#include <QScrollArea>
#include <QString>

class QCheckBox;

namespace qm {

class AppState;

class NotificationSettings : public QScrollArea {
    Q_OBJECT
public:
    struct Toggle {
        const char* key;
        const char* title;
        bool fallback;
    };
    // The three toggles in order, with their keys and defaults.
    static const QList<Toggle>& toggles();

    explicit NotificationSettings(AppState& app, QWidget* parent = nullptr);

    QCheckBox* toggle(const QString& key) const;

private:
    AppState& app_;
    QList<QCheckBox*> boxes_;
};

} // namespace qm
