#include "ProcessRunner.h"

#include "FileNames.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::ProcessRunner {

namespace {

using Clock = std::chrono::steady_clock;

// After SIGKILL the group's members die at once; this is only how long we
// keep draining what they wrote before giving up on pipes that some
// descendant outside the group still holds.
constexpr auto kDrainAfterKill = std::chrono::milliseconds(300);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes to the tool's input without letting a tool that closed its input
// raise SIGPIPE in our process: the signal is blocked on this thread for the
// write and a pending one is consumed.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t length)
{
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE);
    ssize_t n;
    do {
        n = ::write(fd, data, length);
    } while (n < 0 && errno == EINTR);
    const int savedErrno = errno;
    if (n < 0 && savedErrno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    errno = savedErrno;
    return n;
}

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Whether the child has ended, without reaping it: the zombie keeps its pid,
// and with it the process-group id, from being reused while we may still
// signal the group.
bool hasExited(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD; // someone else reaped it
    return info.si_pid == pid;
}

int32_t statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return -1;
}

int pollTimeoutMs(Clock::time_point now, Clock::time_point until)
{
    if (until <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return int(std::min<int64_t>(ms, 60'000));
}

} // namespace

bool isExecutableFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)
           && ::access(native.constData(), X_OK) == 0;
}

QStringList searchFolders()
{
    return {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
            QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
}

std::optional<QString> which(const QStringList& names, const QStringList& folders)
{
    for (const QString& name : names) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        for (const QString& folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + name;
            if (isExecutableFile(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<Output> runProcess(const QString& path, const QStringList& arguments,
                                 const std::optional<QByteArray>& input, double timeoutSeconds)
{
    if (!isExecutableFile(path))
        return std::nullopt;

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        return std::nullopt;
    if (input) {
        if (!makePipe(inRead, inWrite))
            return std::nullopt;
    } else {
        inRead.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!inRead.valid())
            return std::nullopt;
    }

    const QByteArray nativePath = QFile::encodeName(path);
    std::vector<QByteArray> argStorage;
    argStorage.reserve(size_t(arguments.size()) + 1);
    argStorage.push_back(nativePath);
    // An argument naming a catalogued file may carry escaped bytes of a name
    // that is not UTF-8; every other text gives its UTF-8 form.
    for (const QString& a : arguments)
        argStorage.push_back(FileNames::toNative(a));
    std::vector<char*> argv;
    for (QByteArray& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

    // Its own process group, so the time-out reaches whatever the tool
    // started; default signal handling and an empty mask, whatever ours are.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t allSignals, noSignals;
    sigfillset(&allSignals);
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&attr, &allSignals);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, nativePath.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0)
        return std::nullopt;

    // Only the child holds these ends now, so end of file means it (and its
    // descendants) closed them.
    outWrite.reset();
    errWrite.reset();
    inRead.reset();

    const auto start = Clock::now();
    const double boundedTimeout = timeoutSeconds > 0 ? std::min(timeoutSeconds, 1e7) : 0.0;
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(boundedTimeout));
    const auto grace = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(terminationGraceSeconds));

    QByteArray pendingInput = input.value_or(QByteArray());
    qsizetype inputOffset = 0;
    if (inWrite.valid()) {
        if (pendingInput.isEmpty())
            inWrite.reset(); // empty input: end of input at once
        else
            setNonBlocking(inWrite.get());
    }

    // Our ends never block: poll() says when to read, and the deadline must
    // stay in charge even when a read would wait.
    setNonBlocking(outRead.get());
    setNonBlocking(errRead.get());
    Fd exitFd(pidfdOpen(pid));
    Output output;
    QByteArray errBytes;
    bool outOpen = true, errOpen = true, exited = false;
    bool termSent = false, killSent = false;
    Clock::time_point killAt{}, giveUpAt{};
    std::vector<char> buffer(64 * 1024);

    auto drain = [&](int fd, QByteArray& into, bool& open) {
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                into.append(buffer.data(), qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            open = false; // end of file, or an error we cannot recover from
            return;
        }
    };

    for (;;) {
        if (!exited)
            exited = hasExited(pid);
        if (!outOpen && !errOpen && exited)
            break;

        const auto now = Clock::now();
        if (!termSent && now >= deadline) {
            termSent = true;
            if (!exited) {
                ::kill(-pid, SIGTERM);
                killAt = now + grace;
            } else {
                // The tool has ended; only something it left behind still holds
                // our pipes. Stop waiting for it, but do not kill what the
                // tool meant to keep running.
                break;
            }
        }
        if (termSent && !killSent && now >= killAt) {
            killSent = true;
            ::kill(-pid, SIGKILL);
            giveUpAt = now + kDrainAfterKill;
        }
        if (killSent && now >= giveUpAt)
            break;

        Clock::time_point wakeAt = !termSent ? deadline : !killSent ? killAt : giveUpAt;
        if (!exitFd.valid() && !exited)
            wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(20));

        pollfd fds[4];
        int count = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1, exitIdx = -1;
        if (outOpen) {
            outIdx = count;
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errOpen) {
            errIdx = count;
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        if (inWrite.valid()) {
            inIdx = count;
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        if (exitFd.valid() && !exited) {
            exitIdx = count;
            fds[count++] = {exitFd.get(), POLLIN, 0};
        }
        const int ready = ::poll(fds, nfds_t(count), pollTimeoutMs(now, wakeAt));
        if (ready < 0) {
            // Only EINTR or a momentary shortage of memory can happen here;
            // the deadline still ends the loop.
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (outIdx >= 0 && fds[outIdx].revents)
            drain(outRead.get(), output.stdout, outOpen);
        if (errIdx >= 0 && fds[errIdx].revents)
            drain(errRead.get(), errBytes, errOpen);
        if (inIdx >= 0 && fds[inIdx].revents) {
            if (fds[inIdx].revents & (POLLERR | POLLHUP)) {
                inWrite.reset(); // the tool closed its input
            } else {
                const ssize_t n = writeWithoutSigpipe(inWrite.get(), pendingInput.constData() + inputOffset,
                                                      size_t(pendingInput.size() - inputOffset));
                if (n > 0)
                    inputOffset += n;
                if ((n < 0 && errno != EAGAIN) || inputOffset >= pendingInput.size())
                    inWrite.reset();
            }
        }
        if (exitIdx >= 0 && fds[exitIdx].revents)
            exited = hasExited(pid);
    }

    // Whatever is still buffered in the pipes is part of the output.
    if (outOpen)
        drain(outRead.get(), output.stdout, outOpen);
    if (errOpen)
        drain(errRead.get(), errBytes, errOpen);

    // The loop ends only once the tool has exited or was sent SIGKILL. After
    // SIGKILL the exit is a matter of moments; a tool stuck in the kernel is
    // left to a background reaper rather than holding the caller.
    int waitStatus = 0;
    const auto reapBy = Clock::now() + kDrainAfterKill;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, &waitStatus, WNOHANG)) == 0 && Clock::now() < reapBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reaped == pid) {
        output.status = statusOf(waitStatus);
    } else if (reaped == 0) {
        output.status = SIGKILL;
        std::thread([pid] {
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } else {
        output.status = -1; // reaped elsewhere; the status is lost
    }

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(errBytes);
    output.stderr = decoder.hasError() ? QString() : text;
    return output;
}

} // namespace qm::ProcessRunner
