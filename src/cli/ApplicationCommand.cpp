// quillmarsh [--headless] [URL|PATH ...]: the application itself, with or
// without its window; the work is the application core's.
#include "CommandLine.h"
#include "Commands.h"

#include "ApplicationRun.h"

#include <QCoreApplication>

namespace qm::cli {

int runApplicationLaunch(const QStringList& arguments, const WindowFactory& openWindow)
{
    ApplicationLaunch launch;
    launch.openWindow = openWindow;
    // Read from the process's own command line, without the program name, and not from
    // `arguments`.
    const QStringList settings = splitLaunchArguments(QCoreApplication::arguments().mid(1)).settings;
    // Keeps every second entry: of four, the first and the third.
    for (qsizetype i = 0; i < settings.size(); i += 2)
        launch.launchOptions << settings[i];
    bool optionsEnded = false;
    for (const QString& a : arguments) {
        // Only the first "--" is swallowed. After it "--headless" is an item like any other, and
        // so is an unknown option anywhere.
        if (!optionsEnded && a == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && a == QLatin1String("--headless"))
            launch.headless = true;
        else if (!optionsEnded && a == QLatin1String("--background"))
            launch.background = true;
        else
            launch.items << a;
    }
    return runApplication(launch);
}

} // namespace qm::cli
