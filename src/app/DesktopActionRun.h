#pragma once
// A catalog action started from the desktop (one of the desktop entry's
// actions), run in the application: each parameter without a default that
// was not given is asked for in a dialog, one after the other, and a cancel
// ends it there with nothing run; then the action runs and what it answers
// (its dialog sentence, or why it failed) is posted as a notification under
// the action's title, or shown in a dialog when no notification server
// takes it. Nothing waits for the user but the dialogs.
//
// Main thread only.
#include <QVariantMap>

namespace qm {

class ActionHost;
class Desktop;
class NotificationService;
struct CatalogAction;

namespace DesktopActionRun {

void run(ActionHost& host, Desktop& desktop, NotificationService& notifier, const CatalogAction& action,
         QVariantMap arguments);

} // namespace DesktopActionRun

} // namespace qm
