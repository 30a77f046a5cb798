#pragma once
// Fetches the optional model's files into the model folder: each file is
// streamed into "<name>.partial" through one 256 KiB buffer and hashed as it
// arrives, and only once its size and its SHA-256 both match the manifest is
// it renamed to its final name, so a crash, a quit or a wrong body can leave
// at most a partial file, which the next attempt at that file removes.
// Nothing is ever resumed. A file at its final name may still have been
// damaged on the disk since, so every run hashes the installed files it
// covers again ("Verifying <name>") and fetches one that no longer matches;
// "Already installed" is only said of files proven in that run.
//
// A run blocks the calling thread and runs its own network access and event
// loop there, so it belongs on a worker thread (or on the main thread of a
// command). It refuses to start without the user's consent, without real
// digests in the manifest, with a download host that is neither HTTPS nor
// loopback, without enough free space, and while another run is going on in
// the process (two runs would share the partial files).
#include "EmbeddingGemmaManifest.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

class Defaults;

struct EmbeddingGemmaProgress {
    QString phase;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;

    bool operator==(const EmbeddingGemmaProgress&) const = default;
};

class EmbeddingGemmaDownloadError : public std::runtime_error {
public:
    enum class Kind {
        lowDisk,
        badChecksum,
        http,
        incomplete,
        licenseRequired,
        cancelled,
        // A failure of the transfer itself (connection, time-out, redirect),
        // with the network layer's own text.
        network,
        // The build carries no real digest for a file.
        unpinned,
        // The configured download host is neither HTTPS nor loopback.
        unsafeHost,
        alreadyRunning,
    };

    static EmbeddingGemmaDownloadError lowDisk(int64_t freeBytes, int64_t neededBytes);
    static EmbeddingGemmaDownloadError badChecksum(const QString& name);
    static EmbeddingGemmaDownloadError http(int status);
    static EmbeddingGemmaDownloadError incomplete(const QString& name, int64_t received, int64_t expected);
    static EmbeddingGemmaDownloadError licenseRequired();
    static EmbeddingGemmaDownloadError cancelled();
    static EmbeddingGemmaDownloadError network(const QString& text);
    static EmbeddingGemmaDownloadError unpinned(const QString& name);
    static EmbeddingGemmaDownloadError unsafeHost();
    static EmbeddingGemmaDownloadError alreadyRunning();

    Kind kind() const { return kind_; }
    // The user's message, as what() gives it in UTF-8.
    QString message() const { return message_; }
    // The file concerned (badChecksum, incomplete, unpinned), else empty.
    QString name() const { return name_; }
    int status() const { return status_; }
    int64_t received() const { return received_; }
    int64_t expected() const { return expected_; }
    // Free and needed bytes of lowDisk.
    int64_t freeBytes() const { return received_; }
    int64_t neededBytes() const { return expected_; }

private:
    EmbeddingGemmaDownloadError(Kind kind, const QString& message);

    Kind kind_;
    QString message_;
    QString name_;
    int status_ = 0;
    int64_t received_ = 0;
    int64_t expected_ = 0;
};

namespace EmbeddingGemmaDownloader {

using Manifest = std::vector<EmbeddingGemmaManifest::File>;

// What a run reads from its surroundings; the defaults are the program's.
struct Environment {
    // Consent and the download host; null: Defaults::shared().
    const Defaults* defaults = nullptr;
    // The files of a run for includeMedia; empty: the build's manifest.
    std::function<Manifest(bool includeMedia)> files;
    // Free bytes on the volume of a path; empty: the file system's answer.
    std::function<std::optional<int64_t>(const QString& path)> freeBytes;
    // No data for this long fails the file; so does the whole file taking
    // longer than the second.
    std::chrono::milliseconds transferTimeout{60'000};
    std::chrono::milliseconds fileTimeout{21'600'000};
};

inline constexpr int64_t kBufferBytes = 262'144;
inline constexpr int64_t kDiskMargin = 50'000'000;

// True for 64 lower-case hexadecimal digits: a digest a file can be proven
// against. The build's unpinned placeholder (empty) is not one.
bool isPinned(const QString& sha256);

// Proves what `files(includeMedia)` names and is installed, then fetches
// what is missing or failed the proof.
// `isCancelled` is polled for every received chunk (and a few times a second
// while nothing arrives); `onProgress` is called on the calling thread.
// Throws EmbeddingGemmaDownloadError, or the file system's
// std::filesystem::filesystem_error / std::system_error.
void run(bool includeMedia, const std::function<bool()>& isCancelled,
         const std::function<void(const EmbeddingGemmaProgress&)>& onProgress, const Environment& environment = {});

} // namespace EmbeddingGemmaDownloader

} // namespace qm
