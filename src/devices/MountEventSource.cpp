/*
 * Merges two sources, the mount table and udev's block device events, into the one mountsChanged
 * signal. start opens both and attaches socket notifiers; the mount notifier is wired straight to
 * the signal, while udev events pass through readUdev first. Descriptors and udev handles are held
 * until the destructor.
 */
#include "MountEventSource.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

namespace qm {

LinuxMountEvents::LinuxMountEvents(QObject* parent) : MountEventSource(parent) {}

LinuxMountEvents::~LinuxMountEvents()
{
    // The notifiers go first because they watch descriptors closed below; left to QObject's child
    // clean-up, they would outlive them.
    delete mountNotifier_;
    delete udevNotifier_;
    if (mountFd_ >= 0)
        ::close(mountFd_);
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void LinuxMountEvents::start()
{
    if (mountFd_ >= 0 || monitor_)
        return;
    mountFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountFd_ >= 0) {
        // Each poll of the table clears its flag, so nothing needs reading.
        mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, &MountEventSource::mountsChanged);
    }

    udev_ = udev_new();
    if (udev_)
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) == 0
        && udev_monitor_enable_receiving(monitor_) == 0) {
        const int fd = udev_monitor_get_fd(monitor_);
        // The monitor's socket must not block the main thread.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        udevNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(udevNotifier_, &QSocketNotifier::activated, this, &LinuxMountEvents::readUdev);
    }
}

void LinuxMountEvents::readUdev()
{
    bool changed = false;
    // Draining until null relies on the non-blocking socket, and a burst of events becomes one
    // signal.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        if (const char* action = udev_device_get_action(dev); action && qstrcmp(action, "change") == 0)
            changed = true;
        udev_device_unref(dev);
    }
    if (changed)
        emit mountsChanged();
}

} // namespace qm
