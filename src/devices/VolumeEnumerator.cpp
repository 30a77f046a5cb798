/*
 * Lists the mounted volumes within a time budget, probing each on its own thread so that one hung
 * file system cannot hold up the rest. volumeMounts first reduces the mount table to the volumes
 * worth showing, with the root first; currentVolumes then starts the probes, waits, and fills gaps
 * with timed-out stubs. Each call has its own Box for answers in time. The LateState outlives
 * calls: it remembers which paths are still being probed and keeps answers that came too late for
 * the next call. A thread takes the Box lock and the late lock one after the other, never nested.
 */
#include "VolumeEnumerator.h"

#include "ImageMountFolder.h"
#include "OwnImageMounts.h"
#include "VolumeProbe.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace qm {

// Held through a shared pointer by the call and by each of its probe threads, so a probe that
// finishes after the call has returned still finds valid memory.
struct VolumeEnumerator::Box {
    std::mutex lock;
    std::condition_variable done;
    QHash<int, DetectedVolume> results; // guarded by lock
    int pending = 0;                    // guarded by lock
    bool abandoned = false;             // guarded by lock
};

VolumeEnumerator::VolumeEnumerator(std::shared_ptr<MountTable> table, ProbeFunction probe)
    : table_(std::move(table)), probe_(std::move(probe)), late_(std::make_shared<LateState>())
{
}

VolumeEnumerator& VolumeEnumerator::shared()
{
    // Never released: probe threads of hung volumes may still report to it
    // while the process exits.
    static VolumeEnumerator* instance = [] {
        const ProbeEnvironment env = ProbeEnvironment::system();
        // The environment is copied into the probe function, so it lives as long as the
        // enumerator. The root mount gets its own probe.
        return new VolumeEnumerator(env.mountTable, [env](const MountEntry& m) {
            return m.mountPoint == QLatin1String(VolumeProbe::bootVolumePath) ? VolumeProbe::probeBootData(m, env)
                                                                                : VolumeProbe::probe(m, env);
        });
    }();
    return *instance;
}

QList<DetectedVolume> VolumeEnumerator::currentVolumes(double timeoutSeconds, const QSet<QString>& knownMountPaths)
{
    const QList<MountEntry> mounts =
        VolumeProbe::volumeMounts(table_ ? table_->read() : QList<MountEntry>(), knownMountPaths);
    QSet<QString> listed;
    for (const MountEntry& m : mounts)
        listed.insert(m.mountPoint);

    {
        // Late answers for paths no longer mounted are dropped here, so they cannot turn up again
        // and the map does not grow with every volume once seen.
        std::lock_guard guard(late_->lock);
        for (auto it = late_->results.begin(); it != late_->results.end();) {
            if (!listed.contains(it.key()))
                it = late_->results.erase(it);
            else
                ++it;
        }
    }

    auto box = std::make_shared<Box>();
    for (int index = 0; index < mounts.size(); ++index) {
        const MountEntry& mount = mounts[index];
        const QString path = mount.mountPoint;
        std::optional<DetectedVolume> late;
        bool inFlight = false;
        {
            std::lock_guard guard(late_->lock);
            // A late answer is used at most once. If something else has since been mounted at the
            // path, the identities differ, the answer is discarded and a new probe starts.
            if (auto it = late_->results.find(path); it != late_->results.end()) {
                if (it->mount == identityOf(mount))
                    late = it->volume;
                late_->results.erase(it);
            }
            inFlight = late_->inFlight.contains(path);
            // Checking and marking happen under one lock, so two calls running at once cannot both
            // probe the same path. A hung volume therefore ties up one thread, however often the
            // list is requested.
            if (!late && !inFlight)
                late_->inFlight.insert(path);
        }
        if (late) {
            std::lock_guard guard(box->lock);
            box->results.insert(index, *late);
            continue;
        }
        if (inFlight)
            continue; // reported as timed out; the running probe will answer later

        {
            // Counted before the thread starts; otherwise the wait below could see 0 and return
            // while a probe had yet to begin.
            std::lock_guard guard(box->lock);
            ++box->pending;
        }
        // Everything is captured by copy, because the mount list and the enumerator call may be
        // over before the probe returns.
        std::thread([box, late = late_, probe = probe_, mount, index] {
            std::optional<DetectedVolume> record = probe(mount);
            if (!record)
                record = VolumeProbe::stub(mount, VolumeAccessIssue::denied);
            bool abandoned = false;
            {
                std::lock_guard guard(box->lock);
                // The flag is read under the lock the caller sets it under, so each answer goes
                // either into this call's results or into the late state, never both or neither.
                abandoned = box->abandoned;
                if (!abandoned)
                    box->results.insert(index, *record);
                --box->pending;
            }
            box->done.notify_all();
            // Clearing the mark and storing the late answer form one step, so a following call
            // sees either a running probe or its answer and does not start a needless second
            // probe.
            std::lock_guard guard(late->lock);
            late->inFlight.remove(mount.mountPoint);
            if (abandoned)
                late->results.insert(mount.mountPoint, LateResult{*record, identityOf(mount)});
        }).detach();
    }

    QHash<int, DetectedVolume> results;
    {
        std::unique_lock guard(box->lock);
        // One budget covers all probes together, since they run side by side: with 3 seconds, five
        // probes of 2 seconds each can all finish in time. A negative value counts as 0, which
        // still delivers waiting late answers.
        const auto budget = std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
        box->done.wait_for(guard, std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget),
                           [&] { return box->pending == 0; });
        // Set in the same locked section that copies the results. An answer arriving afterwards
        // finds the flag and is kept for the next call.
        box->abandoned = true;
        results = box->results;
    }

    QList<DetectedVolume> answer;
    QSet<QString> seen;
    // Going by index restores the order of the mount list, whatever order the probes finished in.
    for (int index = 0; index < mounts.size(); ++index) {
        DetectedVolume v = results.contains(index) ? results.value(index)
                                                   : VolumeProbe::stub(mounts[index], VolumeAccessIssue::timedOut);
        // Of several records naming the same mount path, the first is kept.
        if (seen.contains(v.mountPath))
            continue;
        seen.insert(v.mountPath);
        answer.append(v);
    }
    return answer;
}

