// quillmarsh scan FOLDER [--profile quick|standard|deep]
//
// Scans one folder as part of the volume that holds it, through the same
// objects the application uses: the volume that holds the folder is found and
// registered (or matched with its catalogued volume) by the application core,
// the device's scan rules are laid over the saved scan options, and the scan
// coordinator runs the scan. Progress is one line that redraws in place on a
// terminal; Ctrl+C cancels the scan cleanly (what was written stays, nothing
// is marked removed).
#include "CatalogWriteLock.h"
#include "CommandLine.h"
#include "Commands.h"
#include "LineText.h"
#include "SearchIndexRenewal.h"

#include "ByteCountFormat.h"
#include "DebugLog.h"
#include "CatalogFolderLock.h"
#include "Device.h"
#include "DeviceRegistration.h"
#include "DeviceScanRules.h"
#include "FileNames.h"
#include "FolderScan.h"
#include "InstanceHandover.h"
#include "InstanceRequests.h"
#include "OpenStores.h"
#include "ScanCoordinator.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::cli {

namespace {

// Registering the folder's volume and queueing its scan; the walk itself
// is not waited for.
constexpr int handOverTimeoutMs = 30000;

int interruptPipe[2] = {-1, -1};
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(interruptPipe[1], &byte, 1);
}

QString progressLine(const ScanProgress& p)
{
    return QStringLiteral("%1 files, %2 folders, %3 | %4 | %5")
        .arg(p.filesFound)
        .arg(p.dirsFound)
        .arg(ByteCountFormat::file(p.bytes), p.phase, FileNames::shown(p.currentPath));
}

// Without a folder (and with none of the folder scan's options), or with
// --drive, the command is Scan Connected Drives, which runs in the
// application because the scans outlive the command.
bool scansConnectedDrives(const QStringList& arguments)
{
    bool folderScan = false;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--drive") || a.startsWith(QLatin1String("--drive=")))
            return true;
        // The desktop entry's Scan Connected Drives runs `scan --desktop`.
        if (a != QLatin1String("--json") && a != QLatin1String("--desktop"))
            folderScan = true;
    }
    return !folderScan;
}

} // namespace

