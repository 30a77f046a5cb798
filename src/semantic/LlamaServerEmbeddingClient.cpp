/*
 * Starts llama-server on a loopback port when embed() finds none running, keeps it for later calls
 * and stops it once it has been idle. start() spawns the child, probes /health, checks that the
 * child itself owns the listening socket and only then starts the idle watch; after that each text
 * is one POST. The process, port, time of last use and current watch are shared with the watch
 * thread under mutex_. That lock is not held while spawning, talking HTTP or stopping the child,
 * so a shutdown() from another thread can get in between.
 */
#include "LlamaServerEmbeddingClient.h"

#include "LoopbackHttp.h"
#include "ProcessRunner.h"
#include "Quantizer.h"
#include "ServerSpawner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {

namespace {

LlamaClock::Duration seconds(double s)
{
    return std::chrono::duration_cast<LlamaClock::Duration>(std::chrono::duration<double>(s));
}

// Gives nothing for a value that is no array or holds anything but numbers. An empty array gives
// an empty vector, which finalize() later refuses by its length.
std::optional<std::vector<float>> numbers(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<float> out;
    for (const QJsonValue& n : value.toArray()) {
        if (!n.isDouble())
            return std::nullopt;
        out.push_back(float(n.toDouble()));
    }
    return out;
}

// An "embedding" member: an array of numbers, or (as current servers answer
// a pooled request) an array holding exactly one such array. More than one
// inner array is a vector per token, which we never asked for.
std::optional<std::vector<float>> embeddingMember(const QJsonValue& value)
{
    if (std::optional<std::vector<float>> flat = numbers(value))
        return flat;
    // For [[1,2]] the flat reading fails at the inner array, the outer size is 1 and the result is
    // 1, 2; [[1],[2]] gives nothing.
    const QJsonArray outer = value.toArray();
    if (value.isArray() && outer.size() == 1)
        return numbers(outer.first());
    return std::nullopt;
}

} // namespace

// The stop signal of one watch thread and also its identity: the thread compares its own pointer
// with idleWatch_ to learn whether it has been replaced. Client and thread share ownership, so the
// descriptor stays open until both have let go of it.
struct LlamaServerEmbeddingClient::IdleWatch {
    IdleWatch() : stopFd(::eventfd(0, EFD_CLOEXEC)) {}
    ~IdleWatch()
    {
        if (stopFd >= 0)
            ::close(stopFd);
    }
    void stop() const
    {
        // Nothing reads the counter back, so the descriptor stays readable and a stop sent before
        // the thread begins to wait is not lost.
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(stopFd, &one, sizeof one);
    }
    const int stopFd;
};

// The client has to be owned by a shared_ptr, because startIdleWatch() gets its weak reference
// from weak_from_this().
std::shared_ptr<LlamaServerEmbeddingClient> LlamaServerEmbeddingClient::create(QString executable, QString modelPath,
                                                                               std::shared_ptr<LlamaClock> clock)
{
    return std::shared_ptr<LlamaServerEmbeddingClient>(
        new LlamaServerEmbeddingClient(std::move(executable), std::move(modelPath), std::move(clock)));
}

// lastUse_ reads the member clock_, the parameter being moved from by then, so the class must
// declare clock_ before lastUse_.
LlamaServerEmbeddingClient::LlamaServerEmbeddingClient(QString executable, QString modelPath,
                                                       std::shared_ptr<LlamaClock> clock)
    : executable_(std::move(executable)), modelPath_(std::move(modelPath)), clock_(std::move(clock)),
      lastUse_(clock_->now())
{
}

LlamaServerEmbeddingClient::~LlamaServerEmbeddingClient()
{
    shutdown();
}

bool LlamaServerEmbeddingClient::isReady() const
{
    return ProcessRunner::isExecutableFile(executable_) && QFileInfo::exists(modelPath_);
}

