#include "MainWindowLaunch.h"

#include "ApplicationShell.h"
#include "MenuCommands.h"
#include "RootView.h"
#include "SymbolIcons.h"

namespace qm {

std::unique_ptr<QObject> openMainWindow(AppState& app)
{
    SymbolIcons::useInstalledTheme();
    auto window = std::make_unique<RootView>(app);
    MenuCommands::install(*window, app);
    window->show();
    // The window is only hidden when closed; the shell keeps the process
    // and brings the window back.
    new ApplicationShell(app, *window, window.get());
    return window;
}

} // namespace qm
