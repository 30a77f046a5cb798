/*
 * Runs the program once per embed() call and turns what it prints into vectors of length 1.
 * embed() checks the files, joins the texts into one argument and passes the output to
 * parseOutput(), which is static and needs no client. Results belong to texts by position alone,
 * so one bad vector or a wrong count fails the whole batch with a GemmaEmbeddingError.
 */
#include "LlamaEmbeddingCLIClient.h"

#include "ProcessRunner.h"
#include "Quantizer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace qm {

namespace {

// Used both to join the texts and as the --embd-separator argument; if the two differed, the
// program would see a single text and the count test in parseOutput() would fail.
const QString kSeparator = QStringLiteral("<#embSep#>");

} // namespace

LlamaEmbeddingCLIClient::LlamaEmbeddingCLIClient(QString executable, QString modelPath)
    : executable_(std::move(executable)), modelPath_(std::move(modelPath))
{
}

bool LlamaEmbeddingCLIClient::isReady() const
{
    return ProcessRunner::isExecutableFile(executable_) && QFileInfo::exists(modelPath_);
}

QString LlamaEmbeddingCLIClient::statusLine() const
{
    return QStringLiteral("llama-embedding one-shot CLI (loads the model each call).");
}

std::vector<std::vector<float>> LlamaEmbeddingCLIClient::embed(const std::vector<QString>& texts)
{
    if (!isReady())
        throw GemmaEmbeddingError::unavailable(QStringLiteral("llama-embedding or GGUF missing"));
    // Held until the output is parsed, so one client never has two copies of the model loading at
    // once.
    std::lock_guard lock(mutex_);
    QStringList pieces;
    for (const QString& t : texts)
        pieces << t;
    const QStringList arguments{QStringLiteral("-m"),
                                modelPath_,
                                QStringLiteral("--pooling"),
                                QStringLiteral("mean"),
                                QStringLiteral("--embd-normalize"),
                                QStringLiteral("2"),
                                QStringLiteral("--embd-output-format"),
                                QStringLiteral("array"),
                                QStringLiteral("--embd-separator"),
                                kSeparator,
                                QStringLiteral("--log-disable"),
                                QStringLiteral("-ngl"),
                                QStringLiteral("99"),
                                QStringLiteral("-p"),
                                pieces.join(kSeparator)};
    const std::optional<ProcessRunner::Output> run =
        ProcessRunner::runProcess(executable_, arguments, std::nullopt, kTimeoutSeconds);
    if (!run)
        throw GemmaEmbeddingError::processFailed(QStringLiteral("Could not launch llama-embedding"));
    if (run->status != 0) {
        throw GemmaEmbeddingError::processFailed(
            !run->stderr.isEmpty() ? run->stderr : QStringLiteral("llama-embedding exited %1").arg(run->status));
    }
    return parseOutput(run->stdout, texts.size());
}

std::vector<std::vector<float>> LlamaEmbeddingCLIClient::parseOutput(const QByteArray& output, size_t expected)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        throw GemmaEmbeddingError::badResponse(QStringLiteral("non-utf8 stdout"));
    // Keeps what lies between the first '[' and the last ']', so text around the array does no
    // harm: "x [[1,2]] y" has open 2 and close 8, and the 7 characters taken are "[[1,2]]".
    const qsizetype open = text.indexOf(QLatin1Char('['));
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || close < open)
        throw GemmaEmbeddingError::badResponse(text.left(200));
    const QString json = text.mid(open, close - open + 1);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw GemmaEmbeddingError::badResponse(parseError.errorString());
    bool shaped = doc.isArray();
    const QJsonArray outer = doc.array();
    for (const QJsonValue& inner : outer) {
        if (!inner.isArray()) {
            shaped = false;
            break;
        }
        for (const QJsonValue& n : inner.toArray())
            shaped = shaped && n.isDouble();
    }
    if (!shaped)
        throw GemmaEmbeddingError::badResponse(json.left(200));
    if (size_t(outer.size()) != expected)
        throw GemmaEmbeddingError::badResponse(
            QStringLiteral("expected %1 vectors, got %2").arg(expected).arg(outer.size()));
    std::vector<std::vector<float>> vectors;
    vectors.reserve(expected);
    for (const QJsonValue& inner : outer) {
        const QJsonArray numbers = inner.toArray();
        std::vector<float> v;
        v.reserve(size_t(numbers.size()));
        for (const QJsonValue& n : numbers)
            v.push_back(float(n.toDouble()));
        if (v.size() != size_t(kDimension))
            throw GemmaEmbeddingError::dimension(qsizetype(v.size()), kDimension);
        // The promised length of 1 rests on this step, not on the program having obeyed
        // --embd-normalize.
        std::optional<std::vector<float>> unit = Quantizer::normalized(v);
        if (!unit)
            throw GemmaEmbeddingError::badResponse(QStringLiteral("zero vector"));
        vectors.push_back(std::move(*unit));
    }
    return vectors;
}

} // namespace qm
