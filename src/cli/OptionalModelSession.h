#pragma once
// For the length of a command that embeds text: the optional model is
// registered (and chosen, when preferred) as the application does at start,
// and a llama-server started for the command is stopped when it ends.
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaRuntime.h"

namespace qm::cli {

class OptionalModelSession {
public:
    OptionalModelSession() { EmbeddingGemmaRuntime::refreshRegistration(); }
    ~OptionalModelSession() { EmbeddingGemmaInference::shutdown(); }
    OptionalModelSession(const OptionalModelSession&) = delete;
    OptionalModelSession& operator=(const OptionalModelSession&) = delete;
};

} // namespace qm::cli
