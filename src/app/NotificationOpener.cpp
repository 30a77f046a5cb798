/*
 * Builds a click handler that holds the AppState weakly, so a click after its end does nothing.
 */
#include "NotificationOpener.h"

#include "AppState.h"

#include <QPointer>

namespace qm {

std::function<void()> notificationOpener(AppState& app, const SidebarItem& place)
{
    return [self = QPointer<AppState>(&app), place] {
        if (!self)
            return;
        self->reopen();
        self->setSidebarSelection(place);
    };
}

} // namespace qm
