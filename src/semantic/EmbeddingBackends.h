#pragma once
// The process-wide list of embedding backends that can be used, and which
// one is in use. The built-in backend is never registered: it is appended
// to the list whenever it exists and no registered backend claims its id.
// The chosen id lives in memory only; every start begins with the built-in
// backend until the optional model's registration is refreshed.
#include "EmbeddingBackend.h"

#include <memory>
#include <optional>
#include <vector>

namespace qm::EmbeddingBackends {

using BackendPtr = std::shared_ptr<EmbeddingBackend>;

// Adds a backend at the end, replacing any registered one with the same id.
void registerBackend(BackendPtr backend);
// The id of the backend the user chose, or none.
void setChosenID(const std::optional<QString>& id);

// The registered backends, then the built-in one when it exists and none of
// them has its id.
std::vector<BackendPtr> available();
// The chosen backend when it is available, else the built-in one, else the
// first available one; null when meaning search is off.
BackendPtr current();

// Empties the registry; tests only.
void resetForTesting();

} // namespace qm::EmbeddingBackends