namespace VolumeProbe {

QList<DetectedVolume> currentVolumes(double timeoutSeconds, const QSet<QString>& knownMountPaths)
{
    return VolumeEnumerator::shared().currentVolumes(timeoutSeconds, knownMountPaths);
}

namespace {

bool isSystemFileSystem(const QString& fsType)
{
    static const QSet<QString> types = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "pstore", "bpf", "autofs",
        "binfmt_misc", "efivarfs", "overlay", "squashfs", "nsfs", "rpc_pipefs", "selinuxfs", "nfsd",
        "devfs", "zramfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse",
        "fuse.xdg-document-portal",
    };
    return types.contains(fsType.toLower());
}

// The character after the folder must be a slash, so "/run/user" is under "/run" but "/runner" is
// not. The folder has to be given without a trailing slash.
bool isUnder(const QString& path, const char* folder)
{
    const QLatin1String f(folder);
    return path == f || (path.startsWith(f) && path.size() > f.size() && path[f.size()] == QLatin1Char('/'));
}

bool isSystemPath(const QString& path)
{
    // /run is decided here completely: /run/media/me/stick is kept, while /run/user/1000 counts as
    // a system path.
    if (isUnder(path, "/run"))
        return !isUnder(path, "/run/media"); // where desktops mount removable media
    for (const char* folder : {"/proc", "/sys", "/dev", "/boot", "/efi", "/snap", "/var/snap", "/var/lib/snapd",
                               "/var/lib/docker", "/var/lib/containers", "/var/lib/flatpak"})
        if (isUnder(path, folder))
            return true;
    return false;
}

} // namespace

bool isSystemMount(const MountEntry& mount)
{
    return isSystemFileSystem(mount.fsType) || isSystemPath(mount.mountPoint);
}

// Yields each mount point once, with the root in front and the others in table order. Known mount
// paths are let through the system filter, so a catalogued volume at an unusual place remains
// visible.
QList<MountEntry> volumeMounts(const QList<MountEntry>& table, const QSet<QString>& knownMountPaths)
{
    QList<MountEntry> visible;
    QHash<QString, qsizetype> position;
    for (const MountEntry& e : table) {
        // The replacement takes the slot of the mount it hides, so the stored positions stay
        // right.
        if (auto it = position.find(e.mountPoint); it != position.end())
            visible[*it] = e; // a later mount on the same path hides the earlier one
        else {
            position.insert(e.mountPoint, visible.size());
            visible.append(e);
        }
    }

    QList<MountEntry> result;
    std::optional<MountEntry> root;
    for (const MountEntry& e : visible) {
        // Taken out before the filters, so a root on overlay, as in a container, is not dropped as
        // a system file system.
        if (e.mountPoint == QLatin1String(bootVolumePath)) {
            root = e;
            continue;
        }
        // An automount trigger stays out even where a catalogued volume was
        // seen: probing it would mount what it stands for (a share, say).
        if (isSystemMount(e) && (!knownMountPaths.contains(e.mountPoint) || e.fsType == QLatin1String("autofs")))
            continue;
        // Our own mounts of disk images are scanned by the image flow, not
        // offered as newly connected drives.
        if (ImageMountFolder::isOurs(e.mountPoint) || OwnImageMounts::contains(e.mountPoint))
            continue;
        // A bind mount of a single folder or file (containers have many) is a
        // view into another volume, not a volume; btrfs subvolumes look the
        // same in the table and are kept.
        if (e.root != QLatin1String("/") && e.fsType != QLatin1String("btrfs") && !isNetworkFileSystem(e.fsType))
            continue;
        result.append(e);
    }
    // Callers can rely on a first entry for the root even when the table is empty or lacks one.
    // The made-up entry has just its two paths set.
    if (!root) {
        root = MountEntry();
        root->mountPoint = QString::fromLatin1(bootVolumePath);
        root->root = QStringLiteral("/");
    }
    result.prepend(*root);
    return result;
}

} // namespace VolumeProbe

} // namespace qm
