#pragma once
// Which external program serves the optional model, and the one client of
// it that the process keeps. The program is looked for in a fixed order and
// never on the shell's search path: QUILLMARSH_LLAMA_SERVER, then
// QUILLMARSH_LLAMA_EMBEDDING (each when set to an executable file), then
// llama-server and llama-embedding in the "Helpers" folder beside the model
// folder (only when private to this user), then each name in turn in the
// system's tool folders. A program named llama-server gets the long-lived
// server client, any other the one-shot command-line client.
#include "GemmaEmbeddingClient.h"
#include "LlamaClock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm::EmbeddingGemmaInference {

struct BinaryLocations {
    std::optional<QString> serverVariable;
    std::optional<QString> embeddingVariable;
    QString helpersFolder;
    QStringList folders;

    // The process's environment, the helpers folder and the tool folders.
    static BinaryLocations fromProcess();
};

std::optional<QString> resolveBinary(const BinaryLocations& where = BinaryLocations::fromProcess());

// The cached client while it is ready; else a new one when the text model is
// installed and a program is found (the one it replaces is shut down);
// else none.
std::shared_ptr<GemmaEmbeddingClient> client();

// The client for a program, by its file name.
std::shared_ptr<GemmaEmbeddingClient> makeClient(const QString& executable, const QString& modelPath);

// Drops the cached client and stops what it runs (a running llama-server
// gets SIGTERM and, when it does not go, SIGKILL a few seconds later). Waits
// a bounded few seconds at most; call it when quitting and whenever the model
// stops being usable.
void shutdown();

// One line for the settings: how the model is served, or what to install.
QString statusLine(const BinaryLocations& where = BinaryLocations::fromProcess());

// Replaces the tool folders that fromProcess() gives (an empty list restores
// the system's), and the clock of the server clients client() makes (null
// restores the system's); tests only.
void setToolFoldersForTesting(const QStringList& folders);
void setClockForTesting(std::shared_ptr<LlamaClock> clock);

} // namespace qm::EmbeddingGemmaInference