int runScan(const QStringList& arguments)
{
    if (scansConnectedDrives(arguments))
        return runCatalogAction(QStringLiteral("scan"), arguments);

    QTextStream out(stdout);
    QTextStream err(DebugLog::terminal());
    const QString command = QStringLiteral("scan");
    const QString usage = QStringLiteral(
        "usage: quillmarsh scan FOLDER [--profile quick|standard|deep] [--verbose] | scan [--drive DRIVE] [--json]");

    QString folder;
    std::optional<ScanProfile> profile;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool option = !optionsEnded && a.startsWith(QLatin1String("--"));
        if (option && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && isHelpOption(a))
            return printHelp(usage, QStringLiteral(
                "Catalogues the volume that holds FOLDER (only the folder's part of it when FOLDER is not the\n"
                "volume's top). A new drive is registered on its first scan; a rescan records what is new,\n"
                "changed and removed. Ctrl+C cancels; what was written stays.\n"
                "\n"
                "  --profile P   what to capture: quick (names and dates), standard or deep\n"
                "  --verbose     also show the messages of the file readers\n"
                "\n"
                "Without a folder: Scan Connected Drives. The running Quillmarsh (started in the background\n"
                "when none runs) starts read-only scans of every connected drive whose rules allow it, or of\n"
                "the one drive given, and the command answers at once.\n"
                "\n"
                "  --drive DRIVE the drive's label or identifier\n"
                "  --json        print {\"value\": ..., \"dialog\": ...}\n"), true);
        if (!option) {
            if (!folder.isEmpty())
                return usageError(command, QStringLiteral("one folder at a time, not also \"%1\"").arg(a), usage);
            folder = a;
            continue;
        }
        if (a == QLatin1String("--verbose")) {
            DebugLog::setEcho(true);
            continue;
        }
        QString value;
        if (a == QLatin1String("--profile")) {
            if (i + 1 >= arguments.size())
                return usageError(command, QStringLiteral("--profile needs a value"), usage);
            value = arguments[++i];
        } else if (a.startsWith(QLatin1String("--profile="))) {
            value = a.mid(10);
        } else {
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(a), usage);
        }
        const auto p = ScanProfiles::fromRaw(value);
        if (!p || *p == ScanProfile::custom)
            return usageError(command, QStringLiteral("unknown profile \"%1\"").arg(value), usage);
        profile = p;
    }
    if (folder.isEmpty())
        return usageError(command, QStringLiteral("no folder given"), usage);
    // The folder's own bytes, also where they are not UTF-8.
    const QString path = FileNames::canonicalFolder(folder);
    if (path.isEmpty()) {
        err << "quillmarsh scan: not a folder: " << lineField(folder) << "\n";
        return 1;
    }

    QString why;
    const std::optional<FolderVolume> where = volumeHoldingFolder(path, &why, FileNames::shown(path));
    if (!where) {
        err << "quillmarsh scan: " << why << "; nothing was scanned.\n";
        return 1;
    }

    // Ctrl+C (or a termination request) is caught from here on: while
    // waiting for another scan it gives up, during the scan it cancels.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interruptPipe) != 0) {
        err << "quillmarsh scan: could not set up the interrupt handler\n";
        return 1;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    // One writer per catalog folder. A running Quillmarsh holds it for as
    // long as it runs, so the folder goes to it with the options asked for,
    // and the command says what it made of them; another scan command gives
    // the lock up when it ends, so that one is waited for.
    CatalogLockWay way;
    way.waitingText = [](qint64 holder) {
        return QStringLiteral("Waiting for the scan in process %1 to finish\u2026").arg(holder);
    };
    way.interrupted = [] { return interrupted != 0; };
    way.handOver = [&](qint64 owner) {
        if (!instanceAnswers(command, owner, QStringLiteral("nothing was scanned"), err))
            return 1;
        InstanceAnswer answer;
        QString failure;
        if (!InstanceRequests::call(QDBusConnection::sessionBus(), QStringLiteral("ScanFolder"),
                                    {path, profile ? ScanProfiles::toRaw(*profile) : QString()}, handOverTimeoutMs,
                                    answer, failure)) {
            err << "quillmarsh scan: the running Quillmarsh (process " << owner << ") did not answer: " << failure
                << "\n";
            return 1;
        }
        if (answer.code != 0) {
            err << "quillmarsh scan: " << answer.message << "\n";
            return 1;
        }
        out << answer.message << "\n";
        return 0;
    };
    // Ends last, once the stores have closed and the lock is let go.
    SearchIndexRenewal renewal;
    int lockCode = 0;
    std::unique_ptr<CatalogFolderLock> lock =
        takeCatalogLock(command, QStringLiteral("nothing was scanned"), lockCode, way);
    if (!lock)
        return lockCode;

    std::optional<OpenStores> opened = openStoresSaying(StoreAccess::write, err);
    if (!opened)
        return 1;
    opened->lock = std::move(lock);
    renewal.follow(*opened->store);
    QString failure;
    const std::optional<RegisteredVolume> target = registerVolume(*opened->registry, where->volume, failure);
    if (!target) {
        err << "quillmarsh scan: " << failure << "\n";
        return 1;
    }
    if (!DeviceScanRules::fromJson(target->device->rulesJSON()).allowScanning) {
        err << "quillmarsh scan: " << scanningTurnedOffText(target->device->label()) << "\n";
        return 1;
    }
    const ScanOptions options = scanOptionsFor(*target->device, profile);

    out << (target->isNewDevice ? "New device: " : "Device: ") << target->device->label() << "\n";
    out << "Scanning " << FileNames::shown(path) << " (" << options.summary() << ")\n";
    out.flush();

    ScanCoordinator coordinator(*opened->store, *opened->registry);
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // Off a terminal nothing can redraw, so the output is plain lines: the
    // first progress, then at most one every ten seconds, and a line for
    // every pause and resume the moment it happens, so that a scan waiting
    // for disk space never looks hung in a log.
    auto lastLine = std::chrono::steady_clock::now() - std::chrono::hours(1);
    bool wasPausedForSpace = false;
    bool wasPaused = false;
    bool cancelling = false;
    int exitCode = 0;
    ActiveScan* scan = coordinator.enqueue(*target->device, *target->volume, where->volume.mountPath,
                                           where->subpath, options, false);

    QObject::connect(scan, &ActiveScan::changed, [&] {
        if (scan->state().isLive()) {
            const ScanProgress& p = scan->progress();
            const bool paused = scan->state().kind == ActiveScan::State::Case::paused;
            if (terminal) {
                out << "\r\x1b[K" << progressLine(p);
                out.flush();
            } else if (p.pausedForSpace != wasPausedForSpace || paused != wasPaused) {
                // A paused scan that is cancelled leaves its pause only to
                // end: that is no resume.
                if (p.pausedForSpace || paused || !cancelling) {
                    out << (p.pausedForSpace ? p.phase : paused ? QStringLiteral("Paused") : QStringLiteral("Resumed"))
                        << "\n";
                    out.flush();
                }
            } else if (const auto now = std::chrono::steady_clock::now(); now - lastLine >= std::chrono::seconds(10)) {
                lastLine = now;
                out << progressLine(p) << "\n";
                out.flush();
            }
            wasPausedForSpace = p.pausedForSpace;
            wasPaused = paused;
            return;
        }
        if (terminal)
            out << "\r\x1b[K";
        const ActiveScan::State& state = scan->state();
        if (state.kind == ActiveScan::State::Case::failed) {
            out << "Scan failed: " << state.message << "\n";
            exitCode = 1;
        } else if (const auto& s = scan->summary()) {
            out << "Scan " << ScanStatuses::toRaw(s->status) << ": " << s->newCount << " new, " << s->changedCount
                << " changed, " << s->removedCount << " removed\n";
            out << s->filesFound << " files, " << s->dirsFound << " folders, " << ByteCountFormat::file(s->bytes)
                << "\n";
            if (s->errorCount > 0) {
                out << s->errorCount << (s->errorCount == 1 ? " problem:\n" : " problems:\n");
                for (const QString& e : s->errors)
                    out << "  " << e << "\n";
            }
            exitCode = s->status == ScanStatus::completed ? 0 : (s->status == ScanStatus::cancelled ? 3 : 1);
        } else {
            out << "Scan cancelled\n";
            exitCode = 3;
        }
        out.flush();
        QCoreApplication::exit(exitCode);
    });
    // Once the scan's totals are in the registry, the catalog's copy of it
    // is brought up to date; nothing later in this process would.
    coordinator.onFinished = [&](ActiveScan*, const ScanSummary&) {
        QList<DeviceInfoRow> rows;
        for (const Device* d : opened->registry->fetch<Device>([](const Device& d) { return !d.isDeleted(); }))
            rows.append(d->infoRow());
        try {
            opened->store->replaceDeviceInfo(rows);
        } catch (const std::exception&) {
            // The previous copy stays until the next write succeeds.
        }
    };

    // From here Ctrl+C cancels the scan; the coordinator then ends it as
    // cancelled.
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &coordinator);
    QObject::connect(notifier, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] const auto n = ::read(interruptPipe[0], &byte, 1);
        cancelling = true;
        coordinator.cancel(scan);
    });
    if (interrupted) {
        cancelling = true;
        coordinator.cancel(scan);
    }
    const int code = QCoreApplication::exec();
    renewal.check(*opened->store);
    return code;
}

} // namespace qm::cli
