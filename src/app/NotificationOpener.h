#pragma once
// What a click on one of our notifications does: the window comes forward
// (the shell's reopen) showing the place the notification is about.
#include "AppStateTypes.h"

#include <functional>

namespace qm {

class AppState;

std::function<void()> notificationOpener(AppState& app, const SidebarItem& place);

} // namespace qm
