#pragma once
// What the source list's context menus offer and do, apart from any widget:
// the entries of a device's menu and of a smart folder's menu with the rules
// that enable them, and the actions behind them, all calling AppState. The
// view builds a QMenu from the entries and hands the chosen id back here.
//
// Every registry change here is saved at once; a failed save is not silent:
// the store keeps the change pending for its next save and AppState shows
// the failure as the window's alert.
#include <QList>
#include <QString>

namespace qm {

class AppState;
class Device;
class SavedSearch;
class ScanFeed;

// One line of a source-list row menu (a divider when it has no action).
struct SourceMenuEntry {
    enum class Action {
        none, // a divider
        rescan,
        rescanWithOptions,
        rename,
        getInfo,
        setLocation,
        eject,
        remove,
        editSmartFolder,
        onlyConnected,
        deleteSmartFolder,
    };
    Action action = Action::none;
    QString text;
    bool enabled = true;
    bool destructive = false;
    bool checkable = false;
    bool checked = false;

    bool isDivider() const { return action == Action::none; }
};

namespace SourceListActions {

// Whether the device has a queued, running or paused scan in the list.
bool isScanning(const ScanFeed& feed, const Device& device);

QList<SourceMenuEntry> deviceMenu(const AppState& app, const ScanFeed& feed, const Device& device);
QList<SourceMenuEntry> smartFolderMenu(const SavedSearch& search);

// The device actions that need no dialog (rescans, info, eject).
void runDeviceAction(AppState& app, Device& device, SourceMenuEntry::Action action);
void runSmartFolderAction(AppState& app, SavedSearch& search, SourceMenuEntry::Action action);

// Renames when the text, with space separators and tabs trimmed from both
// ends, is not empty; the label is then the text exactly as typed. True
// when it renamed.
bool rename(AppState& app, Device& device, const QString& text);

// The removal confirmation's title and message.
QString removalTitle(const Device* device);
QString removalMessage(const Device* device);

} // namespace SourceListActions

} // namespace qm
