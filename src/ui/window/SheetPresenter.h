#pragma once
// Presents the app-wide sheets, the window's alert and the settings window
// for AppState's trigger fields. No component opens a sheet itself: it sets
// the field; the presenter opens one window-modal QDialog for it with
// open(), and closing the dialog writes the field back (nil or false). A new
// value with another identity (another volume, device, request, report or
// smart folder) replaces the dialog.
//
// Only one sheet shows over the window at a time. When several triggers are
// set at once they are shown one after the other, in the order of Trigger
// below (the order of the window's sheet table): the next opens when the one
// before it closes.
//
// The new-drive prompt alone is no window of its own: a volume may mount at
// any moment, so its sheet shows inside the main window at the top, without
// taking the keyboard from a field being typed in, and the window stays
// usable around it. It has a place of its own beside the sheet's: the other
// sheets open over the window while it is up, and it stays where it is. One
// prompt shows at a time (AppState queues the volumes behind it).
//
// The dialog's content comes from a factory that the screens register
// through registerSheet() (see ScreenRegistry.cpp). A trigger whose screen
// is not registered yet is cleared at once, so nothing waits behind it.
#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

class AppState;

class SheetPresenter : public QObject {
    Q_OBJECT
public:
    // Room in an alert beside its title for the window frame's buttons.
    static constexpr int titleBarAllowance = 140;
    enum class Trigger {
        newVolumePrompt,   // NewDriveSheet, keyed by the volume's mount path
        deviceInfo,        // DeviceInfoSheet, keyed by the device id
        scanOptions,       // ScanOptionsSheet, keyed by the request
        onboarding,        // OnboardingView
        exportCatalog,     // ExportSheet, on the core's export request
        ejectReport,       // EjectBusySheet, keyed by the report
        searchSyntax,      // SearchSyntaxView, 620 by 560
        advancedSearch,    // AdvancedSearchSheet for a new query
        editSavedSearch,   // EditSavedSearch, keyed by the smart folder id
    };
    Q_ENUM(Trigger)
    static constexpr int triggerCount = 9;

    // Fills the dialog (its layout and content) for the trigger's current
    // value. Returning false leaves the dialog empty: the sheet shows no
    // content (a device that no longer exists) and still closes as usual.
    // The content closes the sheet through dialog.accept() or reject().
    using SheetFactory = std::function<bool(AppState& app, QDialog& dialog)>;
    // Makes the settings window (a top-level, non-modal dialog).
    using SettingsFactory = std::function<QWidget*(AppState& app, QWidget* mainWindow)>;

    // An empty factory removes the trigger's entry again.
    static void registerSheet(Trigger trigger, SheetFactory factory);
    static bool hasSheet(Trigger trigger);
    static void registerSettingsWindow(SettingsFactory factory);

    SheetPresenter(AppState& app, QWidget* window);
    ~SheetPresenter() override;

    // Watching the settings counter starts here: its value at appearance
    // opens nothing, every later change opens or raises the settings window.
    void windowAppeared();

    // The export sheet's trigger, which lives here rather than in AppState.
    bool exportRequested() const { return exportRequested_; }

    // What is in front: the sheet over the window, else the prompt in it.
    std::optional<Trigger> shownTrigger() const { return sheet_.trigger ? sheet_.trigger : prompt_.trigger; }
    QDialog* shownDialog() const { return sheet_.trigger ? sheet_.dialog : prompt_.dialog; }
    // The new-drive prompt in the window, while it is up.
    QDialog* promptDialog() const { return prompt_.dialog; }
    QMessageBox* alertBox() const { return alertBox_; }
    QWidget* settingsWindow() const { return settings_; }

    // Whether the trigger's field is set, and the identity of its value.
    bool isSet(Trigger trigger) const;
    QString identity(Trigger trigger) const;
    // Writes the trigger's field back to nil or false.
    void clear(Trigger trigger);

signals:
    void sheetOpened(qm::SheetPresenter::Trigger trigger, QDialog* dialog);

private:
    // One place a sheet shows in: over the window, or in it.
    struct Slot {
        std::optional<Trigger> trigger;
        QString identity;
        QPointer<QDialog> dialog;
    };
    // The new-drive prompt shows in the window; the rest over it.
    static bool showsInWindow(Trigger trigger) { return trigger == Trigger::newVolumePrompt; }
    static QHash<int, SheetFactory>& sheets();
    static SettingsFactory& settingsFactory();
    void refresh();
    // Settles one slot: closes what no longer holds, opens what is next.
    void settle(Slot& slot);
    void open(Trigger trigger, Slot& slot);
    // `had` had the keyboard before the sheet was made, `windowHad` the
    // window's own keyboard (which differ while a sheet is over it).
    void showInWindow(QDialog* dialog, QWidget* had, QWidget* windowHad);
    void close(Slot& slot);
    void showAlert();
    void openSettings();

    AppState& app_;
    QWidget* window_;
    bool exportRequested_ = false;
    bool appeared_ = false;
    Slot sheet_;
    Slot prompt_;
    QPointer<QMessageBox> alertBox_;
    QPointer<QWidget> settings_;
    bool refreshing_ = false;
};

} // namespace qm
