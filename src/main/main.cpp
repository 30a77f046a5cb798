// quillmarsh: sets up the process and hands the arguments to the command
// line. A command runs on a plain application object. Without one the
// application opens its window, which needs a display; --headless runs it
// without a window on the offscreen platform, and --background without
// showing one (offscreen only when there is no display; with one, its
// dialogs can still be asked).
#include "ApplicationRun.h"
#include "Commands.h"
#include "DisplayCheck.h"
#include "MainWindowLaunch.h"
#include "ProcessSetup.h"
#include "WindowDesktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::unique_ptr<QCoreApplication> app;
    qm::WindowFactory openWindow;
    if (qm::cli::launchesApplication(arguments)) {
        const bool background = qm::cli::launchesInBackground(arguments);
        if (qm::cli::launchesHeadless(arguments) || background) {
            // Neither shows a window; the background run still uses the
            // display when there is one.
            if (!background || qm::missingDisplay()) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
                app = std::make_unique<QGuiApplication>(argc, argv);
            } else {
                // On a display, the desktop entry's actions may ask in a dialog.
                app = std::make_unique<QApplication>(argc, argv);
                // Such a dialog is its only window: closing it must not end the run.
                QGuiApplication::setQuitOnLastWindowClosed(false);
                qm::setWindowDesktop([] { return std::make_shared<qm::WindowDesktop>(); });
            }
        } else {
            if (const std::optional<QString> missing = qm::missingDisplay()) {
                QTextStream(stderr) << "quillmarsh: " << *missing
                                    << "; run a command such as \"quillmarsh info\", or \"quillmarsh --headless\" "
                                       "for the application without its window\n";
                return 2;
            }
            app = std::make_unique<QApplication>(argc, argv);
            openWindow = qm::openMainWindow;
            qm::setWindowDesktop([] { return std::make_shared<qm::WindowDesktop>(); });
        }
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    qm::prepareProcess();
    return qm::cli::run(QCoreApplication::arguments().mid(1), openWindow);
}
