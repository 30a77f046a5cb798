/*
 * Fetches the model files that are missing or damaged into the store's folder, one run at a time
 * in the process. run() makes every refusal it can before the first transfer (license, checksums,
 * address, disk space), hashes the installed copies again, and hands each file still needed to
 * download(). That streams into a partial file inside a local event loop, whose callbacks only
 * record why they stopped; cleaning up and throwing happen after the loop. A file gets its final
 * name only once its size and digest match, so files finished before a failure stay valid for the
 * next run.
 */
#include "EmbeddingGemmaDownloader.h"

#include "Defaults.h"
#include "DiskSpace.h"
#include "EmbeddingGemmaStore.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qm {

EmbeddingGemmaDownloadError::EmbeddingGemmaDownloadError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message)
{
}

// Uses the two byte fields for another pair of numbers: received_ holds the free bytes and
// expected_ the needed ones.
EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::lowDisk(int64_t freeBytes, int64_t neededBytes)
{
    EmbeddingGemmaDownloadError e(Kind::lowDisk, DiskSpace::Low{freeBytes, neededBytes}.message());
    e.received_ = freeBytes;
    e.expected_ = neededBytes;
    return e;
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::badChecksum(const QString& name)
{
    EmbeddingGemmaDownloadError e(Kind::badChecksum,
                                  QStringLiteral("Checksum failed for ") + name
                                      + QStringLiteral(". The file was removed; try again."));
    e.name_ = name;
    return e;
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::http(int status)
{
    EmbeddingGemmaDownloadError e(Kind::http, QStringLiteral("Download failed (HTTP %1).").arg(status));
    e.status_ = status;
    return e;
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::incomplete(const QString& name, int64_t received,
                                                                    int64_t expected)
{
    EmbeddingGemmaDownloadError e(Kind::incomplete, QStringLiteral("Incomplete download of %1 (%2 of %3 bytes).")
                                                        .arg(name, QString::number(received),
                                                             QString::number(expected)));
    e.name_ = name;
    e.received_ = received;
    e.expected_ = expected;
    return e;
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::licenseRequired()
{
    return {Kind::licenseRequired, QStringLiteral("Accept the EmbeddingGemma license notice before downloading.")};
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::cancelled()
{
    return {Kind::cancelled, QStringLiteral("Download cancelled.")};
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::network(const QString& text)
{
    return {Kind::network, text};
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::unpinned(const QString& name)
{
    EmbeddingGemmaDownloadError e(Kind::unpinned, QStringLiteral("No checksum is pinned for ") + name
                                                      + QStringLiteral(" in this build; the download is refused."));
    e.name_ = name;
    return e;
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::unsafeHost()
{
    return {Kind::unsafeHost, QStringLiteral("The model download address is neither HTTPS nor on this computer; "
                                             "the download is refused.")};
}

EmbeddingGemmaDownloadError EmbeddingGemmaDownloadError::alreadyRunning()
{
    return {Kind::alreadyRunning, QStringLiteral("A download is already running.")};
}

namespace EmbeddingGemmaDownloader {

namespace {

using File = EmbeddingGemmaManifest::File;
using Report = std::function<void(const EmbeddingGemmaProgress&)>;

std::atomic<bool> aRunIsGoing{false};

// Holds the process-wide flag for the length of one run. If the constructor throws, the destructor
// does not run, so a refused second run cannot clear the flag of the first.
class RunFlag {
public:
    RunFlag()
    {
        bool expected = false;
        // Test and set are one atomic step; with a separate load and store, two runs starting
        // together could both see false.
        if (!aRunIsGoing.compare_exchange_strong(expected, true))
            throw EmbeddingGemmaDownloadError::alreadyRunning();
    }
    ~RunFlag() { aRunIsGoing = false; }
    RunFlag(const RunFlag&) = delete;
    RunFlag& operator=(const RunFlag&) = delete;
};

void removeQuietly(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// Must directly follow the failed call, since any other system call in between may change errno.
[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// write() may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the
// remaining 6. A signal that interrupts it before any byte is written just leads to another try.
void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("write");
        }
        data += n;
        size -= size_t(n);
    }
}

bool isRedirectFailure(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::InsecureRedirectError || e == QNetworkReply::TooManyRedirectsError;
}

int statusOf(const QNetworkReply& reply)
{
    // Without an HTTP status the attribute is empty and this gives 0, which callers take as
    // "unknown" and not as a failure.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Bundles what every download of one run shares. Apart from the folder these are references, so it
// must not outlive the run() call that fills it.
struct Run {
    const Defaults& defaults;
    const Environment& environment;
    const std::function<bool()>& isCancelled;
    const Report& onProgress;
    QString folder;
};

// One file into place: streamed to the partial file and hashed on the way,
// then proven by size and digest, and only then renamed.
void download(const File& file, int64_t baseDone, int64_t total, const Run& run)
{
    // The partial file lies beside its destination because rename() cannot move a file across file
    // systems. One left by an earlier attempt is deleted, not resumed: the digest has to see the
    // file from its first byte.
    const QString destination = run.folder + QLatin1Char('/') + file.name;
    const QString partial = destination + QStringLiteral(".partial");
    removeQuietly(partial);

    QNetworkAccessManager manager;
    // Redirects are followed, but one leading from HTTPS to plain HTTP ends the reply with
    // InsecureRedirectError.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(file.url(run.defaults));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Limits the time without any data moving. A server that keeps trickling bytes never reaches
    // this limit; the file timer further down bounds the transfer as a whole.
    request.setTransferTimeout(int(run.environment.transferTimeout.count()));

    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before the unique_ptr does so again.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Without a bound the reply would hold whatever the socket delivers.
    reply->setReadBufferSize(kBufferBytes);

    enum class Stop { none, cancelled, fileTimeout, http, failed };
    Stop stop = Stop::none;
    int httpStatus = 0;
    std::exception_ptr failure;
    int fd = -1;
    int64_t written = 0;
    std::vector<char> buffer(static_cast<size_t>(kBufferBytes));
    size_t used = 0;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);

    QEventLoop loop;
    // The first reason wins and later ones are ignored. It is recorded before abort(), because
    // aborting emits finished and the handlers must already see why.
    auto halt = [&](Stop why) {
        if (stop != Stop::none)
            return;
        stop = why;
        // A reply that failed by itself is ending already; aborting it again
        // would report its error twice.
        if (reply->error() == QNetworkReply::NoError)
            reply->abort();
    };
    // Writes and hashes the same bytes in the same order, so the digest is ready with the last
    // write. The file must already be open, which begin() sees to. With a file size of 100, 96
    // bytes written and 8 in the buffer, the sum of 104 is refused before anything reaches the
    // disk.
    auto flush = [&] {
        if (used == 0)
            return;
        // A body longer than the file we asked for can only be the wrong
        // file: it is stopped as soon as it passes the size, rather than
        // letting a server fill the disk for hours.
        if (written + int64_t(used) > file.bytes)
            throw EmbeddingGemmaDownloadError::incomplete(file.name, written + int64_t(used), file.bytes);
        writeAll(fd, buffer.data(), used);
        EVP_DigestUpdate(digest.get(), buffer.data(), used);
        written += int64_t(used);
        used = 0;
        run.onProgress({QStringLiteral("Downloading ") + file.name, baseDone + written, total});
    };
    // Opens the partial file once the answer is known to be a success.
    auto begin = [&] {
        if (fd >= 0)
            return true;
        const int status = statusOf(*reply);
        if (status != 0 && !isSuccess(status)) {
            // Not aborted: the reply reports its own error for the status
            // next, and an error page is small; its body is read and dropped.
            httpStatus = status;
            stop = Stop::http;
            return false;
        }
        fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throwErrno("open");
        return true;
    };
    auto drain = [&] {
        while (reply->bytesAvailable() > 0) {
            // Appends behind the bytes already held. A full buffer is flushed at once, so there is
            // always room here and a read of zero bytes cannot come from a full buffer. A
            // part-filled buffer waits for the next delivery or for the flush after the loop.
            const qint64 n = reply->read(buffer.data() + used, qint64(buffer.size() - used));
            if (n <= 0)
                break;
            used += size_t(n);
            if (used == buffer.size())
                flush();
        }
    };
    // No exception may cross the event loop: it is kept and rethrown after.
    auto guarded = [&](auto&& body) {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
            halt(Stop::failed);
        }
    };

    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // An error page left unread would fill the bounded read buffer and could keep the reply
        // from finishing.
        if (stop == Stop::http)
            reply->skip(reply->bytesAvailable());
        if (stop != Stop::none)
            return;
        guarded([&] {
            if (run.isCancelled()) {
                halt(Stop::cancelled);
                return;
            }
            if (begin())
                drain();
        });
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // Cancelling must not wait for data that may never come.
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        guarded([&] {
            if (run.isCancelled())
                halt(Stop::cancelled);
        });
    });
    cancelPoll.start(100);
    QTimer fileTimer;
    fileTimer.setSingleShot(true);
    QObject::connect(&fileTimer, &QTimer::timeout, &loop, [&] { halt(Stop::fileTimeout); });
    fileTimer.start(run.environment.fileTimeout);

    // A reply that has already finished will not emit the signal again, so entering the loop then
    // would wait for a quit that never comes.
    if (!reply->isFinished())
        loop.exec();
    cancelPoll.stop();
    fileTimer.stop();

    // The reply ended without being stopped from here. A refused redirect is sorted out first: its
    // status, such as 302, lies outside 200 to 299 and would otherwise be reported as a plain HTTP
    // failure.
    if (stop == Stop::none) {
        const QNetworkReply::NetworkError error = reply->error();
        const int status = statusOf(*reply);
        if (!isRedirectFailure(error) && status != 0 && !isSuccess(status)) {
            httpStatus = status;
            stop = Stop::http;
        } else if (error != QNetworkReply::NoError) {
            // Qt ends a reply that got no data within its transfer time-out
            // as if it had been cancelled, and says so; we cancelled nothing.
            const QString text = error == QNetworkReply::OperationCanceledError
                                     ? QStringLiteral("The download of ") + file.name
                                           + QStringLiteral(" stalled and was stopped.")
                                     : reply->errorString();
            if (fd >= 0)
                ::close(fd);
            // The partial file stays; the next attempt at this file removes it.
            throw EmbeddingGemmaDownloadError::network(text);
        } else {
            // Picks up what is still in the reply and in the part-filled buffer. begin() is needed
            // again because an empty body never triggers readyRead, so the file may not be open
            // yet. A failure in here sets the stop reason, and the switch below deals with it.
            guarded([&] {
                if (begin()) {
                    drain();
                    flush();
                }
            });
        }
    }

    // Every case but none closes the file and throws, so the code after the switch can rely on an
    // open file. A time-out leaves the partial file behind, which the next attempt deletes before
    // it starts.
    switch (stop) {
    case Stop::none:
        break;
    case Stop::cancelled:
        if (fd >= 0)
            ::close(fd);
        removeQuietly(partial);
        throw EmbeddingGemmaDownloadError::cancelled();
    case Stop::http:
        if (fd >= 0) {
            ::close(fd);
            removeQuietly(partial);
        }
        throw EmbeddingGemmaDownloadError::http(httpStatus);
    case Stop::fileTimeout:
        if (fd >= 0)
            ::close(fd);
        throw EmbeddingGemmaDownloadError::network(QStringLiteral("The download of ") + file.name
                                                   + QStringLiteral(" took too long and was stopped."));
    case Stop::failed:
        if (fd >= 0) {
            ::close(fd);
            removeQuietly(partial);
        }
        std::rethrow_exception(failure);
    }

    // The data must be on the disk before the name says the file is whole.
    if (::fsync(fd) != 0) {
        // Saved first because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "fsync");
    }
    if (::close(fd) != 0)
        throwErrno("close");
    // Checked ahead of the digest so that a short file is reported as incomplete, with its byte
    // counts, and not as a checksum failure.
    if (written != file.bytes) {
        removeQuietly(partial);
        throw EmbeddingGemmaDownloadError::incomplete(file.name, written, file.bytes);
    }
    run.onProgress({QStringLiteral("Verifying ") + file.name, baseDone + file.bytes, total});
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), sum, &length);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sum), int(length)).toHex());
    // toHex() writes lower-case digits and the comparison is exact, which is why isPinned()
    // accepts lower case only.
    if (hex != file.sha256) {
        removeQuietly(partial);
        throw EmbeddingGemmaDownloadError::badChecksum(file.name);
    }
    // rename() replaces an old incomplete copy in one step, so the final name
    // never goes missing or half-written in between.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0)
        throwErrno("rename");
}

} // namespace

