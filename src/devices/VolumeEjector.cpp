/*
 * Unmounts a volume together with the other mounted file systems of its drive, releases the drive,
 * and sorts a refusal into busy or failed. The main path finds the volume in a snapshot of the
 * UDisks2 state, sends the requests one after another and classifies the first refusal. If there
 * is no snapshot, the volume is not in it, or permission is lacking without signs of open files,
 * the work passes to the command-line tools. Services, holder listing and tool path all come in
 * through a Backend, so the rules run the same with substitutes. ejectAsync runs the blocking call
 * on a detached thread.
 */
#include "VolumeEjector.h"

#include "OpenFileHolders.h"
#include "ProcessRunner.h"

#include <QFileInfo>
#include <QPromise>

#include <thread>
#include <unistd.h>

namespace qm::VolumeEjector {

namespace {

// umount itself gives up on a hung file system; this only bounds a tool
// that never returns.
constexpr double kToolTimeout = 120.0;

// "/media/stick//" becomes "/media/stick", while "/" alone stays, since an empty path would match
// nothing. Both sides of the mount point comparison go through this.
QString stripSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Each report gets a fresh identifier, so two refusals of the same volume remain distinct.
EjectBusyReport report(const QString& mountPath, const QString& name, QList<OpenFileHolder> holders,
                       std::optional<QString> dissenter)
{
    return EjectBusyReport{QUuid::createUuid(), name, mountPath, std::move(holders), std::move(dissenter)};
}

// The pointer leads into the given state and is valid only while that state lives unchanged. The
// path must already be stripped of trailing slashes.
const UDisksBlock* blockMountedAt(const UDisksState& state, const QString& mountPath)
{
    for (const UDisksBlock& b : state.blocks)
        for (const QString& p : b.mountPoints)
            if (stripSlashes(p) == mountPath)
                return &b;
    return nullptr;
}

// Null when no drive has this path, which is the case for a volume whose drive is "/".
const UDisksDrive* driveAt(const UDisksState& state, const QString& path)
{
    for (const UDisksDrive& d : state.drives)
        if (d.objectPath == path)
            return &d;
    return nullptr;
}

} // namespace

int32_t statusOf(const UDisksReply& reply)
{
    if (reply.ok)
        return 0;
    const QString& e = reply.errorName;
    if (e == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy"))
        return statusBusy;
    // The prefix test also catches the longer names UDisks2 uses, such as NotAuthorizedCanObtain
    // and NotAuthorizedDismissed.
    if (e.startsWith(QLatin1String("org.freedesktop.UDisks2.Error.NotAuthorized"))
        || e == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return statusNotPermitted;
    return statusError;
}

// The code prints as a signed number: statusError, 0xF8DA0001, appears as -119930879.
QString refusalMessage(const QString& name, int32_t status)
{
    return QStringLiteral("The system refused to unmount \"") + name + QStringLiteral("\" (code ")
           + QString::number(status) + QStringLiteral(").");
}

// backend.fallback has to be set, as it is called without a check; udisks and listHolders may be
// empty.
EjectOutcome eject(const QString& mountPath, const QString& name, bool force, const Backend& backend)
{
    const QString path = stripSlashes(mountPath);
    const std::optional<UDisksState> state = backend.udisks ? backend.udisks->state() : std::nullopt;
    const UDisksBlock* volume = state ? blockMountedAt(*state, path) : nullptr;
    if (!volume)
        return backend.fallback(path, name);

    // The whole drive goes: every mounted file system on it, the volume's
    // own first. A loop device or a mapped device has no drive and stands
    // alone.
    QList<UDisksBlock> targets{*volume};
    // Without this test, all devices lacking a drive share the path "/" and would be taken for one
    // drive, so ejecting one image would unmount the others.
    if (volume->drive != QLatin1String("/")) {
        for (const UDisksBlock& b : state->blocks)
            if (b.drive == volume->drive && b.objectPath != volume->objectPath && b.hasFilesystem
                && !b.mountPoints.isEmpty())
                targets.append(b);
    }

    // Starts as success and ends up holding the last reply: either every target was unmounted, or
    // this is the refusal that stopped the loop.
    UDisksReply refusal;
    for (const UDisksBlock& target : targets) {
        // Stopping at the first refusal keeps the drive from being ejected while one of its file
        // systems is still mounted. Targets handled before it stay unmounted.
        refusal = backend.udisks->unmount(target.objectPath, force);
        if (!refusal.ok)
            break;
    }

    if (refusal.ok) {
        // What the drive says to the eject request changes nothing: the
        // volume is unmounted, which is what the user asked for.
        if (const UDisksDrive* drive = driveAt(*state, volume->drive)) {
            // Eject has priority; power-off is requested only for a drive that is not ejectable. A
            // drive with neither ability is left as it is, and the outcome is still ejected.
            if (drive->ejectable)
                backend.udisks->eject(drive->objectPath);
            else if (drive->canPowerOff)
                backend.udisks->powerOff(drive->objectPath);
        } else if (volume->isLoop) {
            backend.udisks->deleteLoop(volume->objectPath);
        }
        return EjectOutcome::ejected();
    }

    const int32_t status = statusOf(refusal);
    const std::optional<QString> text = refusal.message.isEmpty() ? std::nullopt : std::optional<QString>(refusal.message);
    // Holders are looked up for every kind of refusal, since open files can lie behind an error
    // that does not say busy. Only the volume's own path is searched, even if another file system
    // of the drive refused.
    const QList<OpenFileHolder> holders = backend.listHolders ? backend.listHolders(path) : QList<OpenFileHolder>();
    // Comes before the permission test: a volume with known holders is reported as busy and does
    // not go to the tools.
    if (status == statusBusy || !holders.isEmpty())
        return EjectOutcome::busy(report(path, name, holders, text));
    // A refusal worded this way counts as busy even with no process found, so the report carries
    // an empty holder list and the text.
    if (text && text->contains(QLatin1String("dissented"), Qt::CaseInsensitive))
        return EjectOutcome::busy(report(path, name, {}, text));
    if (status == statusNotPermitted || status == statusNotPrivileged)
        return backend.fallback(path, name);
    if (text)
        return EjectOutcome::failed(*text);
    // Reached only when the service gave no text, so the user sees the numeric code instead.
    return EjectOutcome::failed(refusalMessage(name, status));
}

namespace {

void detachLoop(const QString& source)
{
    // An image's loop device is what stands for the drive: ejecting it
    // detaches the device, as taking out a disc would. One attached with
    // auto-clear (mount -o loop) went with the unmount already.
    if (!source.startsWith(QLatin1String("/dev/loop")))
        return;
    const QString name = source.mid(int(qstrlen("/dev/")));
    // The backing_file entry exists only while an image is attached, so a device already released
    // by the unmount needs no losetup.
    if (!QFileInfo::exists(QStringLiteral("/sys/block/") + name + QStringLiteral("/loop/backing_file")))
        return;
    if (const auto losetup = ProcessRunner::which({QStringLiteral("losetup")}))
        ProcessRunner::runProcess(*losetup, {QStringLiteral("-d"), source}, std::nullopt, kToolTimeout);
}

} // namespace

// The mount path is compared with the table as it stands, so it must be in the table's form,
// without a trailing slash.
EjectOutcome fallbackEject(const QString& mountPath, const QString& name, const HolderLister& listHolders,
                           MountTable& table)
{
    QString source;
    // Read before umount runs, because the entry disappears with the mount. The last match wins,
    // as a later mount on the same path covers earlier ones.
    for (const MountEntry& e : table.read())
        if (e.mountPoint == mountPath)
            source = e.source;

    QString error;
    const auto umount = ProcessRunner::which({QStringLiteral("umount")});
    // Stays empty when umount is not found, which the error text below tells apart from a run that
    // ended with a non-zero status.
    const auto out = umount ? ProcessRunner::runProcess(*umount, {mountPath}, std::nullopt, kToolTimeout) : std::nullopt;
    if (out && out->status == 0) {
        // /dev/sr names optical drives, where the disc should also come out. The tool's result is
        // ignored, since the volume is already unmounted.
        if (source.startsWith(QLatin1String("/dev/sr"))) {
            if (const auto ejectTool = ProcessRunner::which({QStringLiteral("eject")}))
                ProcessRunner::runProcess(*ejectTool, {source}, std::nullopt, kToolTimeout);
        }
        detachLoop(source);
        return EjectOutcome::ejected();
    }
    if (!out)
        error = QStringLiteral("The volume could not be unmounted: umount is not available.");
    else if (!out->stderr.trimmed().isEmpty())
        error = out->stderr.trimmed();
    else
        error = QStringLiteral("umount ended with status %1.").arg(out->status);

    // Asked only after umount failed, so a successful eject does not pay for the search through
    // open files.
    const QList<OpenFileHolder> holders = listHolders ? listHolders(mountPath) : QList<OpenFileHolder>();
    if (!holders.isEmpty())
        return EjectOutcome::busy(report(mountPath, name, holders, error));
    return EjectOutcome::failed(error);
}

Backend Backend::system()
{
    Backend b;
    b.udisks = std::make_shared<DBusUDisks2Client>();
    const int32_t self = static_cast<int32_t>(::getpid());
    b.listHolders = [self](const QString& path) { return OpenFileHolders::list(path, self); };
    // The lister is copied into the closure, so the fallback keeps working when the Backend is
    // copied or gone. Each call reads the mounts through a new table object.
    b.fallback = [lister = b.listHolders](const QString& path, const QString& name) {
        ProcMountTable table;
        return fallbackEject(path, name, lister, table);
    };
    return b;
}

EjectOutcome eject(const QString& mountPath, const QString& name, bool force)
{
    return eject(mountPath, name, force, Backend::system());
}

QFuture<EjectOutcome> ejectAsync(const QString& mountPath, const QString& name, bool force)
{
    // QPromise cannot be copied, so it is held by a shared pointer that the thread keeps alive
    // until the outcome is delivered. Dropping the future does not stop the eject.
    auto promise = std::make_shared<QPromise<EjectOutcome>>();
    QFuture<EjectOutcome> future = promise->future();
    promise->start();
    std::thread([promise, mountPath, name, force] {
        // Strings were captured by value, because the caller's references may be gone long before
        // the request returns.
        promise->addResult(eject(mountPath, name, force));
        promise->finish();
    }).detach();
    return future;
}

} // namespace qm::VolumeEjector