QString LlamaServerEmbeddingClient::statusLine() const
{
    return QStringLiteral("llama-server helper on 127.0.0.1 (GPU offload when available).");
}

int LlamaServerEmbeddingClient::port() const
{
    std::lock_guard lock(mutex_);
    return port_;
}

std::vector<std::vector<float>> LlamaServerEmbeddingClient::embed(const std::vector<QString>& texts)
{
    if (!isReady())
        throw GemmaEmbeddingError::unavailable(QStringLiteral("llama-server or GGUF missing"));
    ensureRunning();
    std::vector<std::vector<float>> out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out.push_back(postEmbedding(t));
    // Idle time counts from the end of a batch; when a text fails, the exception leaves lastUse_
    // as it was.
    std::lock_guard lock(mutex_);
    lastUse_ = clock_->now();
    return out;
}

// A child that has died since the last call fails the running() test and is replaced. The inner
// block ends the lock before start(), which takes mutex_ itself.
void LlamaServerEmbeddingClient::ensureRunning()
{
    {
        std::lock_guard lock(mutex_);
        if (process_ && process_->running() && port_ > 0)
            return;
    }
    start();
}

// Only a port answered by some other process leads to another attempt with a new port. A failed
// spawn, a child that exits early and a missed deadline each throw at once.
void LlamaServerEmbeddingClient::start()
{
    shutdown();
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const uint16_t port = pickPort();
        const QStringList arguments{QStringLiteral("-m"),       modelPath_,
                                    QStringLiteral("--embeddings"), QStringLiteral("--host"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                    QString::number(port),       QStringLiteral("--pooling"),
                                    QStringLiteral("mean"),      QStringLiteral("-ngl"),
                                    QStringLiteral("99"),        QStringLiteral("--log-disable")};
        QString launchError;
        std::shared_ptr<SpawnedProcess> child = ServerSpawner::spawn(executable_, arguments, launchError);
        if (!child)
            throw GemmaEmbeddingError::processFailed(QStringLiteral("Could not start llama-server: ") + launchError);
        {
            // Recorded before the first probe, so that shutdown() can find and stop a child that
            // is still loading its model.
            std::lock_guard lock(mutex_);
            process_ = child;
            port_ = port;
            lastUse_ = clock_->now();
        }
        const LlamaClock::TimePoint deadline = clock_->now() + seconds(kReadinessSeconds);
        bool healthy = false;
        while (clock_->now() < deadline) {
            std::shared_ptr<SpawnedProcess> recorded;
            {
                // Read afresh on each pass: a shutdown() from another thread empties process_, and
                // the start then ends with an exception instead of probing until the deadline.
                std::lock_guard lock(mutex_);
                recorded = process_;
            }
            if (!recorded || !recorded->running()) {
                shutdown();
                throw GemmaEmbeddingError::processFailed(QStringLiteral("llama-server exited while starting"));
            }
            if (getHealth(port)) {
                healthy = true;
                break;
            }
            // Waiting on exitFd() cuts the pause short when it turns readable, so the running()
            // test above comes round without the full delay.
            clock_->pause(kProbePauseSeconds, recorded->exitFd());
        }
        if (!healthy) {
            shutdown();
            throw GemmaEmbeddingError::processFailed(QStringLiteral("llama-server did not become ready in time"));
        }
        // A good /health answer does not tell who gave it: pickPort() closes its socket before the
        // child binds, and another process may take the port in between.
        if (ownsLoopbackListener(child->pid(), port)) {
            startIdleWatch();
            return;
        }
        // Something else answers on the port: it gets no text.
        shutdown();
    }
    throw GemmaEmbeddingError::processFailed(QStringLiteral("Another program answered on llama-server's port"));
}

