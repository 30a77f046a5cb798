/*
 * Names the model's files and builds the web addresses that belong to it. Each address starts from
 * a host setting, read anew on every call and passed through acceptedHost(), and then gets its
 * path from constants in the code. A setting can therefore move the host but not change which file
 * or revision is asked for.
 */
#include "EmbeddingGemmaManifest.h"

#include "Defaults.h"


namespace qm::EmbeddingGemmaManifest {

namespace {

const QUrl kDefaultBase(QStringLiteral("https://huggingface.co"));
const QUrl kDefaultVendor(QStringLiteral("https://ai.google.dev"));

QUrl hostFor(const Defaults& defaults, const QString& key, const QUrl& fallback)
{
    return acceptedHost(defaults.string(key, QString()), fallback);
}

QUrl withPath(QUrl base, const QString& path)
{
    // The base is taken by value, so the shared default hosts are never altered.
    base.setPath(path);
    return base;
}

} // namespace

const File& textModel()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const File f{QStringLiteral("embeddinggemma-2-Q8_0.gguf"), 309'855'456, QString(), true,
                        QStringLiteral("Text embeddings")};
    return f;
}

const File& mediaProjector()
{
    static const File f{QStringLiteral("mmproj-embeddinggemma-2-Q8_0.gguf"), 554'821'056, QString(), false,
                        QStringLiteral("Image and audio projector")};
    return f;
}

std::vector<File> files(bool includeMedia)
{
    std::vector<File> out{textModel()};
    if (includeMedia)
        out.push_back(mediaProjector());
    return out;
}

QUrl File::url(const Defaults& defaults) const
{
    QUrl u = withPath(hostFor(defaults, QStringLiteral("embeddingGemmaBaseURL"), kDefaultBase),
                      QLatin1Char('/') + repository + QStringLiteral("/resolve/") + revision + QLatin1Char('/') + name);
    u.setQuery(QStringLiteral("download=true"));
    return u;
}

QUrl modelCardURL(const Defaults& defaults)
{
    return withPath(hostFor(defaults, QStringLiteral("embeddingGemmaBaseURL"), kDefaultBase),
                    QStringLiteral("/google/embeddinggemma-2"));
}

QUrl prohibitedUseURL(const Defaults& defaults)
{
    return withPath(hostFor(defaults, QStringLiteral("embeddingGemmaVendorURL"), kDefaultVendor),
                    QStringLiteral("/gemma/prohibited_use_policy"));
}

QUrl acceptedHost(const QString& setting, const QUrl& fallback)
{
    const QUrl u(setting.trimmed(), QUrl::StrictMode);
    // An address carrying a user name or password is refused whole, not stripped of it.
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty())
        return fallback;
    const QString scheme = u.scheme().toLower();
    const QString host = u.host().toLower();
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1")
                          || (host.startsWith(QLatin1String("127.")) && host.count(QLatin1Char('.')) == 3);
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback))
        return fallback;
    // Rebuilding from parts drops the path, query and fragment: a mirror given with port 8443 and
    // path /x keeps its port and loses /x. With no port given, port() is -1, which leaves it unset
    // here too.
    QUrl out;
    out.setScheme(scheme);
    out.setHost(u.host());
    out.setPort(u.port());
    return out;
}

} // namespace qm::EmbeddingGemmaManifest
