#pragma once
// The folder that holds the optional model's files, and what state each file
// is in. Nothing here keeps state between calls or caches an answer: the
// settings section redraws from it and the backend asks it before every
// client, so each call looks at the disk again (one stat per file, never a
// hash).
//
// The folder is "Quillmarsh/Models/EmbeddingGemma-2" in the XDG data home.
// Without a home the model does not move to the shared temporary folder,
// where another user could plant a model or a helper we would then run: it
// lives in a private folder of this user instead (made 0700, refused when
// someone else owns it or others may write it), and without one there is no
// model folder at all. For the same reason files and helpers under "Models"
// that another user owns, or that group or others may write, are passed over
// as if they were not there.
#include "EmbeddingGemmaManifest.h"

#include <QString>

#include <cstdint>

namespace qm {

class Defaults;

namespace EmbeddingGemmaStore {

struct FileStatus {
    enum class State { notInstalled, installed, incomplete };
    State state = State::notInstalled;
    // The size found when incomplete; -1 when it could not be read.
    int64_t bytes = 0;

    static FileStatus notInstalled() { return {}; }
    static FileStatus installed() { return {State::installed, 0}; }
    static FileStatus incomplete(int64_t bytes) { return {State::incomplete, bytes}; }
    bool operator==(const FileStatus&) const = default;
};

// "<data home>/Quillmarsh/Models", or the private fallback; empty when
// neither can be had.
QString modelsFolder();
// The same choice for a given data home (empty: none) and a home folder
// from the password database, where the private fallback is made.
QString modelsFolderFor(const QString& dataHome, const QString& privateHome);

// The model folder and the helpers folder beside it; empty without a
// models folder. Neither is created here.
QString root();
QString helpersFolder();

FileStatus status(const EmbeddingGemmaManifest::File& file);
// Consent given, the text model installed and an embedding program found,
// tested in that order; without consent nothing on disk is looked at.
bool readyForQueries(const Defaults& defaults);

// Removes the model folder with everything in it; a missing folder is no
// error. Throws std::filesystem::filesystem_error.
void uninstall();
// Creates the model folder and its parents. Throws
// std::filesystem::filesystem_error, also when there is no models folder.
void ensureDirectory();

// The file's SHA-256 as 64 lower-case hexadecimal characters, read in 1 MiB
// pieces. Throws std::system_error when the file cannot be opened or read.
QString sha256(const QString& path);

// True when `path` and every folder above it up to and including
// `modelsFolder` belong to this user and are not writable by group or
// others. False for anything that does not exist or lies outside it.
bool isTrusted(const QString& path, const QString& modelsFolder);

} // namespace EmbeddingGemmaStore

} // namespace qm
