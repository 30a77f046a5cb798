#pragma once
// What the optional-model tests share: a private data home with the llama
// variables cleared and no tool folders, the fake llama programs, their
// launch records, a clock that only moves when told, and a check that a
// process is gone.
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaManifest.h"
#include "LlamaClock.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::test {

inline QString fakeLlama(const QString& name)
{
    return QStringLiteral(QM_FAKE_LLAMA_DIR) + QLatin1Char('/') + name;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// Time moves only when someone pauses on it or the test advances it. A
// pause moves it by the pause; a watcher waits until it has been moved past
// its deadline. The programs under test run in real time, though: a pause
// that watches a child's descriptor first gives the child up to
// `eventWaitMs` of real time to end (returning at once when it does), so a
// fake that is still starting is not outrun by a loop of instant pauses.
class FakeLlamaClock final : public LlamaClock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool pause(double seconds, int fd) override
    {
        if (fd >= 0) {
            struct pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, eventWaitMs) > 0)
                return true;
        }
        advance(seconds);
        return false;
    }

    bool waitUntil(TimePoint deadline, int fd) override
    {
        const int wake = ::eventfd(0, EFD_CLOEXEC);
        {
            std::lock_guard lock(mutex_);
            waiters_.insert(wake);
        }
        bool readable = false;
        while (true) {
            if (now() >= deadline)
                break;
            struct pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(p, 2, -1);
            if (p[0].revents & POLLIN) {
                readable = true;
                break;
            }
            uint64_t n;
            [[maybe_unused]] const auto r = ::read(wake, &n, sizeof n);
        }
        {
            std::lock_guard lock(mutex_);
            waiters_.erase(wake);
        }
        ::close(wake);
        return readable;
    }

    void advance(double seconds)
    {
        std::lock_guard lock(mutex_);
        now_ += std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        const uint64_t one = 1;
        for (int w : waiters_)
            [[maybe_unused]] const auto r = ::write(w, &one, sizeof one);
    }

    double elapsed() const { return std::chrono::duration<double>(now() - TimePoint{}).count(); }

    int eventWaitMs = 1;

private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::set<int> waiters_;
};

// A data home of our own: the model folder lives in it, nothing on the
// machine's tool folders is seen, and no cached client outlives the test.
class GemmaHome {
public:
    GemmaHome()
        : xdg_("XDG_DATA_HOME", dir.path().toUtf8()), server_("QUILLMARSH_LLAMA_SERVER", std::nullopt),
          embedding_("QUILLMARSH_LLAMA_EMBEDDING", std::nullopt), argv_("FAKE_LLAMA_ARGV", argvFile().toUtf8()),
          mode_("FAKE_LLAMA_MODE", QByteArray())
    {
        // Folders made by the tests must not look writable to others.
        ::umask(022);
        EmbeddingGemmaInference::setToolFoldersForTesting({dir.file("no-tools")});
        EmbeddingGemmaInference::setClockForTesting(clock);
    }
    ~GemmaHome()
    {
        EmbeddingGemmaInference::shutdown();
        EmbeddingGemmaInference::setToolFoldersForTesting({});
        EmbeddingGemmaInference::setClockForTesting(nullptr);
    }
    QString modelFolder() const { return dir.path() + QStringLiteral("/Quillmarsh/Models/EmbeddingGemma-2"); }
    QString helpers() const { return dir.path() + QStringLiteral("/Quillmarsh/Models/Helpers"); }
    QString modelPath(const EmbeddingGemmaManifest::File& f = EmbeddingGemmaManifest::textModel()) const
    {
        return modelFolder() + QLatin1Char('/') + f.name;
    }
    // A sparse file of the size given (the manifest's unless told).
    void install(const EmbeddingGemmaManifest::File& f = EmbeddingGemmaManifest::textModel(), int64_t delta = 0) const
    {
        ASSERT_TRUE(QDir().mkpath(modelFolder()));
        QFile file(modelPath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(f.bytes + delta));
    }
    QString argvFile() const { return dir.file(QStringLiteral("argv.txt")); }
    void setMode(const QByteArray& mode) { mode_.set(mode); }
    void useServer(const QString& path = fakeLlama(QStringLiteral("llama-server")))
    {
        server_.set(path.toUtf8());
    }

    TempDir dir;
    // The clock of the clients the process-wide cache makes.
    std::shared_ptr<FakeLlamaClock> clock = std::make_shared<FakeLlamaClock>();

private:
    ScopedEnv xdg_, server_, embedding_, argv_, mode_;
};

struct Launch {
    int pid = 0;
    QStringList args;
    QStringList health; // the statuses of its health answers
};

inline std::vector<Launch> launches(const QString& argvFile)
{
    std::vector<Launch> out;
    QFile f(argvFile);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("pid="))
            out.push_back({line.mid(4).toInt(), {}});
        else if (line.startsWith("arg=") && !out.empty())
            out.back().args << QString::fromUtf8(line.mid(4));
        else if (line.startsWith("health=") && !out.empty())
            out.back().health << QString::fromUtf8(line.mid(7));
    }
    return out;
}

// True when the process has ended: reaped, a zombie no one reaped, or
// being torn down (its stat then reads empty).
inline bool gone(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 || s.size() <= close + 2 || s[close + 2] == 'Z' || s[close + 2] == 'X';
}

// Waits for the process's end as an event (no polling), at most `ms`.
inline bool waitGone(int pid, int ms = 10000)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;
    struct pollfd p {fd, POLLIN, 0};
    const int n = ::poll(&p, 1, ms);
    ::close(fd);
    return n > 0 || gone(pid);
}

inline uint16_t portOf(const Launch& l)
{
    const qsizetype i = l.args.indexOf(QStringLiteral("--port"));
    return i >= 0 && i + 1 < l.args.size() ? uint16_t(l.args[i + 1].toInt()) : 0;
}

} // namespace qm::test
