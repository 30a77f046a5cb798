#pragma once
// Keeps the backend registry in step with the optional model: registered
// once it is ready (consent given, text model installed, program found),
// chosen while the user prefers it, and otherwise the built-in backend in
// use and the model's program stopped. Nothing is remembered here; every
// refresh reads the settings and the disk again.
namespace qm {

class Defaults;

namespace EmbeddingGemmaRuntime {

// Call at start (before the first meaning search or indexing) and after
// every change of "embeddingGemmaLicenseAccepted" or "preferEmbeddingGemma",
// a finished download and an uninstall. Main thread; never fails. May wait a
// few seconds when it has to stop a running server.
void refreshRegistration(const Defaults& defaults);
void refreshRegistration();

} // namespace EmbeddingGemmaRuntime

} // namespace qm
