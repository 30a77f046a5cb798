#pragma once
// Tells the drive monitor that the set of mounts, or a mounted volume's
// label, may have changed. The signal carries no detail: the monitor always
// re-reads everything, so a spurious or merged event costs one refresh.
#include <QObject>

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace qm {

class MountEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Begins watching; called once, on the main thread.
    virtual void start() = 0;

signals:
    void mountsChanged();
};

// The kernel flags the mount table with POLLPRI on every mount and unmount;
// udev reports "change" events of block devices, which is how a new label
// of a mounted volume shows up. Either source may be missing (no udev daemon
// in a container, say); the other still works.
class LinuxMountEvents : public MountEventSource {
    Q_OBJECT
public:
    explicit LinuxMountEvents(QObject* parent = nullptr);
    ~LinuxMountEvents() override;
    void start() override;

private:
    void readUdev();

    int mountFd_ = -1;
    QSocketNotifier* mountNotifier_ = nullptr;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* udevNotifier_ = nullptr;
};

} // namespace qm
