#include "MainWindowLaunch.h"

#include "RootView.h"
#include "SymbolIcons.h"

namespace qm {

std::unique_ptr<QObject> openMainWindow(AppState& app)
{
    SymbolIcons::useInstalledTheme();
    auto window = std::make_unique<RootView>(app);
    window->show();
    return window;
}

} // namespace qm
