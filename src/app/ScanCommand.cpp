// quillmarsh scan FOLDER [--profile quick|standard|deep]
//
// Scans one folder as part of the volume that holds it, through the same
// objects the application uses: the volume probe finds and describes the
// volume, its identity keys find the catalogued volume (or the device, by
// serial), a new device is registered otherwise, the device's scan rules are
// laid over the saved scan options, and the scan coordinator runs the scan.
// Progress is one line that redraws in place on a terminal; Ctrl+C cancels
// the scan cleanly (what was written stays, nothing is marked removed).
#include "Commands.h"
#include "OpenStores.h"

#include "ByteCountFormat.h"
#include "CatalogLocation.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceIdentity.h"
#include "DeviceScanRules.h"
#include "MountTable.h"
#include "RegistryError.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "SQLiteError.h"
#include "VolumeProbe.h"
#include "VolumeRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::app {

namespace {

// Joins the signal handler to the event loop: the handler writes to end 1 and a socket notifier in
// runScan reads end 0. It sits at file scope because a signal handler receives no context of its
// own.
int interruptPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. It
// therefore sends one byte and leaves the cancelling to the notifier, which runs in the event
// loop.
void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(interruptPipe[1], &byte, 1);
}

// The mount that holds `path`: the longest mount point that is the path or
// one of its ancestors; the last such mount in the table is the visible one.
std::optional<MountEntry> mountHolding(const QString& path)
{
    std::optional<MountEntry> best;
    for (const MountEntry& m : ProcMountTable().read()) {
        const QString& mp = m.mountPoint;
        // The added slash keeps the match to whole components: a mount at "/media/u/Photo" does
        // not hold "/media/u/Photo 2/a.jpg".
        const bool holds = mp == QLatin1String("/") || path == mp || path.startsWith(mp + QLatin1Char('/'));
        // With "/" (1 character) and "/media/u/Card" (13) both holding the path, the second wins.
        // The >= lets a later entry for the same mount point replace an earlier one.
        if (holds && (!best || mp.size() >= best->mountPoint.size()))
            best = m;
    }
    return best;
}

// Plain pointers to registry records, which Target never frees. isNew speaks of the device only: a
// new volume on a known device leaves it false.
struct Target {
    Device* device = nullptr;
    VolumeRecord* volume = nullptr;
    bool isNew = false;
};

// Ends in one of three ways: a known volume with its device, a known device given a new volume
// record, or both newly made. The caller has to save the registry afterwards.
Target findOrRegister(RegistryStore& registry, const DetectedVolume& v)
{
    const QStringList keys = v.identityKeys();
    QList<IdentityCandidate> volumes;
    // Volumes without a device are left out, because a match takes its device from the volume and
    // that pointer is used without a check below.
    for (VolumeRecord* r : registry.fetch<VolumeRecord>())
        if (r->device())
            volumes.append({r->idText(), r->identityKeys()});
    Target t;
    if (const auto id = DeviceIdentity::match(keys, volumes)) {
        for (VolumeRecord* r : registry.fetch<VolumeRecord>())
            if (r->idText() == *id)
                t.volume = r;
        t.device = t.volume->device();
    } else {
        QList<IdentityCandidate> devices;
        for (Device* d : registry.fetch<Device>())
            devices.append({d->idText(), d->identityKeys()});
        // Tried only once no volume matched, so a known device with an unfamiliar volume gains a
        // volume record and not a second device entry.
        if (const auto id = DeviceIdentity::matchDevice(keys, devices)) {
            for (Device* d : registry.fetch<Device>())
                if (d->idText() == *id)
                    t.device = d;
        } else {
            t.device = new Device(v.name, v.kind);
            t.device->setIdentityKeys(keys);
            t.device->setVendor(v.vendor);
            t.device->setModel(v.model);
            t.device->setSerial(v.serial);
            t.device->setFilesystem(v.fsType);
            t.device->setCapacity(v.capacity);
            // A capacity of 64 GB with 24 GB free is stored as 40 GB used. These device fields are
            // filled in only at creation.
            t.device->setUsedSpace(v.capacity - v.free);
            t.device->setServerShare(v.serverShare);
            registry.insert(t.device);
            t.isNew = true;
        }
        t.volume = new VolumeRecord(v.name);
        t.volume->setVolumeUUID(v.volumeUUID.value_or(QString()));
        t.volume->setIdentityKeys(keys);
        t.volume->setDevice(t.device);
        registry.insert(t.volume);
    }
    // Reached on all three ways, so a known volume also gets its current mount path and free
    // space. Its stored identity keys stay as they were.
    t.volume->setMountPath(v.mountPath);
    t.volume->setFsType(v.fsType);
    t.volume->setCapacity(v.capacity);
    t.volume->setFree(v.free);
    t.device->setLastSeen(RegistryRecord::now());
    t.device->setLastMountPath(v.mountPath);
    return t;
}

// The three strings go into one arg call, which replaces them together. Chained calls would treat
// a "%5" inside a file name as a placeholder.
QString progressLine(const ScanProgress& p)
{
    return QStringLiteral("%1 files, %2 folders, %3 | %4 | %5")
        .arg(p.filesFound)
        .arg(p.dirsFound)
        .arg(ByteCountFormat::file(p.bytes), p.phase, p.currentPath);
}

} // namespace