// Binding to port 0 lets the kernel choose a free port, which getsockname() then reads back. The
// socket is closed again because the child has to bind the same port.
uint16_t LlamaServerEmbeddingClient::pickPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw GemmaEmbeddingError::processFailed(QStringLiteral("socket() failed"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw GemmaEmbeddingError::processFailed(QStringLiteral("bind() failed"));
    }
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw GemmaEmbeddingError::processFailed(QStringLiteral("getsockname failed"));
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// No answer and a status outside 200 to 299, such as 503, both mean "not yet"; start() decides how
// long to go on asking.
bool LlamaServerEmbeddingClient::getHealth(uint16_t port) const
{
    QString error;
    const std::optional<LoopbackHttp::Answer> answer =
        LoopbackHttp::request(port, "GET", "/health", {}, kHealthIdleSeconds, kHealthTotalSeconds, error);
    return answer && answer->status >= 200 && answer->status <= 299;
}

std::vector<float> LlamaServerEmbeddingClient::postEmbedding(const QString& text)
{
    int port = 0;
    {
        // The port is copied so that the request runs without the lock. A value of 0 means that
        // the helper was shut down after ensureRunning() had returned.
        std::lock_guard lock(mutex_);
        port = port_;
    }
    if (port < 1)
        throw GemmaEmbeddingError::unavailable(QStringLiteral("helper not running"));
    QJsonObject body;
    body.insert(QStringLiteral("content"), text);
    body.insert(QStringLiteral("embd_normalize"), 2);
    QString error;
    const std::optional<LoopbackHttp::Answer> answer =
        LoopbackHttp::request(uint16_t(port), "POST", "/embedding", QJsonDocument(body).toJson(QJsonDocument::Compact),
                              kEmbedIdleSeconds, kEmbedTotalSeconds, error);
    if (!answer)
        throw GemmaEmbeddingError::processFailed(error);
    if (answer->body.isEmpty())
        throw GemmaEmbeddingError::badResponse(QStringLiteral("empty body"));
    return parseEmbeddingJSON(answer->body);
}

// Tries four shapes in turn: an object whose "data" array starts with an object holding
// "embedding", an array starting with such an object, an object with "embedding" itself, and an
// array whose first element is an array of numbers. Only first elements are read, since a request
// carries one text. A bare [1,2] matches none of them and is a bad response.
std::vector<float> LlamaServerEmbeddingClient::parseEmbeddingJSON(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw GemmaEmbeddingError::badResponse(parseError.errorString());
    std::optional<std::vector<float>> found;
    if (doc.isObject()) {
        const QJsonValue data = doc.object().value(QStringLiteral("data"));
        if (data.isArray() && !data.toArray().isEmpty() && data.toArray().first().isObject())
            found = embeddingMember(data.toArray().first().toObject().value(QStringLiteral("embedding")));
    }
    if (!found && doc.isArray() && !doc.array().isEmpty() && doc.array().first().isObject())
        found = embeddingMember(doc.array().first().toObject().value(QStringLiteral("embedding")));
    if (!found && doc.isObject())
        found = embeddingMember(doc.object().value(QStringLiteral("embedding")));
    if (!found && doc.isArray() && !doc.array().isEmpty())
        found = numbers(doc.array().first());
    if (!found) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString excerpt = decoder.decode(body.left(200));
        throw GemmaEmbeddingError::badResponse(decoder.hasError() ? QStringLiteral("binary") : excerpt);
    }
    return finalize(std::move(*found));
}

// Whatever is returned has exactly 768 components, as the last test looks at the normalised
// vector. length keeps the count received, for the error text.
std::vector<float> LlamaServerEmbeddingClient::finalize(std::vector<float> v)
{
    const size_t length = v.size();
    if (length != 128 && length != 256 && length != 512 && length != 768)
        throw GemmaEmbeddingError::dimension(qsizetype(length), kDimension);
    v.resize(std::min<size_t>(v.size(), kDimension));
    std::optional<std::vector<float>> unit = Quantizer::normalized(v);
    if (!unit)
        throw GemmaEmbeddingError::badResponse(QStringLiteral("zero vector"));
    if (unit->size() != size_t(kDimension))
        throw GemmaEmbeddingError::dimension(qsizetype(length), kDimension);
    return std::move(*unit);
}

