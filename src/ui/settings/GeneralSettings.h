#pragma once
// The General tab: how Quillmarsh starts and stays alive (open at login, the
// system tray icon, running on without a window), the two thresholds of
// the dashboard's warnings, where the catalog folder is and moving it, and
// what build this is with a way back to the first-run window.
//
// The tray toggles follow one rule set (GeneralTrayRules): the tray toggle
// shows on while either key is; turning it off turns both off; keeping the
// process running turns the tray on. Without a system tray on this desktop
// the keep-running toggle is disabled, since a process kept running with no
// tray icon and no window could not be reached again. Linux has no Dock, so
// "hideDockIcon" is not offered and keeps whatever it holds.
//
// Outcomes (a failed login-item change, a moved catalog) show as inline
// text in the pane. Main thread only.
#include <QScrollArea>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qm {

class AppState;
class Defaults;
class SettingsStepper;
class TintedCaption;

namespace GeneralTrayRules {
inline const QString showKey = QStringLiteral("showMenuBarExtra");
inline const QString keepKey = QStringLiteral("keepRunningInMenuBar");

bool showsTray(const Defaults& defaults);
bool keepsRunning(const Defaults& defaults);
void setShowTray(Defaults& defaults, bool on);
void setKeepRunning(Defaults& defaults, bool on);
} // namespace GeneralTrayRules

class GeneralSettings : public QScrollArea {
    Q_OBJECT
public:
    static constexpr const char* staleMonthsKey = "staleMonths";
    static constexpr const char* notScannedDaysKey = "notScannedDays";
    static constexpr int staleMonthsDefault = 6;
    static constexpr int notScannedDaysDefault = 90;

    // Whether the desktop offers a system tray (QSystemTrayIcon's answer
    // unless a test replaces it); read when the pane is made.
    static std::function<bool()>& trayAvailable();

    explicit GeneralSettings(AppState& app, QWidget* parent = nullptr);

    void setLogin(bool enabled);
    void moveCatalog();
    void useDefaultLocation();

    QCheckBox* loginToggle() const { return login_; }
    QCheckBox* trayToggle() const { return tray_; }
    QCheckBox* keepRunningToggle() const { return keepRunning_; }
    QLabel* noTrayCaption() const { return noTray_; }
    SettingsStepper* staleStepper() const { return stale_; }
    SettingsStepper* notScannedStepper() const { return notScanned_; }
    // The login item's failure, empty while there is none.
    QString loginError() const;
    // The outcome of the last catalog action, empty before one.
    QString message() const;
    QString folderText() const;

private:
    void refreshTray();
    // Keep running and the "no tray" line, as the desktop's tray is now.
    void refreshTrayPresence();
    void refreshFolder();
    void showMessage(const QString& text);

    AppState& app_;
    QCheckBox* login_;
    TintedCaption* loginError_;
    QCheckBox* tray_;
    QCheckBox* keepRunning_;
    QLabel* noTray_;
    SettingsStepper* stale_;
    SettingsStepper* notScanned_;
    QLabel* folder_;
    TintedCaption* message_;
};

} // namespace qm
