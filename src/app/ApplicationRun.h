#pragma once
// The application as a process: one instance per session (a later launch
// hands its items to the first and ends), AppState made and started, the
// launch's own URLs and paths routed once the drives are known, and a clean
// end on SIGINT or SIGTERM. Headless, every event the window would show is
// one line on standard output, led by a word: "alert", "banner", "prompt",
// "received", "scan end", "search" (each finished run of the search field
// with its total).
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class AppState;
class Desktop;

// Makes and shows the main window on the core; it is destroyed before the
// core ends.
using WindowFactory = std::function<std::unique_ptr<QObject>(AppState& app)>;

struct ApplicationLaunch {
    QStringList items;           // URLs and paths, as given
    bool headless = false;
    bool background = false;     // no window shown (--background)
    QStringList launchOptions;     // the "-Key" of each "-Key value" pair given
    WindowFactory openWindow;      // not headless: the window, when given
};

// The desktop of a run with a window (its file choosers are dialogs, which
// the core does not know); the executable sets it before the run. Unset,
// and headless, the system's own serves.
void setWindowDesktop(std::function<std::shared_ptr<Desktop>()> make);

// Without a display the launch can only hand its items to a running
// instance; when none runs it ends with `message` on stderr, exit 2.
void setNoDisplay(const QString& message);

// Needs the application object; returns the exit code.
int runApplication(const ApplicationLaunch& launch);

} // namespace qm
