#pragma once
// What the optional embedding model consists of: its two files at one pinned
// revision of their public repository, with the size and digest that prove a
// downloaded file is the published one. The weights never ship with the
// program; the user downloads them on demand.
//
// The hosts of the model-hosting site and of the vendor's pages are settings
// ("embeddingGemmaBaseURL", "embeddingGemmaVendorURL"), so that a mirror or a
// local test server can stand in. Only HTTPS is taken from them, except on a
// loopback address; anything else falls back to the default host.
#include <QString>
#include <QUrl>

#include <cstdint>
#include <vector>

namespace qm {

class Defaults;

namespace EmbeddingGemmaManifest {

struct File {
    QString name;
    int64_t bytes = 0;
    // 64 lower-case hexadecimal characters; empty while not pinned.
    QString sha256;
    bool required = false;
    QString role;

    bool operator==(const File&) const = default;

    // The download address at the pinned revision, on the configured host.
    QUrl url(const Defaults& defaults) const;
};

inline const QString repository = QStringLiteral("ggml-org/embeddinggemma-2-GGUF");
inline const QString revision = QStringLiteral("bfcd298762cc34d0357ece5ebdd31791a3a374d8");

// The digests are not pinned yet: the published files have to be hashed
// once from a machine that can reach the site. Until then they stay empty
// and a downloader must refuse to trust what it fetched.
const File& textModel();
const File& mediaProjector();

// The files a download concerns: the text model, then the projector when
// asked for.
std::vector<File> files(bool includeMedia);

QUrl modelCardURL(const Defaults& defaults);
QUrl prohibitedUseURL(const Defaults& defaults);

// The host setting's value when it is an HTTPS address, or an HTTP address
// of a loopback host; otherwise `fallback`. Only scheme, host and port count.
QUrl acceptedHost(const QString& setting, const QUrl& fallback);

} // namespace EmbeddingGemmaManifest

} // namespace qm
