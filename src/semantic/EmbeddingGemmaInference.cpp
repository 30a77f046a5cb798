/*
 * Holds the one client the process keeps for the optional model and decides which program backs
 * it. client() tries the cached object, then the model file on disk, then the program search, and
 * makeClient() picks the class by file name. liveMutex guards the cache and foldersMutex the test
 * overrides. client() takes foldersMutex while it holds liveMutex, through fromProcess() and
 * makeClient(), so no code may lock them in the opposite order.
 */
#include "EmbeddingGemmaInference.h"

#include "EmbeddingGemmaStore.h"
#include "LlamaEmbeddingCLIClient.h"
#include "LlamaServerEmbeddingClient.h"
#include "ProcessRunner.h"
#include "ReadmeLocation.h"

#include <QFileInfo>

#include <mutex>

namespace qm::EmbeddingGemmaInference {

namespace {

std::mutex liveMutex;
std::shared_ptr<GemmaEmbeddingClient> live; // guarded by liveMutex

std::mutex foldersMutex;
QStringList testFolders;             // guarded by foldersMutex
std::shared_ptr<LlamaClock> testClock; // guarded by foldersMutex

// Keeps an unset variable (nullopt) apart from one set to nothing; resolveBinary() skips both.
std::optional<QString> variable(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// The whole file name must match: a program called llama-server-cuda gets the one-shot client.
bool namesServer(const QString& path)
{
    return QFileInfo(path).fileName() == QLatin1String("llama-server");
}

} // namespace

BinaryLocations BinaryLocations::fromProcess()
{
    BinaryLocations where;
    where.serverVariable = variable("QUILLMARSH_LLAMA_SERVER");
    where.embeddingVariable = variable("QUILLMARSH_LLAMA_EMBEDDING");
    where.helpersFolder = EmbeddingGemmaStore::helpersFolder();
    std::lock_guard lock(foldersMutex);
    where.folders = testFolders.isEmpty() ? ProcessRunner::searchFolders() : testFolders;
    return where;
}

std::optional<QString> resolveBinary(const BinaryLocations& where)
{
    // A variable that does not name an executable file is passed over silently and the search goes
    // on, so a stale setting does not block the later places.
    for (const auto& v : {where.serverVariable, where.embeddingVariable}) {
        if (v && !v->isEmpty() && ProcessRunner::isExecutableFile(*v))
            return *v;
    }
    if (!where.helpersFolder.isEmpty()) {
        // The parent of the helpers folder is where the trust walk ends, so the program, its
        // folder and that parent must each pass.
        const QString models = QFileInfo(where.helpersFolder).path();
        for (const char* name : {"llama-server", "llama-embedding"}) {
            const QString path = where.helpersFolder + QLatin1Char('/') + QLatin1String(name);
            if (ProcessRunner::isExecutableFile(path) && EmbeddingGemmaStore::isTrusted(path, models))
                return path;
        }
    }
    return ProcessRunner::which({QStringLiteral("llama-server"), QStringLiteral("llama-embedding")}, where.folders);
}

std::shared_ptr<GemmaEmbeddingClient> makeClient(const QString& executable, const QString& modelPath)
{
    if (namesServer(executable)) {
        std::shared_ptr<LlamaClock> clock;
        {
            // The pointer is copied under the lock and used after it, so a clock swapped meanwhile
            // stays alive for this client.
            std::lock_guard lock(foldersMutex);
            clock = testClock;
        }
        return LlamaServerEmbeddingClient::create(executable, modelPath, clock ? clock : LlamaClock::system());
    }
    return std::make_shared<LlamaEmbeddingCLIClient>(executable, modelPath);
}

std::shared_ptr<GemmaEmbeddingClient> client()
{
    // Declared outside the locked block, so that the old client is still held here once liveMutex
    // is released.
    std::shared_ptr<GemmaEmbeddingClient> replaced;
    std::shared_ptr<GemmaEmbeddingClient> made;
    {
        std::lock_guard lock(liveMutex);
        // A client that is no longer ready stays in the cache until a replacement exists. If one
        // of the returns below gives null, shutdown() can still find and stop it.
        if (live && live->isReady())
            return live;
        if (EmbeddingGemmaStore::status(EmbeddingGemmaManifest::textModel())
            != EmbeddingGemmaStore::FileStatus::installed())
            return nullptr;
        const std::optional<QString> binary = resolveBinary();
        if (!binary)
            return nullptr;
        made = makeClient(*binary, EmbeddingGemmaStore::root() + QLatin1Char('/')
                                       + EmbeddingGemmaManifest::textModel().name);
        replaced = std::exchange(live, made);
    }
    // Stopped outside the lock: a server may take a few seconds to go.
    if (replaced)
        replaced->shutdown();
    return made;
}

void shutdown()
{
    std::shared_ptr<GemmaEmbeddingClient> taken;
    {
        std::lock_guard lock(liveMutex);
        // The cache is emptied before the stop, so a client() call made meanwhile builds a new
        // client instead of getting the one that is going away. Callers still holding the old
        // pointer keep the object, but not its program.
        taken = std::exchange(live, nullptr);
    }
    if (taken)
        taken->shutdown();
}

QString statusLine(const BinaryLocations& where)
{
    // Runs the same lookup as client() but neither creates nor starts anything, so "Ready" speaks
    // of files found, not of a running program.
    const std::optional<QString> binary = resolveBinary(where);
    if (!binary) {
        QStringList searched;
        if (!where.helpersFolder.isEmpty())
            searched << where.helpersFolder;
        searched << where.folders;
        return QStringLiteral("Install llama.cpp so `llama-server` (preferred) or `llama-embedding` is in ")
               + searched.join(QStringLiteral(", "))
               + QStringLiteral(", or set QUILLMARSH_LLAMA_SERVER / QUILLMARSH_LLAMA_EMBEDDING. "
                                "See \"The optional model and llama.cpp\" in ")
               + ReadmeLocation::path() + QStringLiteral(".");
    }
    const QString name = QFileInfo(*binary).fileName();
    if (EmbeddingGemmaStore::status(EmbeddingGemmaManifest::textModel())
        == EmbeddingGemmaStore::FileStatus::installed())
        return QStringLiteral("Ready via ") + name + QStringLiteral(" (text embeddings).");
    return QStringLiteral("Found ") + name + QStringLiteral("; download the text model to use it.");
}

void setToolFoldersForTesting(const QStringList& folders)
{
    // Counts from the next fromProcess() call; a client already cached keeps its program.
    std::lock_guard lock(foldersMutex);
    testFolders = folders;
}

} // namespace qm::EmbeddingGemmaInference

namespace qm::EmbeddingGemmaInference {

void setClockForTesting(std::shared_ptr<LlamaClock> clock)
{
    // Reaches only server clients made afterwards, since makeClient() hands the clock over at
    // creation.
    std::lock_guard lock(foldersMutex);
    testClock = std::move(clock);
}

} // namespace qm::EmbeddingGemmaInference
