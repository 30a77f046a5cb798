#pragma once
// A client of the external program that computes the optional model's
// vectors: the one-shot llama-embedding or the long-lived llama-server.
// Every vector a client gives has 768 components and length 1.
#include <QString>

#include <stdexcept>
#include <vector>

namespace qm {

class GemmaEmbeddingError : public std::runtime_error {
public:
    enum class Kind { unavailable, badResponse, dimension, processFailed };

    static GemmaEmbeddingError unavailable(const QString& text) { return {Kind::unavailable, text, text}; }
    static GemmaEmbeddingError badResponse(const QString& text)
    {
        return {Kind::badResponse, text, QStringLiteral("Embedding helper returned unreadable output: ") + text};
    }
    static GemmaEmbeddingError dimension(qsizetype received, qsizetype expected)
    {
        GemmaEmbeddingError e(Kind::dimension, QString(),
                              QStringLiteral("Embedding dimension %1 does not match %2.").arg(received).arg(expected));
        e.received_ = received;
        e.expected_ = expected;
        return e;
    }
    static GemmaEmbeddingError processFailed(const QString& text) { return {Kind::processFailed, text, text}; }

    Kind kind() const { return kind_; }
    // The case's text (empty for dimension).
    const QString& text() const { return text_; }
    // The message the user reads.
    const QString& message() const { return message_; }
    qsizetype received() const { return received_; }
    qsizetype expected() const { return expected_; }

private:
    GemmaEmbeddingError(Kind kind, QString text, QString message)
        : std::runtime_error(message.toStdString()), kind_(kind), text_(std::move(text)), message_(std::move(message))
    {
    }

    Kind kind_;
    QString text_;
    QString message_;
    qsizetype received_ = 0;
    qsizetype expected_ = 0;
};

class GemmaEmbeddingClient {
public:
    static constexpr int kDimension = 768;

    virtual ~GemmaEmbeddingClient() = default;
    // The program is an executable file and the model file exists.
    virtual bool isReady() const = 0;
    virtual QString statusLine() const = 0;
    // One vector per text, in order; throws GemmaEmbeddingError (or, for
    // output that is not JSON, a GemmaEmbeddingError of kind badResponse).
    virtual std::vector<std::vector<float>> embed(const std::vector<QString>& texts) = 0;
    // Stops whatever the client keeps running.
    virtual void shutdown() = 0;
};

} // namespace qm
