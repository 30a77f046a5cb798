#pragma once
// The application's own items in the main window's File, Edit, View and
// Help menus. Every item only sets a field of AppState or calls one of its
// operations; none is ever disabled, and one whose precondition does not
// hold (Eject with no device selected) does nothing. Command becomes Ctrl
// and Option becomes Alt; the File menu ends with Quit, as the process may
// otherwise outlive its window, and the Edit menu with Preferences
// (Ctrl+,), which opens the settings window.
#include "MenuEntry.h"

class QMainWindow;

namespace qm {

class AppState;

struct MenuSection {
    QString title; // with its mnemonic
    QList<MenuEntry> entries;
};

namespace MenuCommands {
// The menus as they read now (the two toggle titles follow the fields).
QList<MenuSection> sections(AppState& app);
// Fills the window's menu bar; the toggle titles follow the fields from then on.
void install(QMainWindow& window, AppState& app);
} // namespace MenuCommands

} // namespace qm
