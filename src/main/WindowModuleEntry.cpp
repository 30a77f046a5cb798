// The window module's one export: its entries for the program.
#include "WindowModule.h"

#include "MainWindowLaunch.h"
#include "WindowDesktop.h"

#include <QApplication>

namespace {

QCoreApplication* widgetApplication(int& argc, char** argv)
{
    // The caller owns the result; QApplication keeps the reference to argc, so the variable must
    // outlive the application.
    return new QApplication(argc, argv);
}

void useWindowDesktop()
{
    qm::setWindowDesktop([] { return std::make_shared<qm::WindowDesktop>(); });
}

std::unique_ptr<QObject> openMainWindow(qm::AppState& app)
{
    return qm::openMainWindow(app);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const qm::WindowModule* quillmarsh_window_module()
{
    // Static, so the pointer stays valid after return; the initialisers follow the field order of
    // WindowModule.
    static const qm::WindowModule module{widgetApplication, useWindowDesktop, openMainWindow};
    return &module;
}