void LlamaServerEmbeddingClient::startIdleWatch()
{
    auto watch = std::make_shared<IdleWatch>();
    std::shared_ptr<IdleWatch> earlier;
    {
        std::lock_guard lock(mutex_);
        earlier = std::exchange(idleWatch_, watch);
    }
    // Wakes the replaced thread at once; without this it would sleep on until its next check
    // before noticing.
    if (earlier)
        earlier->stop();
    // The thread holds the client only weakly, or a running watch would keep it alive for good.
    // The clock is held strongly, because the wait goes on while no client is locked.
    std::weak_ptr<LlamaServerEmbeddingClient> weak = weak_from_this();
    std::shared_ptr<LlamaClock> clock = clock_;
    // Taken before the thread exists, so a late thread start does not move the first check.
    const LlamaClock::TimePoint first = clock->now() + seconds(kIdleCheckSeconds);
    std::thread([weak, watch, clock, first] {
        LlamaClock::TimePoint next = first;
        // True means that stopFd was signalled and the thread ends; false means that the time for
        // a check has come.
        while (!clock->waitUntil(next, watch->stopFd)) {
            std::shared_ptr<LlamaServerEmbeddingClient> self = weak.lock();
            if (!self)
                return;
            bool idle = false;
            {
                // This block must end before self does: if self is the last reference, the
                // destructor runs here and its shutdown() locks the same mutex.
                std::lock_guard lock(self->mutex_);
                // Catches a stop or replacement that came between waking up and taking the lock,
                // so an old watch cannot stop a newer child.
                if (self->idleWatch_ != watch)
                    return;
                idle = clock->now() - self->lastUse_ >= seconds(kIdleSeconds);
            }
            if (idle) {
                // Runs on the watch thread itself, which works because the thread is detached and
                // shutdown() signals a watch without joining it.
                self->shutdown();
                return;
            }
            next += seconds(kIdleCheckSeconds);
        }
    }).detach();
}

// Moves the state out under the lock and does the slow stopping after it. A second call finds both
// pointers null and does nothing, so start(), the idle watch and the destructor may all call it
// freely.
void LlamaServerEmbeddingClient::shutdown()
{
    std::shared_ptr<IdleWatch> watch;
    std::shared_ptr<SpawnedProcess> process;
    {
        std::lock_guard lock(mutex_);
        watch = std::move(idleWatch_);
        process = std::move(process_);
        port_ = 0;
    }
    if (watch)
        watch->stop();
    if (process)
        SpawnedProcess::stop(std::move(process), clock_, kTerminateGraceSeconds);
}

bool ownsLoopbackListener(int pid, uint16_t port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QSet<QByteArray> inodes;
    const QList<QByteArray> lines = table.readAll().split('\n');
    // Starts at 1 to pass over the heading; state 0A is a listening socket, so mere connections on
    // the port are left out.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (f.size() > 9 && f[1] == local && f[3] == "0A")
            inodes.insert(f[9]);
    }
    if (inodes.isEmpty())
        return false;
    // The links of sockets point to no real file, and QDir lists such entries only with the System
    // filter.
    const QByteArray fdFolder = "/proc/" + QByteArray::number(pid) + "/fd";
    for (const QString& entry :
        QDir(QString::fromLatin1(fdFolder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const QByteArray linkPath = fdFolder + '/' + entry.toLatin1();
        // readlink() writes no terminating zero, hence the explicit length below; a descriptor
        // closed since the listing is skipped.
        const ssize_t n = ::readlink(linkPath.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // In "socket:[12345]", 14 characters long, the inode starts at 8 and has 14 - 9 = 5
        // digits.
        const QByteArray link(target, int(n));
        if (link.startsWith("socket:[") && link.endsWith(']') && inodes.contains(link.mid(8, link.size() - 9)))
            return true;
    }
    return false;
}

} // namespace qm
