// quillmarsh: sets up the process and hands the arguments to the command
// line. A command runs on a plain application object, a scan on a graphical
// one on the offscreen platform (its captures may need fonts). Without one the
// application opens its window, which needs a display; --headless runs it
// without a window on the offscreen platform, and --background without
// showing one (offscreen only when there is no display; with one, its
// dialogs can still be asked). A command that changed the catalog starts
// this program again to renew the search index file in the background
// (SearchIndexRenewal.h); that run needs no application object at all.
#include "ApplicationRun.h"
#include "Commands.h"
#include "DisplayCheck.h"
#include "FileNames.h"
#include "PrivateFiles.h"
#include "ProcessSetup.h"
#include "ProgramModules.h"
#include "SearchIndexRenewal.h"
#include "WindowModule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTextStream>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QStringList& startupMessages()
{
    static QStringList messages;
    return messages;
}

} // namespace

extern "C" const char quillmarsh_build_stamp[];

int main(int argc, char** argv)
{
    // Before anything is written: the catalog, the log and the settings.
    qm::PrivateFiles::keepFromOthers();
    if (argc == 3 && std::strcmp(argv[1], qm::cli::renewerArgument) == 0) {
        qm::PrivateFiles::shareWithGroupOf(QFile::decodeName(argv[2]));
        return qm::cli::renewSearchIndex(QFile::decodeName(argv[2]));
    }
    // The modules this run may load, opened now: what is loaded later is
    // what was installed beside the program when it started.
    qm::ProgramModules::keep({QStringLiteral("libquillmarsh-readers.so"), QStringLiteral("libquillmarsh-window.so")},
                             quillmarsh_build_stamp);
    // Arguments are kept as the bytes the shell gave: a path that is not
    // valid UTF-8 keeps its bytes as escape characters, as catalogued names
    // do (Qt's own decoding of them would replace those bytes).
    const auto argumentsOf = [](int count, char** words) {
        QStringList list;
        for (int i = 1; i < count; ++i)
            list << qm::FileNames::fromNative(QByteArray(words[i]));
        return list;
    };
    const QStringList arguments = argumentsOf(argc, argv);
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
                app.reset(qm::windowModule().application(argc, argv));
                // Such a dialog is its only window: closing it must not end the run.
                QGuiApplication::setQuitOnLastWindowClosed(false);
                qm::windowModule().useWindowDesktop();
            }
        } else {
            if (const std::optional<QString> missing = qm::missingDisplay()) {
                // A running instance takes the URLs and paths without any
                // display here; only a launch that would open the window
                // itself needs one.
                app = std::make_unique<QCoreApplication>(argc, argv);
                qm::setNoDisplay(QStringLiteral("quillmarsh: ") + *missing
                                 + QStringLiteral("; run a command such as \"quillmarsh info\", or \"quillmarsh "
                                                  "--headless\" for the application without its window"));
            } else {
                app.reset(qm::windowModule().application(argc, argv));
                openWindow = qm::windowModule().openMainWindow;
                qm::windowModule().useWindowDesktop();
            }
        }
    } else if (qm::cli::capturesFiles(arguments)) {
        // Qt's SVG reader lays out an image's text through the font
        // database, which ends the process outright under a bare core
        // application; nothing is shown, so no display is needed. What the
        // platform says while it starts (a runtime folder not set, say) goes
        // to the debug log with every other library message, once it exists.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                startupMessages() << text;
            });
        app = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    qm::prepareProcess();
    for (const QString& text : startupMessages())
        qInfo().noquote() << text;
    // The application object has taken out the options that were its own.
    return qm::cli::run(argumentsOf(argc, argv), openWindow);
}