// Returns 2 for wrong usage, 1 for a failure, 3 for a cancelled scan and 0 for a completed one.
// Arguments, folder and volume are checked before the stores are opened, so a mistyped command
// registers nothing. Needs the application object, since it runs the event loop until the scan
// ends.
int runScan(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString usage = QStringLiteral("usage: quillmarsh scan FOLDER [--profile quick|standard|deep]\n");

    QString folder;
    std::optional<ScanProfile> profile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        QString value;
        if (a == QLatin1String("--profile")) {
            if (i + 1 >= arguments.size()) {
                err << usage;
                return 2;
            }
            value = arguments[++i];
        } else if (a.startsWith(QLatin1String("--profile="))) {
            // "--profile=" is 10 characters long, so "--profile=deep" leaves "deep".
            value = a.mid(10);
        } else if (a.startsWith(QLatin1String("--")) || !folder.isEmpty()) {
            err << usage;
            return 2;
        } else {
            folder = a;
            continue;
        }
        // Both spellings of the option arrive here, while a folder argument has already gone on to
        // the next round. The custom profile is refused although it has a raw name. When the
        // option is repeated, the last one counts.
        const auto p = ScanProfiles::fromRaw(value);
        if (!p || *p == ScanProfile::custom) {
            err << "quillmarsh scan: unknown profile \"" << value << "\"\n" << usage;
            return 2;
        }
        profile = p;
    }
    if (folder.isEmpty()) {
        err << usage;
        return 2;
    }
    const QFileInfo info(folder);
    // Resolves symbolic links and "..", so that the path can be compared with mount points as
    // text. It is empty when the path does not exist.
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !info.isDir()) {
        err << "quillmarsh scan: not a folder: " << folder << "\n";
        return 1;
    }

    const auto mount = mountHolding(path);
    const ProbeEnvironment probeEnv = ProbeEnvironment::system();
    std::optional<DetectedVolume> volume;
    if (mount)
        volume = mount->mountPoint == QLatin1String("/") ? VolumeProbe::probeBootData(*mount, probeEnv)
                                                        : VolumeProbe::probe(*mount, probeEnv);
    if (!volume) {
        err << "quillmarsh scan: could not read the volume that holds " << path << "\n";
        return 1;
    }

    std::optional<OpenStores> opened = openDefaultStores(err);
    if (!opened)
        return 1;
    std::unique_ptr<RegistryStore>& registry = opened->registry;
    std::unique_ptr<CatalogStore>& store = opened->store;

    const Target target = findOrRegister(*registry, *volume);
    // Saved before the scan is queued, so a registry that cannot be written ends the run with
    // nothing scanned.
    if (!registry->save()) {
        err << "quillmarsh scan: could not save the device: " << registry->lastSaveError() << "\n";
        return 1;
    }
    // Order matters: saved options first, the device's rules over them, and a profile from the
    // command line last, so that it has the final word on what it sets.
    ScanOptions options = DeviceScanRules::fromJson(target.device->rulesJSON()).apply(ScanOptions::loadDefaults());
    if (profile)
        options.apply(*profile);

    QString mountPath = volume->mountPath;
    // Makes the path relative to the mount: "/media/u/Card/DCIM" on "/media/u/Card" gives "DCIM".
    // Under "/" only the one leading slash is dropped, so "/home/u" gives "home/u".
    QString subpath = path == mountPath ? QString() : path.mid(mountPath == QLatin1String("/") ? 1 : mountPath.size() + 1);

    out << (target.isNew ? "New device: " : "Device: ") << target.device->label() << "\n";
    out << "Scanning " << path << " (" << options.summary() << ")\n";
    out.flush();

    ScanCoordinator coordinator(*store, *registry);
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // Set an hour back so that the first change prints at once when output is not a terminal;
    // later lines come at least two seconds apart.
    auto lastLine = std::chrono::steady_clock::now() - std::chrono::hours(1);
    int exitCode = 0;
    ActiveScan* scan = coordinator.enqueue(*target.device, *target.volume, mountPath, subpath, options, false);

    // Captures runScan's locals by reference, which holds because exec below keeps this function
    // running while changes arrive. Live states only draw progress; a state that is no longer live
    // prints the result and leaves the event loop.
    QObject::connect(scan, &ActiveScan::changed, [&] {
        if (scan->state().isLive()) {
            const auto now = std::chrono::steady_clock::now();
            if (terminal) {
                // Returns to the line's start and erases it, so a shorter line leaves no remains
                // of a longer one.
                out << "\r\x1b[K" << progressLine(scan->progress());
                out.flush();
            } else if (now - lastLine >= std::chrono::seconds(2)) {
                lastLine = now;
                out << progressLine(scan->progress()) << "\n";
                out.flush();
            }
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
            // A cancelled scan that has a summary gives 3, the same as one that ended without a
            // summary.
            exitCode = s->status == ScanStatus::completed ? 0 : (s->status == ScanStatus::cancelled ? 3 : 1);
        } else {
            out << "Scan cancelled\n";
            exitCode = 3;
        }
        out.flush();
        QCoreApplication::exit(exitCode);
    });

    // Ctrl+C cancels the scan; the coordinator then ends it as cancelled.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interruptPipe) == 0) {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &coordinator);
        QObject::connect(notifier, &QSocketNotifier::activated, [&] {
            char byte;
            // Takes the byte out of the socket; left there, it would make the notifier fire again.
            [[maybe_unused]] const auto n = ::read(interruptPipe[0], &byte, 1);
            coordinator.cancel(scan);
        });
        // Installed only once the socket pair exists. Without it the signals keep their previous
        // handling.
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    return QCoreApplication::exec();
}

} // namespace qm::app
