#include "FileHasher.h"

#include "FileNames.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::FileHasher {

namespace {

// Never blocks on a FIFO or a device (O_NONBLOCK), and does not write access
// times back to catalogued media where we may ask for that (O_NOATIME needs
// us to own the file, so fall back without it).
int openRegularFile(const QString& path)
{
    const QByteArray native = FileNames::toNative(path);
    const int base = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(native.constData(), base | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(native.constData(), base);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); } // a failed close does not change the result
};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Reads up to `length` bytes at `offset`, retrying short reads so a slow or
// network file system gives the same bytes as a local disk. Returns the
// count read (less only at end of file) or -1 on failure.
ssize_t readBlock(int fd, unsigned char* buffer, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer + done, length - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// OpenSSL 3 looks EVP_sha256() up in its provider store on every use,
// under a write lock that all capture threads share; a digest fetched once
// is only reference-counted.
const EVP_MD* sha256()
{
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

QString hex(const unsigned char* digest, unsigned int length)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(int(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.append(QLatin1Char(digits[digest[i] >> 4]));
        out.append(QLatin1Char(digits[digest[i] & 0x0f]));
    }
    return out;
}

} // namespace

std::optional<QString> hash(const QString& path, int64_t size, HashMode mode)
{
    if (mode == HashMode::none)
        return std::nullopt;
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    FdCloser closer{fd};

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) != 1)
        return std::nullopt;
    // Kept per thread and never cleared: only the bytes read are hashed, and
    // a fresh zeroed buffer for every small file cost more than its hash. A
    // quarter of a block: each capture thread keeps it for the whole scan.
    constexpr size_t kChunk = size_t(blockSize) / 4;
    thread_local const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    const std::span<unsigned char> buffer(chunk.get(), kChunk);
    // Hashes up to `length` bytes from `offset` on, a chunk at a time; the
    // bytes read, or -1.
    const auto hashRange = [&](off_t offset, size_t length) -> ssize_t {
        size_t done = 0;
        while (done < length) {
            const size_t want = std::min(buffer.size(), length - done);
            const ssize_t n = readBlock(fd, buffer.data(), want, offset + off_t(done));
            if (n < 0)
                return -1;
            EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n));
            done += size_t(n);
            if (size_t(n) < want)
                break;
        }
        return ssize_t(done);
    };

    if (mode == HashMode::partial) {
        unsigned char sizeBytes[8];
        const auto u = static_cast<uint64_t>(size);
        for (int i = 0; i < 8; ++i)
            sizeBytes[i] = static_cast<unsigned char>(u >> (8 * i));
        EVP_DigestUpdate(ctx.get(), sizeBytes, sizeof sizeBytes);

        if (hashRange(0, size_t(blockSize)) < 0)
            return std::nullopt;
        if (size > tailThreshold && hashRange(off_t(size - blockSize), size_t(blockSize)) < 0)
            return std::nullopt;
    } else {
        off_t offset = 0;
        for (;;) {
            const ssize_t n = readBlock(fd, buffer.data(), buffer.size(), offset);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n));
            offset += n;
        }
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    const QString prefix = mode == HashMode::partial ? QStringLiteral("p256:") : QStringLiteral("sha256:");
    return prefix + hex(digest, length);
}

} // namespace qm::FileHasher
