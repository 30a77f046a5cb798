/*
 * Turns an image file into a read-only loop device with mounted file systems and takes it down
 * again, by running external tools and reading the results back from mountinfo and sysfs. attach
 * picks UDisks or root; both ways create the loop device, list its volumes, mount each one, record
 * the mount points in OwnImageMounts, and free the device if nothing could be mounted. The
 * returned MountedImage carries what a later detach needs. detach repeats detachOnce, which reads
 * the mount table afresh, so a retry deals only with what is left.
 */
#include "DiskImageMounter.h"

#include "ImageMountFolder.h"
#include "OwnImageMounts.h"
#include "ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace qm {

// what() carries the bare reason; the fixed sentence in front of it is added only by
// description().
DiskImageError::DiskImageError(const QString& reason)
    : std::runtime_error(reason.toStdString()), reason_(reason)
{
}

QString DiskImageError::description() const
{
    return QStringLiteral("Could not mount the disk image read-only: ") + reason_;
}

namespace DiskImageMounter {

namespace {

struct MountLine {
    QString source;
    QString mountPoint;
};

// The kernel writes a space inside a mountinfo field as a backslash and three octal digits, since
// plain spaces separate the fields. "/mnt/My\040Disk" becomes "/mnt/My Disk"; a backslash without
// three octal digits after it is kept. Bytes are collected first and decoded as a file name at the
// end, so multi-byte characters stay whole.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// Entries come in the order of the table; a file that cannot be opened gives an empty list.
QList<MountLine> readMounts(const QString& path)
{
    QFile f(path);
    QList<MountLine> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // Six fixed fields are followed by a varying number of optional ones up to a lone "-",
        // then type, source and options. The mount point is therefore field 4, but the source must
        // be counted from the dash: in "36 25 7:3 / /mnt/a ro - ext4 /dev/loop3 ro" the dash is
        // field 6 and the source field 8. Lines of another shape, such as the empty one after the
        // last newline, are skipped.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        out.append({unescapeMountField(fields[dash + 2]), unescapeMountField(fields[4])});
    }
    return out;
}

// True for the loop device itself and its partitions. For "/dev/loop3", "/dev/loop3p1" belongs,
// while "/dev/loop31" and a bare "/dev/loop3p" do not.
bool belongsTo(const QString& source, const QString& wholeDisk)
{
    return source == wholeDisk || (source.startsWith(wholeDisk + QLatin1Char('p')) &&
                                   source.size() > wholeDisk.size() + 1);
}

// The failure text of a tool run: what it said, else its exit status.
QString failureReason(const QString& tool, const std::optional<ProcessRunner::Output>& out)
{
    if (!out)
        return QFileInfo(tool).fileName() + QStringLiteral(" is not available");
    const QString said = out->stderr.trimmed();
    if (!said.isEmpty())
        return said;
    return QStringLiteral("exit status ") + QString::number(out->status);
}

// A run without a result counts as failed, just like a non-zero exit status.
bool succeeded(const std::optional<ProcessRunner::Output>& out)
{
    return out && out->status == 0;
}

// The partitions the kernel found on a loop device, in partition order, or
// the device itself when it has none. The device nodes may lag behind the
// partition scan for a moment.
QStringList volumeDevices(const QString& wholeDisk, const Environment& env)
{
    const QString name = QFileInfo(wholeDisk).fileName();
    QDir dir(env.sysBlock + QLatin1Char('/') + name);
    QStringList parts = dir.entryList({name + QStringLiteral("p*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares the numbers after the "p", because ordering by name would put "loop3p10" before
    // "loop3p2".
    std::sort(parts.begin(), parts.end(), [&](const QString& a, const QString& b) {
        return a.mid(name.size() + 1).toInt() < b.mid(name.size() + 1).toInt();
    });
    if (parts.isEmpty())
        return {wholeDisk};
    QStringList devices;
    for (const QString& p : parts)
        devices << QStringLiteral("/dev/") + p;
    // Waits at most 20 times 50 ms, about one second. The list is returned even if a node is still
    // missing then; that volume is left to the mount step.
    for (int i = 0; i < 20; ++i) {
        if (std::all_of(devices.begin(), devices.end(), [](const QString& d) { return QFileInfo::exists(d); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return devices;
}

// Asks sysfs which file the loop device stands on and trims the closing newline. An empty result
// means no such entry, which detachOnce takes as a device that is no longer attached.
QString backingFile(const QString& wholeDisk, const Environment& env)
{
    QFile f(env.sysBlock + QLatin1Char('/') + QFileInfo(wholeDisk).fileName() + QStringLiteral("/loop/backing_file"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QFile::decodeName(f.readAll()).trimmed();
}

std::optional<QString> makeMountFolder(const Environment& env)
{
    // mkdtemp replaces the six X in this very buffer with a unique ending and creates the folder
    // for the current user alone, so the buffer afterwards holds the real path.
    QByteArray pattern = QFile::encodeName(env.mountParent + u'/' + ImageMountFolder::prefix + QStringLiteral("XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return QFile::decodeName(pattern);
}

bool isOurMountFolder(const QString& path, const Environment& env)
{
    return ImageMountFolder::isOurs(path, env.mountParent);
}

// When the device is mounted more than once, the last entry of the table wins.
std::optional<QString> mountPointOf(const QString& device, const Environment& env)
{
    std::optional<QString> found;
    for (const MountLine& m : readMounts(env.mountInfo))
        if (m.source == device)
            found = m.mountPoint;
    return found;
}

// The way for root: losetup picks a free device, prints its name and has the kernel scan it for
// partitions. A volume that cannot be mounted is passed over, so one readable partition is enough
// for success.
MountedImage attachAsRoot(const QString& image, const Environment& env)
{
    const auto out = ProcessRunner::runProcess(env.losetup,
                                               {QStringLiteral("--find"), QStringLiteral("--show"),
                                                QStringLiteral("--read-only"), QStringLiteral("--partscan"), image},
                                               std::nullopt, attachTimeoutSeconds);
    if (!succeeded(out))
        throw DiskImageError(failureReason(env.losetup, out));
    const QString device = QString::fromUtf8(out->stdout).trimmed();
    // The sysfs path and the later tool arguments are built from this text, so it has to be a
    // single device path.
    if (!device.startsWith(QLatin1String("/dev/")) || device.contains(QLatin1Char('\n')))
        throw DiskImageError(QString::fromUtf8(unexpectedOutput));

    // The backing file is read back from the kernel, not copied from the argument, because
    // detachOnce compares it with the same sysfs text; a relative path from the caller would not
    // match.
    MountedImage mounted{device, {}, false, backingFile(device, env)};
    for (const QString& volume : volumeDevices(device, env)) {
        const auto folder = makeMountFolder(env);
        if (!folder)
            continue;
        const auto m = ProcessRunner::runProcess(
            env.mount, {QStringLiteral("-o"), QStringLiteral("ro,nosuid,nodev,noexec,x-gvfs-hide"), volume, *folder},
            std::nullopt, attachTimeoutSeconds);
        if (succeeded(m)) {
            OwnImageMounts::add(*folder);
            mounted.mountPoints << *folder;
        }
        else
            QDir().rmdir(*folder);
    }
    // The caller gets no MountedImage to detach when this raises, so the loop device has to be
    // freed here first.
    if (mounted.mountPoints.isEmpty()) {
        ProcessRunner::runProcess(env.losetup, {QStringLiteral("--detach"), device}, std::nullopt,
                                  detachTimeoutSeconds);
        throw DiskImageError(QString::fromUtf8(noMountableVolumes));
    }
    return mounted;
}

// The way through the UDisks daemon, which chooses the mount folders itself. They are therefore
// looked up in the mount table, and that lookup, not the exit status of the mount command, decides
// whether a volume counts.
MountedImage attachThroughUDisks(const QString& image, const Environment& env)
{
    const auto out = ProcessRunner::runProcess(env.udisksctl,
                                               {QStringLiteral("loop-setup"), QStringLiteral("--read-only"),
                                                QStringLiteral("--no-user-interaction"), QStringLiteral("--file"),
                                                image},
                                               std::nullopt, attachTimeoutSeconds);
    if (!succeeded(out))
        throw DiskImageError(failureReason(env.udisksctl, out));
    // "Mapped file <image> as /dev/loop3."
    static const QRegularExpression devicePattern(QStringLiteral("(/dev/[^\\s]+?)\\.?\\s*$"));
    // The pattern is anchored at the end of the text, and its lazy match leaves out the closing
    // full stop and newline: "as /dev/loop3." gives "/dev/loop3".
    const auto match = devicePattern.match(QString::fromUtf8(out->stdout));
    if (!match.hasMatch())
        throw DiskImageError(QString::fromUtf8(unexpectedOutput));
    const QString device = match.captured(1);

    MountedImage mounted{device, {}, true, backingFile(device, env)};
    for (const QString& volume : volumeDevices(device, env)) {
        // A desktop automounter may have been quicker; its mount counts too.
        ProcessRunner::runProcess(env.udisksctl,
                                  {QStringLiteral("mount"), QStringLiteral("--no-user-interaction"),
                                   QStringLiteral("--block-device"), volume, QStringLiteral("--options"),
                                   QStringLiteral("ro")},
                                  std::nullopt, attachTimeoutSeconds);
        // Recorded at once: the drive monitor may already be looking.
        if (const auto mp = mountPointOf(volume, env)) {
            OwnImageMounts::add(*mp);
            mounted.mountPoints << *mp;
        }
    }
    if (mounted.mountPoints.isEmpty()) {
        ProcessRunner::runProcess(env.udisksctl,
                                  {QStringLiteral("loop-delete"), QStringLiteral("--no-user-interaction"),
                                   QStringLiteral("--block-device"), device},
                                  std::nullopt, detachTimeoutSeconds);
        throw DiskImageError(QString::fromUtf8(noMountableVolumes));
    }
    return mounted;
}

// One detach attempt: unmount what is still mounted of the image, then free
// the loop device. True when both worked.
bool detachOnce(const MountedImage& image, const Environment& env, bool force)
{
    bool ok = true;
    for (const MountLine& m : readMounts(env.mountInfo)) {
        // Both tests must hold, so a mount of the same device at a place that attach did not
        // report is left alone.
        if (!belongsTo(m.source, image.wholeDiskEntry) || !image.mountPoints.contains(m.mountPoint))
            continue;
        std::optional<ProcessRunner::Output> out;
        if (image.viaUDisks) {
            QStringList args{QStringLiteral("unmount"), QStringLiteral("--no-user-interaction"),
                             QStringLiteral("--block-device"), m.source};
            if (force)
                args << QStringLiteral("--force");
            out = ProcessRunner::runProcess(env.udisksctl, args, std::nullopt, detachTimeoutSeconds);
        } else {
            // A lazy unmount takes the folder out of the tree at once, even while files on it are
            // open.
            QStringList args;
            if (force)
                args << QStringLiteral("--lazy");
            args << m.mountPoint;
            out = ProcessRunner::runProcess(env.umount, args, std::nullopt, detachTimeoutSeconds);
        }
        // A failure is remembered but does not end the loop, so the remaining volumes are still
        // unmounted in this attempt.
        ok = ok && succeeded(out);
    }
    if (!ok)
        return false;
    // A loop device that already went back to the kernel (or on to another
    // image) is left alone.
    const QString backing = backingFile(image.wholeDiskEntry, env);
    // An empty imagePath switches the comparison off. A device without a backing file counts as
    // done, not as a failure.
    if (!backing.isEmpty() && (image.imagePath.isEmpty() || backing == image.imagePath)) {
        const auto out = image.viaUDisks
                             ? ProcessRunner::runProcess(env.udisksctl,
                                                         {QStringLiteral("loop-delete"),
                                                          QStringLiteral("--no-user-interaction"),
                                                          QStringLiteral("--block-device"), image.wholeDiskEntry},
                                                         std::nullopt, detachTimeoutSeconds)
                             : ProcessRunner::runProcess(env.losetup, {QStringLiteral("--detach"), image.wholeDiskEntry},
                                                         std::nullopt, detachTimeoutSeconds);
        if (!succeeded(out))
            return false;
    }
    // rmdir removes only empty folders, so no file can be deleted here.
    for (const QString& mp : image.mountPoints)
        if (isOurMountFolder(mp, env))
            QDir().rmdir(mp);
    return true;
}

} // namespace

Environment Environment::system()
{
    Environment env;
    env.isRoot = ::geteuid() == 0;
    // Both are required, as the tool can be installed without the daemon's runtime folder being
    // there.
    env.udisksAvailable = ProcessRunner::isExecutableFile(env.udisksctl) && QFileInfo(QStringLiteral("/run/udisks2")).isDir();
    return env;
}

MountedImage attach(const QString& imagePath)
{
    return attach(imagePath, Environment::system());
}

MountedImage attach(const QString& imagePath, const Environment& env)
{
    // Checked before either way is chosen, since a sparse bundle is a folder. UDisks is then
    // preferred, even for root.
    if (QFileInfo(imagePath).isDir())
        throw DiskImageError(QString::fromUtf8(bundleNotSupported));
    if (env.udisksAvailable)
        return attachThroughUDisks(imagePath, env);
    if (env.isRoot)
        return attachAsRoot(imagePath, env);
    throw DiskImageError(QString::fromUtf8(noWayToAttach));
}

void detach(const MountedImage& image)
{
    detach(image, Environment::system());
}

void detach(const MountedImage& image, const Environment& env)
{
    if (image.wholeDiskEntry.isEmpty())
        return;
    // Attempts 1 and 2 are ordinary, attempt 3 is forced. The mount points leave OwnImageMounts
    // only after a success; after three failures they stay recorded.
    for (int attempt = 1; attempt <= detachAttempts; ++attempt) {
        if (detachOnce(image, env, attempt == detachAttempts)) {
            for (const QString& mp : image.mountPoints)
                OwnImageMounts::remove(mp);
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(env.pauseSeconds));
    }
}

} // namespace DiskImageMounter

} // namespace qm
