#pragma once
// Where the screens of the other interface libraries are registered with
// the window: the routes of the content column, the sheets of the
// presenter, the source list, the inspector, the command palette and the
// settings window. All registrations are in ScreenRegistry.cpp.

namespace qm {

// Runs once per process; later calls do nothing.
void registerScreens();

// Drops every registration, including any made after registerScreens(),
// and registers the window's screens again (tests that put in their own).
void resetScreens();

} // namespace qm
