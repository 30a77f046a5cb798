/*
 * Forks, execs, signals and reaps helper processes on one detached thread that takes jobs from a
 * queue in posting order. spawn() posts a forkExec() job and blocks until the outcome of exec is
 * known; stop() posts the killing and reaping, then waits a limited time on an event descriptor.
 * Jobs run one after another, so a spawn posted behind a stop waits for that stop's grace. spawn()
 * must not be called from inside a job, as it would wait for its own thread.
 */
#include "ServerSpawner.h"

#include <QFile>

#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {

namespace {

// The one spawner thread and its queue of jobs. Made on first use and never
// destroyed: its thread must outlive every child it forked.
class Spawner {
public:
    static Spawner& instance()
    {
        static Spawner* s = new Spawner;
        return *s;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    Spawner()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        // Signals the application handles on other threads stay theirs.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
};

// Either process is set and error is empty, or process is null and error holds the system's
// reason.
struct SpawnResult {
    std::shared_ptr<SpawnedProcess> process;
    QString error;
};

SpawnResult forkExec(const QByteArray& path, const std::vector<QByteArray>& args)
{
    // Built before the fork because the child must not allocate. The pointers lead into path and
    // args, which have to stay alive until exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.constData()));
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);

    // Carries the child's errno back. Both ends close on exec, so the parent reads end of file
    // when exec worked and an int when it failed.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {nullptr, QString::fromLocal8Bit(std::strerror(errno))};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {nullptr, QString::fromLocal8Bit(std::strerror(e))};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers just a parent that ends after prctl. If it ended earlier,
        // getppid() already differs from the pid taken before the fork.
        if (::getppid() != parent)
            ::_exit(127);
        // The spawner thread blocks signals, and the mask survives fork and exec; without this
        // reset the SIGTERM sent by stop() would stay pending in the helper.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        // Exec resets handlers by itself, but a signal the application ignores would stay ignored
        // in the helper.
        defaults.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &defaults, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv.data());
        // The pipe's write end is still open here: CLOSE_RANGE_CLOEXEC marks descriptors for
        // closing at exec instead of closing them now.
        const int e = errno;
        [[maybe_unused]] const auto n = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        return {nullptr, QString::fromLocal8Bit(std::strerror(childErrno))};
    }
    // The child has not been reaped, so pid still means this child even if it has already ended.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int e = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return {nullptr, QString::fromLocal8Bit(std::strerror(e))};
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return {std::make_shared<SpawnedProcess>(pid, pidfd), {}};
}

} // namespace

// Closes the descriptor and nothing more: a helper still running is neither signalled nor reaped,
// which takes stop().
SpawnedProcess::~SpawnedProcess()
{
    ::close(pidfd_);
}

// Polls without waiting. A pidfd turns readable when the process ends, reaped or not; a failing
// poll also counts as not running.
bool SpawnedProcess::running() const
{
    struct pollfd p {pidfd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Call it once per process: after the waitpid in the job, the pid may belong to another process.
void SpawnedProcess::stop(std::shared_ptr<SpawnedProcess> process, const std::shared_ptr<LlamaClock>& clock,
                          double grace)
{
    if (!process)
        return;
    // The job keeps the descriptor and the process alive until it is done,
    // even when the caller stops waiting first. Without a descriptor the
    // process is still stopped; only the waiting is given up.
    auto doneFd = std::shared_ptr<int>(new int(::eventfd(0, EFD_CLOEXEC)), [](int* fd) {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    });
    Spawner::instance().post([process, clock, grace, doneFd] {
        const pid_t pid = process->pid();
        ::kill(-pid, SIGTERM);
        clock->pause(grace, process->exitFd());
        // The group as a whole: anything the helper started goes too. The
        // unreaped leader keeps the group's id from being reused meanwhile.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        const uint64_t one = 1;
        if (*doneFd >= 0)
            [[maybe_unused]] const auto n = ::write(*doneFd, &one, sizeof one);
    });
    if (*doneFd < 0)
        return;
    clock->waitUntil(clock->now() + std::chrono::duration_cast<LlamaClock::Duration>(
                                        std::chrono::duration<double>(grace + 2.0)),
                     *doneFd);
}

namespace ServerSpawner {

std::shared_ptr<SpawnedProcess> spawn(const QString& executable, const QStringList& arguments, QString& error)
{
    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> args;
    for (const QString& a : arguments)
        args.push_back(a.toUtf8());
    // std::function needs a copyable callable and a promise is move-only, hence the shared
    // pointer. The job's own copies of path and args keep the argv pointers valid.
    auto result = std::make_shared<std::promise<SpawnResult>>();
    std::future<SpawnResult> future = result->get_future();
    Spawner::instance().post([result, path, args] { result->set_value(forkExec(path, args)); });
    SpawnResult r = future.get();
    error = r.error;
    return r.process;
}

} // namespace ServerSpawner

} // namespace qm