bool isPinned(const QString& sha256)
{
    // A SHA-256 digest has 32 bytes, hence 64 hex digits. The anchors cover the whole string, so
    // even a trailing line break is refused.
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return hex.match(sha256).hasMatch();
}

void run(bool includeMedia, const std::function<bool()>& isCancelled,
         const std::function<void(const EmbeddingGemmaProgress&)>& onProgress, const Environment& environment)
{
    // Comes first, so a second run is refused before it touches a file. It is held until run()
    // returns or throws, so calling run() from one of the callbacks fails too.
    const RunFlag flag;
    const Defaults& defaults = environment.defaults ? *environment.defaults : Defaults::shared();
    if (!defaults.boolean(QStringLiteral("embeddingGemmaLicenseAccepted"), false))
        throw EmbeddingGemmaDownloadError::licenseRequired();

    const Manifest files =
        environment.files ? environment.files(includeMedia) : EmbeddingGemmaManifest::files(includeMedia);
    // All files are checked before the first is fetched, so one missing checksum refuses the whole
    // set instead of failing halfway.
    for (const File& f : files)
        if (!isPinned(f.sha256))
            throw EmbeddingGemmaDownloadError::unpinned(f.name);

    // File::url falls back to the default host for a setting it does not
    // accept; a setting the user made must not be silently replaced.
    const QString base = defaults.string(QStringLiteral("embeddingGemmaBaseURL"), QString()).trimmed();
    // The empty URL is passed as the fallback, so an empty answer means the setting was refused.
    // An empty setting is fine and leaves the default host in use.
    if (!base.isEmpty() && EmbeddingGemmaManifest::acceptedHost(base, QUrl()).isEmpty())
        throw EmbeddingGemmaDownloadError::unsafeHost();

    EmbeddingGemmaStore::ensureDirectory();
    const QString folder = EmbeddingGemmaStore::root();

    Manifest installed;
    int64_t installedBytes = 0;
    for (const File& f : files) {
        if (EmbeddingGemmaStore::status(f) == EmbeddingGemmaStore::FileStatus::installed()) {
            installed.push_back(f);
            installedBytes += f.bytes;
        }
    }
    // A file of the right size was proven when it took its name, but the
    // disk may have damaged it since: each one is proven again, and one that
    // fails is removed and fetched like a missing file.
    int64_t verified = 0;
    for (const File& f : installed) {
        if (isCancelled())
            throw EmbeddingGemmaDownloadError::cancelled();
        // This pass counts against the installed bytes, not the download total: with installed
        // files of 300 and 100 bytes it reports 0 of 400, then 300 of 400.
        onProgress({QStringLiteral("Verifying ") + f.name, verified, installedBytes});
        const QString path = folder + QLatin1Char('/') + f.name;
        if (EmbeddingGemmaStore::sha256(path) != f.sha256)
            removeQuietly(path);
        verified += f.bytes;
    }

    // The status is asked anew, not taken from the first pass, so that a damaged copy removed just
    // above is now selected and its size counted.
    Manifest selected;
    int64_t total = 0;
    for (const File& f : files) {
        if (EmbeddingGemmaStore::status(f) != EmbeddingGemmaStore::FileStatus::installed()) {
            selected.push_back(f);
            total += f.bytes;
        }
    }

    const std::optional<int64_t> free =
        environment.freeBytes ? environment.freeBytes(folder) : DiskSpace::freeBytes(folder);
    if (const std::optional<DiskSpace::Low> low = DiskSpace::check(free, total + kDiskMargin, defaults))
        throw EmbeddingGemmaDownloadError::lowDisk(low->free, low->needed);

    if (selected.empty()) {
        onProgress({QStringLiteral("Already installed"), 0, total});
        onProgress({QStringLiteral("Already installed"), total, std::max<int64_t>(total, 1)});
        return;
    }
    onProgress({QStringLiteral("Starting"), 0, total});

    const Run context{defaults, environment, isCancelled, onProgress, folder};
    // Bytes of the files already finished, added to each file's own count so that progress runs
    // over the whole set. With files of 300 and 100 bytes, 50 bytes into the second reads 350 of
    // 400.
    int64_t done = 0;
    for (const File& f : selected) {
        if (isCancelled())
            throw EmbeddingGemmaDownloadError::cancelled();
        onProgress({QStringLiteral("Downloading ") + f.name, done, total});
        download(f, done, total, context);
        done += f.bytes;
    }
    onProgress({QStringLiteral("Ready"), total, std::max<int64_t>(total, 1)});
}

} // namespace EmbeddingGemmaDownloader

} // namespace qm
