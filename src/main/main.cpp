// quillmarsh: sets up the process and hands the arguments to the command
// line. A command runs on a plain application object; the application
// itself needs a graphical one, on the offscreen platform when headless.
#include "Commands.h"
#include "ProcessSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::unique_ptr<QCoreApplication> app;
    if (qm::cli::launchesApplication(arguments)) {
        if (qm::cli::launchesHeadless(arguments)
            || (qm::cli::launchesInBackground(arguments) && qEnvironmentVariableIsEmpty("DISPLAY")
                && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    qm::prepareProcess();
    return qm::cli::run(QCoreApplication::arguments().mid(1));
}
