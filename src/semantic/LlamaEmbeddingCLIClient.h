#pragma once
// The one-shot client: llama-embedding runs once per request, loads the
// model, embeds every text (joined with a separator it splits at) and prints
// one JSON array of vectors. Slow to start, so the server client is chosen
// whenever llama-server is found; this one keeps nothing running.
#include "GemmaEmbeddingClient.h"

#include <QByteArray>

#include <mutex>

namespace qm {

class LlamaEmbeddingCLIClient final : public GemmaEmbeddingClient {
public:
    static constexpr double kTimeoutSeconds = 300;

    LlamaEmbeddingCLIClient(QString executable, QString modelPath);

    bool isReady() const override;
    QString statusLine() const override;
    std::vector<std::vector<float>> embed(const std::vector<QString>& texts) override;
    void shutdown() override {}

    // The vectors in a run's standard output, for `expected` texts.
    static std::vector<std::vector<float>> parseOutput(const QByteArray& output, size_t expected);

private:
    const QString executable_;
    const QString modelPath_;
    std::mutex mutex_; // held for each whole run
};

} // namespace qm
