#include "ApplicationRun.h"

#include "ActionBus.h"
#include "DesktopActionRun.h"
#include "ActiveScan.h"
#include "AppState.h"
#include "DebugLog.h"
#include "Desktop.h"
#include "Device.h"
#include "EmbeddingGemmaInference.h"
#include "FreedMemory.h"
#include "InstanceRequests.h"
#include "LaunchQueue.h"
#include "Relaunch.h"
#include "ScanStatus.h"
#include "SearchFieldResults.h"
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

std::function<std::shared_ptr<Desktop>()>& windowDesktop()
{
    static std::function<std::shared_ptr<Desktop>()> make;
    return make;
}

QString& noDisplayMessage()
{
    static QString message;
    return message;
}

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
void reportEvents(AppState& state, LaunchQueue& queue, SearchFieldResults& results, QTextStream& out)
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
    // Nobody can answer the scan-options sheet headless: the scan starts at
    // once with the options the sheet would have started from. A new-drive
    // prompt is only logged (above); adding a drive is somebody's choice.
    QObject::connect(&state, &AppState::scanOptionsRequestChanged, &state, [&state, line] {
        const std::optional<ScanRequest> request = state.scanOptionsRequest();
        if (!request)
            return;
        const Device* d = state.device(request->deviceID);
        line(QStringLiteral("scan options request ") + (d ? d->label() : QString())
             + (request->subpath.isEmpty() ? QString() : QStringLiteral(" ") + request->subpath));
        QMetaObject::invokeMethod(
            &state,
            [&state, r = *request] {
                state.setScanOptionsRequest(std::nullopt);
                if (const Device* device = state.device(r.deviceID))
                    state.startRequestedScan(r, state.effectiveOptions(*device));
            },
            Qt::QueuedConnection);
    });
    QObject::connect(&state, &AppState::ejectReportChanged, &state, [&state, line] {
        const std::optional<EjectBusyReport>& r = state.ejectReport();
        if (!r)
            return;
        QStringList holders;
        for (const OpenFileHolder& h : r->holders)
            holders << (h.command.isEmpty() ? QStringLiteral("process %1").arg(h.pid)
                                            : QStringLiteral("%1 (process %2)").arg(h.command).arg(h.pid));
        line(QStringLiteral("eject busy ") + r->volumeName + QStringLiteral(" at ") + r->mountPath
             + QStringLiteral(": ")
             + (!holders.isEmpty() ? QStringLiteral("in use by ") + holders.join(QStringLiteral(", "))
                                   : r->dissenter.value_or(QStringLiteral("in use"))));
    });
    QObject::connect(&queue, &LaunchQueue::routed, &state, [line](const QString& item) {
        line(item.isEmpty() ? QStringLiteral("received reopen") : QStringLiteral("received ") + item);
    });
    QObject::connect(&state, &AppState::scanEnded, &state, [line](const QString& label, const ScanSummary& s) {
        line(QStringLiteral("scan end %1: %2, %3 files").arg(ScanStatuses::toRaw(s.status), label).arg(s.filesFound));
    });
    QObject::connect(&results, &SearchFieldResults::finished, &state, [line](const QString& text, int64_t total) {
        line(QStringLiteral("search %1: total %2").arg(text).arg(total));
    });
}

// What a hand-over leaves behind: the running instance keeps its own
// settings and window, so options given to this launch are named.
QString notForwarded(const ApplicationLaunch& launch)
{
    QStringList options = launch.launchOptions;
    if (launch.headless)
        options << QStringLiteral("--headless");
    if (launch.background)
        options << QStringLiteral("--background");
    if (options.isEmpty())
        return QString();
    return QStringLiteral("; launch options are not forwarded: ") + options.join(QStringLiteral(", "));
}

} // namespace

void setWindowDesktop(std::function<std::shared_ptr<Desktop>()> make)
{
    windowDesktop() = std::move(make);
}

void setNoDisplay(const QString& message)
{
    noDisplayMessage() = message;
}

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
        const QString process = owner ? QStringLiteral(" (process %1)").arg(*owner) : QString();
        QString failure;
        if (SessionInstance::forwardWithin(bus, items, InstanceRequests::answerTimeoutMs, failure)) {
            err << "Handed to the running Quillmarsh" << process << notForwarded(launch) << ".\n";
            return 0;
        }
        // As every command says it; the items are dropped should it wake up.
        err << "quillmarsh: the running Quillmarsh" << process << " does not answer on the session bus (" << failure
            << "); nothing was done.\n";
        return 1;
    }
    // Nobody to hand over to, and no display to open the window on.
    if (!noDisplayMessage().isEmpty()) {
        err << noDisplayMessage() << "\n";
        return 2;
    }

    LaunchQueue queue;
    queue.add(items);
    // Queued: the launch that handed the items over is answered at once,
    // not after whatever they lead to (a question in a dialog) is over.
    QObject::connect(instance.get(), &SessionInstance::received, &queue, &LaunchQueue::add, Qt::QueuedConnection);

    FreedMemory::keepArenaTopsSmall();
    std::unique_ptr<AppState> state;
    try {
        AppState::Options options;
        options.headless = launch.headless;
        options.searchAccelerator = true;
        // Also without a window shown: the desktop entry's actions ask in dialogs.
        if (!launch.headless && windowDesktop())
            options.desktop = windowDesktop()();
        state = std::make_unique<AppState>(std::move(options));
    } catch (const AppStartError& e) {
        err << e.message() << "\n";
        err.flush();
        // Started from the desktop there is no terminal to read that in: the
        // window's start says it in an alert (a damaged catalog with the line
        // that restores it) before the program ends.
        if (!launch.headless && windowDesktop() && !e.holder())
            windowDesktop()()->confirm(
                Confirmation{QStringLiteral("Quillmarsh cannot open its catalog"), e.message(), {QStringLiteral("Quit")}});
        return 1;
    }
    AppState::setShared(state.get());
    // Commands that write, or whose work outlives them, run here.
    auto actions = std::make_unique<ActionBus>(*state, bus);
    // Actions name drives: they wait for the first look at the mounts.
    actions->hold();
    QObject::connect(state.get(), &AppState::drivesPublished, actions.get(), &ActionBus::release);
    // The desktop entry's actions ask in dialogs and answer in notifications.
    AppState* core = state.get();
    actions->setDesktopRunner([core](const CatalogAction& action, const QVariantMap& arguments) {
        DesktopActionRun::run(*core, core->desktop(), core->notifier(), action, arguments);
    });
    auto requests = std::make_unique<InstanceRequests>(*state, bus);
    if (bus.isConnected()) {
        actions->publish();
        requests->publish();
    }
    // Headless, the search field's results as a results pane would show them.
    std::unique_ptr<SearchFieldResults> results;
    if (launch.headless) {
        results = std::make_unique<SearchFieldResults>(*state);
        reportEvents(*state, queue, *results, out);
    }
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
    // A llama-server serving the optional model goes with us.
    EmbeddingGemmaInference::shutdown();
    window.reset();
    AppState::setShared(nullptr);
    actions.reset();
    requests.reset();
    results.reset();
    state.reset();
    return code;
}

} // namespace qm
