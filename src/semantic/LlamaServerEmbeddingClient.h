#pragma once
// The preferred client: llama-server started once on a free loopback port,
// asked for one vector per text over HTTP, and stopped after ten minutes
// without use. Creating the client starts nothing; the first embed does.
//
// The port is chosen by binding port 0 and closing the socket again, so
// another local program could take it before the server binds it and then
// receive the catalogue's texts. After the first healthy answer the
// listening socket on that port must therefore be one of our child's own
// descriptors; otherwise no text is sent, the child is stopped and another
// port is tried, three times at most. A server that is not healthy by the
// deadline is stopped rather than left running unwatched.
//
// Lives in a shared_ptr (the idle watch holds it weakly, from a thread of its
// own); releasing the last reference stops the server.
#include "GemmaEmbeddingClient.h"
#include "LlamaClock.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <mutex>

namespace qm {

class SpawnedProcess;

class LlamaServerEmbeddingClient final : public GemmaEmbeddingClient,
                                         public std::enable_shared_from_this<LlamaServerEmbeddingClient> {
public:
    static constexpr double kReadinessSeconds = 120;
    static constexpr double kProbePauseSeconds = 0.25;
    static constexpr double kHealthIdleSeconds = 2;
    static constexpr double kHealthTotalSeconds = 3;
    static constexpr double kEmbedIdleSeconds = 120;
    static constexpr double kEmbedTotalSeconds = 130;
    static constexpr double kIdleCheckSeconds = 30;
    static constexpr double kIdleSeconds = 600;
    static constexpr double kTerminateGraceSeconds = 3;
    static constexpr int kPortAttempts = 3;

    static std::shared_ptr<LlamaServerEmbeddingClient> create(QString executable, QString modelPath,
                                                              std::shared_ptr<LlamaClock> clock = LlamaClock::system());
    ~LlamaServerEmbeddingClient() override;

    bool isReady() const override;
    QString statusLine() const override;
    std::vector<std::vector<float>> embed(const std::vector<QString>& texts) override;
    void shutdown() override;

    // The loopback port of the running server; 0 when none.
    int port() const;

    static std::vector<float> parseEmbeddingJSON(const QByteArray& body);
    static std::vector<float> finalize(std::vector<float> vector);

private:
    struct IdleWatch;

    LlamaServerEmbeddingClient(QString executable, QString modelPath, std::shared_ptr<LlamaClock> clock);

    void ensureRunning();
    void start();
    static uint16_t pickPort();
    bool getHealth(uint16_t port) const;
    std::vector<float> postEmbedding(const QString& text);
    void startIdleWatch();

    const QString executable_;
    const QString modelPath_;
    const std::shared_ptr<LlamaClock> clock_;
    mutable std::mutex mutex_;
    std::shared_ptr<SpawnedProcess> process_;  // guarded by mutex_
    int port_ = 0;                             // guarded by mutex_
    LlamaClock::TimePoint lastUse_;            // guarded by mutex_
    std::shared_ptr<IdleWatch> idleWatch_;     // guarded by mutex_
};

// True when a socket listening on 127.0.0.1:`port` is among the descriptors
// of process `pid`.
bool ownsLoopbackListener(int pid, uint16_t port);

} // namespace qm
