#pragma once
// The window is a module of its own (libquillmarsh-window.so in lib/quillmarsh,
// beside the readers): Qt Widgets, the screens and what they alone use (PDF
// previews, X11 key grabs) are mapped only by a run that shows a window or
// may ask in a dialog. The commands run without it.
#include "ApplicationRun.h"

#include <QCoreApplication>

namespace qm {

struct WindowModule {
    // The widget application, which the window and its dialogs need.
    QCoreApplication* (*application)(int& argc, char** argv);
    // The desktop's services as the window offers them (dialogs among them).
    void (*useWindowDesktop)();
    // Opens the main window on a running application.
    std::unique_ptr<QObject> (*openMainWindow)(AppState& app);
};

// Loads the module on the first call; ends the process saying why when it
// cannot be loaded (there is no window to show then).
const WindowModule& windowModule();

} // namespace qm

// What the module exports, by this name.
extern "C" const qm::WindowModule* quillmarsh_window_module();
