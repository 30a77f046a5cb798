#include "ApplicationRun.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "DebugLog.h"
#include "LaunchQueue.h"
#include "Relaunch.h"
#include "ScanStatus.h"
#include "SessionInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {

namespace {

int quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(quitPipe[1], &byte, 1);
}

QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The events a window would show, as lines.
void reportEvents(AppState& state, LaunchQueue& queue, QTextStream& out)
{
    const auto line = [&out](const QString& text) {
        out << oneLine(text) << "\n";
        out.flush();
    };
    QObject::connect(&state, &AppState::alertChanged, &state, [&state, line] {
        if (const auto& a = state.alert())
            line(QStringLiteral("alert ") + a->title + QStringLiteral(": ") + a->message);
    });
    QObject::connect(&state, &AppState::bannerChanged, &state, [&state, line] {
        if (const auto& b = state.banner())
            line(QStringLiteral("banner ") + b->message);
    });
    QObject::connect(&state, &AppState::newVolumePromptChanged, &state, [&state, line] {
        if (const auto& v = state.newVolumePrompt())
            line(QStringLiteral("prompt new drive ") + v->name + QStringLiteral(" at ") + v->mountPath);
    });
    QObject::connect(&queue, &LaunchQueue::routed, &state, [line](const QString& item) {
        line(item.isEmpty() ? QStringLiteral("received reopen") : QStringLiteral("received ") + item);
    });
    QObject::connect(&state, &AppState::scanEnded, &state, [line](const QString& label, const ScanSummary& s) {
        line(QStringLiteral("scan end %1: %2, %3 files").arg(ScanStatuses::toRaw(s.status), label).arg(s.filesFound));
    });
}

} // namespace

int runApplication(const ApplicationLaunch& launch)
{
    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QStringList items = SessionInstance::absoluteItems(launch.items);
    // Relaunched for a restore: the old process must be gone first.
    Relaunch::waitForPreviousInstance();

    QDBusConnection bus = QDBusConnection::sessionBus();
    auto instance = std::make_unique<SessionInstance>(bus);
    if (bus.isConnected() && !instance->claim()) {
        const std::optional<qint64> owner = SessionInstance::ownerProcess(bus);
        QString failure;
        if (SessionInstance::forward(bus, items, failure)) {
            err << "Handed to the running Quillmarsh"
                << (owner ? QStringLiteral(" (process %1)").arg(*owner) : QString())
                << "; launch options are not forwarded.\n";
            return 0;
        }
        err << "Could not reach the running Quillmarsh: " << failure << "\n";
        return 1;
    }

    LaunchQueue queue;
    queue.add(items);
    QObject::connect(instance.get(), &SessionInstance::received, &queue, &LaunchQueue::add);

    std::unique_ptr<AppState> state;
    try {
        AppState::Options options;
        options.headless = launch.headless;
        state = std::make_unique<AppState>(std::move(options));
    } catch (const AppStartError& e) {
        err << e.message() << "\n";
        return 1;
    }
    AppState::setShared(state.get());
    if (launch.headless)
        reportEvents(*state, queue, out);
    queue.attach(*state);

    // A termination request ends the event loop; AppState then ends before
    // the application object, as it must.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) == 0) {
        auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, state.get());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char byte;
            [[maybe_unused]] const auto n = ::read(quitPipe[0], &byte, 1);
            QCoreApplication::quit();
        });
        std::signal(SIGINT, onQuitSignal);
        std::signal(SIGTERM, onQuitSignal);
    }

    // The window appears before the core starts, as the core expects.
    std::unique_ptr<QObject> window;
    if (!launch.headless && launch.openWindow)
        window = launch.openWindow(*state);
    state->start();
    const int code = QCoreApplication::exec();
    window.reset();
    AppState::setShared(nullptr);
    state.reset();
    return code;
}

} // namespace qm
