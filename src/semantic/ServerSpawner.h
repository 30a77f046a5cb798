#pragma once
// Starts and stops long-running helper programs from one thread that lives
// as long as the process. The child gets PR_SET_PDEATHSIG, which the kernel
// fires when the thread that forked it ends; forking from a thread that
// never ends before the process does means a helper dies with us, even when
// we are killed. Each child runs in a process group of its own with its
// input and output on the null device.
//
// Stopping is done on that thread too: SIGTERM to the group, a grace on the
// caller's clock, then SIGKILL to the group and the reaping. The caller
// waits for that at most the grace and a little more, so nobody (the main
// thread included) waits on a helper without bound.
#include "LlamaClock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace qm {

class SpawnedProcess {
public:
    SpawnedProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;
    ~SpawnedProcess();

    pid_t pid() const { return pid_; }
    // Readable once the process has ended.
    int exitFd() const { return pidfd_; }
    bool running() const;

    // Ends the process and its group (see above) and reaps it. Returns when
    // it is reaped or `grace` + 2 seconds have passed on `clock`.
    static void stop(std::shared_ptr<SpawnedProcess> process, const std::shared_ptr<LlamaClock>& clock,
                     double grace);

private:
    const pid_t pid_;
    const int pidfd_;
};

namespace ServerSpawner {

// Starts `executable` with `arguments`; none when it could not be started,
// with the reason in `error`.
std::shared_ptr<SpawnedProcess> spawn(const QString& executable, const QStringList& arguments, QString& error);

} // namespace ServerSpawner

} // namespace qm
