#pragma once
// Attaches a disk image so its file systems can be read, and detaches it.
// An image is always attached read-only at the block-device level (the loop
// device itself refuses writes, so not even a journal replay can change the
// image), mounted read-only, without suid or device files, and hidden from
// file managers.
//
// Two ways lead there, both through external tools with fixed argument
// lists and time-outs: UDisks2 ("udisksctl loop-setup --read-only", then
// "udisksctl mount -o ro") when its daemon runs, which needs no privileges;
// otherwise, as root, "losetup --read-only" and "mount -o ro" on folders of
// our own under /tmp. Every partition the kernel finds on the loop device
// is mounted, or the whole device when it has none. Formats the kernel
// cannot read (UDIF images, sparse bundles) are reported, never written.
//
// No state is kept: several images may be attached at once from different
// threads.
#include "ImageMountFolder.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qm {

struct MountedImage {
    // The loop device of the whole image ("/dev/loop3").
    QString wholeDiskEntry;
    // Where its file systems are mounted, in partition order; never empty.
    QStringList mountPoints;
    // Attached through UDisks2 (detached the same way).
    bool viaUDisks = false;
    // The image file as the loop device names its backing file, so a detach
    // never frees a loop device that has since been given to another image.
    QString imagePath;

    bool operator==(const MountedImage&) const = default;
};

class DiskImageError : public std::runtime_error {
public:
    explicit DiskImageError(const QString& reason);
    const QString& reason() const { return reason_; }
    // "Could not mount the disk image read-only: " + reason.
    QString description() const;

private:
    QString reason_;
};

namespace DiskImageMounter {

inline constexpr double attachTimeoutSeconds = 180;
inline constexpr double detachTimeoutSeconds = 60;
inline constexpr int detachAttempts = 3;

// Where the tools are and which way is open. system() looks at this machine.
struct Environment {
    QString losetup = QStringLiteral("/usr/sbin/losetup");
    QString mount = QStringLiteral("/usr/bin/mount");
    QString umount = QStringLiteral("/usr/bin/umount");
    QString udisksctl = QStringLiteral("/usr/bin/udisksctl");
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString sysBlock = QStringLiteral("/sys/block");
    QString mountParent = ImageMountFolder::parent;
    bool udisksAvailable = false; // the UDisks2 daemon runs and its tool is there
    bool isRoot = false;
    double pauseSeconds = 1.0;    // between failed detach attempts

    static Environment system();
};

// Raises DiskImageError with one of the reasons below.
MountedImage attach(const QString& imagePath);
MountedImage attach(const QString& imagePath, const Environment& env);

// Unmounts every file system of the image and deletes its loop device, in
// up to three attempts (the last one forced) with a pause after each failed
// one. Reports nothing.
void detach(const MountedImage& image);
void detach(const MountedImage& image, const Environment& env);

// Failure reasons that are not a tool's own error text.
inline const char* const noWayToAttach =
    "disk images can be attached only through UDisks2 or as root, and neither is available";
inline const char* const bundleNotSupported = "sparse bundles cannot be attached on this system";
inline const char* const noMountableVolumes = "the image contains no mountable volumes";
inline const char* const unexpectedOutput = "unexpected output of the loop-device tool";

} // namespace DiskImageMounter

} // namespace qm
