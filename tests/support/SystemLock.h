#pragma once
// A lock shared by every test process on the machine, for tests that use
// machine-wide resources (loop devices, the mount table): ctest runs suites
// in parallel, and two suites attaching images at once would see each
// other's mounts or race for the same free loop device.
#include <QString>

namespace qm::test {

class SystemLock {
public:
    // Blocks until the named lock is held; released when the object goes.
    explicit SystemLock(const QString& name);
    ~SystemLock();
    SystemLock(const SystemLock&) = delete;
    SystemLock& operator=(const SystemLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace qm::test
