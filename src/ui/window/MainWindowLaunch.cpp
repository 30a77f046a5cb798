#include "MainWindowLaunch.h"

#include "ApplicationShell.h"
#include "DesktopAppearance.h"
#include "MenuCommands.h"
#include "AccessibleSegments.h"
#include "FocusRing.h"
#include "ReadableStyle.h"
#include "RootView.h"
#include "SymbolIcons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStyleFactory>

namespace qm {

std::unique_ptr<QObject> openMainWindow(AppState& app)
{
    SymbolIcons::useInstalledTheme();
    // The desktop matches the window to its entry by this name; the icon is
    // the installed theme's, else the copy the program carries.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmarsh"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillmarsh"), QIcon(QStringLiteral(":/quillmarsh.svg"))));
    QApplication::setStyle(new ReadableStyle(QStyleFactory::create(QApplication::style()->name())));
    AccessibleSegments::install();
    FocusRing::install();
    // Before the window is built, so it is built in the desktop's palette.
    auto* appearance = new DesktopAppearance(QDBusConnection::sessionBus());
    auto window = std::make_unique<RootView>(app);
    MenuCommands::install(*window, app);
    window->show();
    // The window is only hidden when closed; the shell keeps the process
    // and brings the window back.
    new ApplicationShell(app, *window, window.get());
    appearance->setParent(window.get());
    return window;
}

} // namespace qm
