#include "AcceleratorIndexFile.h"

#include "AcceleratorIndexChecked.h"
#include "CatalogStore.h"
#include "SearchWorkers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <limits>
#include <memory>
#include <optional>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

const QString AcceleratorIndexFile::fileName = QStringLiteral("catalog.search-index");

namespace {

// A writer killed part way (the machine shut down under a renewer) leaves
// its temporary file, as large as the index, behind. Each is named after
// its writer's process, which holds a lock on it while it writes; those
// whose process is gone and whose lock is free are removed before the next
// one is written. (The lock covers a writer whose process ids are not
// ours: another machine sharing the folder, a sandbox.)
void removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QString head = target.fileName() + QStringLiteral(".tmp-");
    QDir folder = target.dir();
    for (const QString& name :
         folder.entryList({head + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::CaseSensitive)) {
        bool number = false;
        const qint64 pid = name.mid(head.size()).toLongLong(&number);
        if (!number || pid <= 0 || pid == ::getpid() || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.constData());
        ::close(fd);
    }
}

} // namespace

QString AcceleratorIndexFile::pathBeside(const QString& catalogPath)
{
    return QFileInfo(catalogPath).dir().filePath(fileName);
}

QString AcceleratorIndexFile::lockPathBeside(const QString& catalogPath)
{
    return QFileInfo(catalogPath).dir().filePath(CatalogStore::renewerLockName);
}

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'S', 'R', 'C', 'H', 'I', 'X'};
// Raised whenever the arrays, their meaning or the layout change.
constexpr uint32_t kLayout = 4;
constexpr uint32_t kByteOrder = 0x01020304;
constexpr size_t kHeaderBytes = 128;
constexpr size_t kChecked = 32; // the checksum covers the bytes from here on
constexpr size_t kMostStamp = kHeaderBytes - 56;
constexpr size_t kAlign = 64;
constexpr size_t kSectionEntry = 24;

enum Kind : uint32_t {
    ids = 1,
    length,
    depth,
    flags,
    names,
    nameAnchor,
    rank,
    nameHead,
    size,
    modified,
    kindCode,
    extCode,
    deviceCode,
    termBytes,
    termAt,
    postAt,
    postings,
    kindTexts,
    extTexts,
    deviceTexts,
    wide,
    skips,
    wideTerms,
    facts, // one word of bits: 1, the copy flags are trusted
    hashKey,
    nameKey,
    termCount,
    kinds // one past the last
};

uint64_t rotl(uint64_t v, int k)
{
    return (v << k) | (v >> (64 - k));
}

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Four independent lanes, so the multiplications overlap: the check of a
// file of a hundred megabytes costs a few milliseconds on a few threads.
// Fed in pieces (each but the last a multiple of 32 bytes), it gives what
// one pass over the whole chunk gives.
class ChunkHash {
public:
    void feed(const unsigned char* p, size_t n)
    {
        constexpr uint64_t prime = 0x9E3779B185EBCA87ULL;
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) {
                uint64_t w;
                std::memcpy(&w, p + i + 8 * k, 8);
                h_[k] = rotl(h_[k] ^ w, 31) * prime;
            }
        for (; i < n; ++i)
            h_[0] = rotl(h_[0] ^ p[i], 7) * prime;
        n_ += n;
    }
    uint64_t value() const { return mix(h_[0] ^ rotl(h_[1], 17) ^ rotl(h_[2], 31) ^ rotl(h_[3], 47) ^ n_); }

private:
    uint64_t h_[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    size_t n_ = 0;
};

constexpr size_t kChecksumChunk = size_t(1) << 22;

// The checksum of the chunks' hashes, each chunk's worked out by
// hashOf(offset, bytes) on a few threads; nothing when one could not be.
template <class HashOf>
std::optional<uint64_t> checksumOver(size_t n, HashOf&& hashOf)
{
    const size_t chunks = (n + kChecksumChunk - 1) / kChecksumChunk;
    std::vector<std::optional<uint64_t>> parts(chunks);
    const size_t threads = std::min<size_t>(std::min<size_t>(4, SearchWorkers::most), std::max<size_t>(1, chunks));
    SearchWorkers::shared().run(threads, [&](size_t t) {
        for (size_t c = t; c < chunks; c += threads)
            parts[c] = hashOf(c * kChecksumChunk, std::min(kChecksumChunk, n - c * kChecksumChunk));
    });
    uint64_t h = 0x6A09E667F3BCC908ULL ^ n;
    for (const std::optional<uint64_t>& v : parts) {
        if (!v)
            return std::nullopt;
        h = mix(h ^ *v) + 0x9E3779B97F4A7C15ULL;
    }
    return h;
}

uint64_t checksum(const unsigned char* p, size_t n)
{
    return *checksumOver(n, [p](size_t at, size_t bytes) {
        ChunkHash h;
        h.feed(p + at, bytes);
        return std::optional<uint64_t>(h.value());
    });
}

// The same checksum over the `n` bytes of the file from `from` on, read in
// small pieces rather than mapped: no page of it enters this process's
// page tables, so a search maps only the pages it reads. Nothing when the
// file cannot be read whole.
std::optional<uint64_t> checksumOfFile(int fd, size_t from, size_t n)
{
    return checksumOver(n, [fd, from](size_t at, size_t bytes) -> std::optional<uint64_t> {
        constexpr size_t piece = size_t(1) << 16;
        static thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[piece]);
        ChunkHash h;
        for (size_t done = 0; done < bytes;) {
            const size_t want = std::min(piece, bytes - done);
            const ssize_t r = ::pread(fd, buffer.get(), want, off_t(from + at + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r != ssize_t(want))
                return std::nullopt;
            h.feed(buffer.get(), want);
            done += want;
        }
        return h.value();
    });
}

template <class T>
void putAt(std::string& out, size_t at, T v)
{
    std::memcpy(out.data() + at, &v, sizeof v);
}

template <class T>
T getAt(const unsigned char* p, size_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

struct Section {
    uint32_t kind;
    uint32_t elementSize;
    const void* data;
    uint64_t count;
    uint64_t room = 0; // elements of zeros after them, for items appended later
};

template <class T>
Section sectionOf(uint32_t kind, const IndexArray<T>& a)
{
    return {kind, uint32_t(sizeof(T)), a.data(), a.size()};
}

// A text table as a count, then each text's length and bytes.
std::string flatTexts(const std::vector<std::string>& texts)
{
    std::string out;
    auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    put32(uint32_t(texts.size()));
    for (const std::string& t : texts) {
        put32(uint32_t(t.size()));
        out += t;
    }
    return out;
}

std::optional<std::vector<std::string>> textsOf(const char* p, size_t n)
{
    std::vector<std::string> out;
    size_t at = 0;
    auto get32 = [&](uint32_t& v) {
        if (n - at < 4)
            return false;
        std::memcpy(&v, p + at, 4);
        at += 4;
        return true;
    };
    uint32_t count = 0;
    if (!get32(count) || count > n)
        return std::nullopt;
    out.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t len = 0;
        if (!get32(len) || n - at < len)
            return std::nullopt;
        out.emplace_back(p + at, len);
        at += len;
    }
    if (at != n)
        return std::nullopt;
    return out;
}

void writeAll(int fd, const char* p, size_t n, const QString& path)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw std::runtime_error(QStringLiteral("could not write %1: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                         .toStdString());
        p += w;
        n -= size_t(w);
    }
}

// All `n` bytes from the start of the file, or false (a file cut short
// meanwhile among the reasons).
bool readWhole(int fd, char* p, size_t n)
{
    size_t at = 0;
    while (at < n) {
        const ssize_t r = ::pread(fd, p + at, n - at, off_t(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        at += size_t(r);
    }
    return true;
}

struct Mapping {
    void* base = MAP_FAILED;
    size_t bytes = 0;
    // Per section: where its elements start, and the bytes after them up
    // to the next section (or the end of the file).
    std::vector<std::pair<const void*, size_t>> room;
    int leased = -1; // the file, open while mapped: closing it ends the lease
    // Served for long (load(path, true)): watches the lease, see keepOnBreak().
    std::thread watch;
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStop = false;
    ~Mapping()
    {
        if (watch.joinable()) {
            {
                std::lock_guard lock(watchLock);
                watchStop = true;
            }
            watchWake.notify_all();
            watch.join();
        }
        if (base != MAP_FAILED)
            munmap(base, bytes);
        if (leased >= 0)
            ::close(leased);
    }
};

// A read lease on the open file: a program that opens it to write or cuts
// it (cp over it) then waits until this process closes it (or for the
// system's lease-break time), so pages mapped here stay the file's. Its
// owner, or root, can take one on a local file nobody has open for writing.
// A broken lease is announced with SIGIO, whose default would end the
// process: it is ignored unless someone else handles it.
bool takeReadLease(int fd)
{
    static const bool ready = [] {
        struct sigaction now {};
        if (::sigaction(SIGIO, nullptr, &now) != 0)
            return false;
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
            return true;
        return ::signal(SIGIO, SIG_IGN) != SIG_ERR;
    }();
    return ready && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

// A program that serves a mapping for long cannot keep a writer waiting
// until the system breaks the lease: the file would then change or be cut
// under it (a page past the end ends the process, even one of its own
// copies). So a thread asks a few times a second whether a break is
// pending, and if so puts a copy in memory of the process's own in the
// mapping's place (at the same address, at once for every reader), then
// lets the lease go, and the writer on.
void keepOnBreak(Mapping& m)
{
    constexpr auto look = std::chrono::milliseconds(200);
    std::unique_lock lock(m.watchLock);
    while (!m.watchWake.wait_for(lock, look, [&] { return m.watchStop; })) {
        if (::fcntl(m.leased, F_GETLEASE) == F_RDLCK)
            continue;
        void* copy = mmap(nullptr, m.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED)
            return; // no memory for it: the system breaks the lease in its own time, as for a search
        std::memcpy(copy, m.base, m.bytes);
        if (::mprotect(copy, m.bytes, PROT_READ) != 0
            || mremap(copy, m.bytes, m.bytes, MREMAP_MAYMOVE | MREMAP_FIXED, m.base) == MAP_FAILED) {
            munmap(copy, m.bytes);
            return;
        }
        // The mapping kept the open file alive: closing alone would not end the lease.
        ::fcntl(m.leased, F_SETLEASE, F_UNLCK);
        ::close(m.leased);
        m.leased = -1;
        return;
    }
}

// Whether the `n` bytes at `p`, the file's, are those its header's checksum
// names. A file leased (`leased`, its descriptor; -1 when it was read into
// memory of our own) that the record beside it names was checked so before
// and has not changed since. One checked here whole is recorded when it is
// still the file that was checked: the lease held throughout, its identity
// the same.
bool holdsWhatItsChecksumNames(const QString& path, const unsigned char* p, size_t n, int leased)
{
    const uint64_t named = getAt<uint64_t>(p, 24);
    if (leased < 0)
        return checksum(p + kChecked, n - kChecked) == named;
    const std::optional<AcceleratorIndexChecked::Identity> before = AcceleratorIndexChecked::identityOf(leased, named);
    const bool known = before && before->bytes == n;
    if (known && AcceleratorIndexChecked::isRecorded(path, *before))
        return true;
    const std::optional<uint64_t> sum = checksumOfFile(leased, kChecked, n - kChecked);
    if (!sum || *sum != named)
        return false;
    if (known && AcceleratorIndexChecked::isSettled(*before) && ::fcntl(leased, F_GETLEASE) == F_RDLCK
        && AcceleratorIndexChecked::identityOf(leased, named) == before)
        AcceleratorIndexChecked::record(path, *before);
    return true;
}

} // namespace

void AcceleratorIndexFile::save(const AcceleratorIndex& x, const QByteArray& stamp, const QString& path)
{
    if (!x.overlay_.empty() || !x.overlayDocs_.empty() || !x.movedName_.empty() || !x.changedNumbers_.empty())
        throw std::logic_error("only an index as its build left it is written to a file");
    if (size_t(stamp.size()) > kMostStamp)
        throw std::logic_error("search stamp too long");

    // The small tables, flat.
    std::string texts[3];
    for (int k = 0; k < 3; ++k)
        texts[k] = flatTexts(x.codeText_[k]);
    std::vector<uint32_t> wideFlat;
    {
        std::vector<uint32_t> docs;
        for (const auto& [doc, v] : x.wide_)
            docs.push_back(doc);
        std::sort(docs.begin(), docs.end());
        for (uint32_t doc : docs) {
            const auto& v = x.wide_.at(doc);
            wideFlat.insert(wideFlat.end(), {doc, v.first, v.second});
        }
    }
    std::vector<uint32_t> skipsFlat;
    {
        std::vector<uint32_t> terms;
        for (const auto& [term, list] : x.skips_)
            terms.push_back(term);
        std::sort(terms.begin(), terms.end());
        for (uint32_t term : terms) {
            const auto& list = x.skips_.at(term);
            skipsFlat.push_back(term);
            skipsFlat.push_back(uint32_t(list.size()));
            for (const auto& [offset, doc] : list) {
                skipsFlat.push_back(offset);
                skipsFlat.push_back(doc);
            }
        }
    }

    const uint32_t factBits = x.copiesKnown_ ? 1u : 0u;
    const std::vector<Section> sections = {
        sectionOf(ids, x.ids_),
        sectionOf(length, x.length_),
        sectionOf(depth, x.depth_),
        sectionOf(flags, x.flags_),
        sectionOf(names, x.names_),
        sectionOf(nameAnchor, x.nameAnchor_),
        sectionOf(rank, x.rank_),
        sectionOf(nameHead, x.nameHead_),
        sectionOf(size, x.size_),
        sectionOf(modified, x.modified_),
        sectionOf(kindCode, x.code_[0]),
        sectionOf(extCode, x.code_[1]),
        sectionOf(deviceCode, x.code_[2]),
        sectionOf(termBytes, x.termBytes_),
        sectionOf(termAt, x.termAt_),
        sectionOf(postAt, x.postAt_),
        sectionOf(postings, x.postings_),
        sectionOf(wideTerms, x.wideTerms_),
        sectionOf(hashKey, x.copyKey_[0]),
        sectionOf(nameKey, x.copyKey_[1]),
        sectionOf(termCount, x.termCount_),
        {kindTexts, 1, texts[0].data(), texts[0].size()},
        {extTexts, 1, texts[1].data(), texts[1].size()},
        {deviceTexts, 1, texts[2].data(), texts[2].size()},
        {wide, 4, wideFlat.data(), wideFlat.size()},
        {skips, 4, skipsFlat.data(), skipsFlat.size()},
        {facts, 4, &factBits, 1},
    };

    // The per-item arrays, and the names, have room after them for items
    // that a changes file appends (AcceleratorIndexSegment.h), so that a
    // search writes those where they belong instead of copying the arrays.
    const uint64_t slack = x.ids_.size() / 100 + 1024;
    std::vector<Section> roomy = sections;
    for (Section& s : roomy)
        switch (s.kind) {
        case ids: case length: case depth: case flags: case rank: case nameHead: case size: case modified:
        case kindCode: case extCode: case deviceCode: case hashKey: case nameKey: case termCount:
            s.room = slack;
            break;
        case names: s.room = slack * 48; break;
        case nameAnchor: s.room = slack / AcceleratorIndex::kAnchorEvery + 1; break;
        default: break;
        }

    auto aligned = [](size_t v) { return (v + kAlign - 1) / kAlign * kAlign; };
    std::string head(aligned(kHeaderBytes + kSectionEntry * sections.size()), '\0');
    std::memcpy(head.data(), kMagic, 8);
    putAt(head, 8, kLayout);
    putAt(head, 12, kByteOrder);
    putAt(head, 32, uint32_t(sections.size()));
    putAt(head, 36, uint32_t(stamp.size()));
    putAt(head, 40, int64_t(x.totalRows_));
    putAt(head, 48, int64_t(x.totalTokens_));
    std::memcpy(head.data() + 56, stamp.constData(), size_t(stamp.size()));
    size_t at = head.size();
    std::vector<size_t> offsets;
    for (size_t k = 0; k < roomy.size(); ++k) {
        const Section& s = roomy[k];
        offsets.push_back(at);
        const size_t entry = kHeaderBytes + k * kSectionEntry;
        putAt(head, entry, s.kind);
        putAt(head, entry + 4, s.elementSize);
        putAt(head, entry + 8, uint64_t(at));
        putAt(head, entry + 16, s.count);
        at = aligned(at + size_t(s.count + s.room) * s.elementSize);
    }
    const size_t fileBytes = at;
    putAt(head, 16, uint64_t(fileBytes));

    removeLeftovers(path);
    const QString temporary = path + QStringLiteral(".tmp-") + QString::number(::getpid());
    const QByteArray tmpName = QFile::encodeName(temporary);
    const int fd = ::open(tmpName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(QStringLiteral("could not create %1: %2")
                                     .arg(temporary, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    // Held until the file is closed: it is being written (removeLeftovers).
    ::flock(fd, LOCK_EX | LOCK_NB);
    uint64_t sum = 0;
    try {
        writeAll(fd, head.data(), head.size(), temporary);
        const std::string zeros(size_t(1) << 16, '\0');
        size_t written = head.size();
        for (size_t k = 0; k < roomy.size(); ++k) {
            const size_t bytes = size_t(roomy[k].count) * roomy[k].elementSize;
            writeAll(fd, static_cast<const char*>(roomy[k].data), bytes, temporary);
            written += bytes;
            const size_t end = k + 1 < roomy.size() ? offsets[k + 1] : fileBytes;
            while (written < end) {
                const size_t n = std::min(zeros.size(), end - written);
                writeAll(fd, zeros.data(), n, temporary);
                written += n;
            }
        }
        // The checksum is worked out over what the file holds, read back
        // in pieces: mapped, every page of the file would count as this
        // process's own beside the index it was written from.
        const std::optional<uint64_t> read = checksumOfFile(fd, kChecked, fileBytes - kChecked);
        if (!read)
            throw std::runtime_error("could not read back the search index file");
        sum = *read;
        if (::pwrite(fd, &sum, sizeof sum, 24) != ssize_t(sizeof sum) || ::fsync(fd) != 0)
            throw std::runtime_error(QStringLiteral("could not write %1: %2")
                                         .arg(temporary, QString::fromLocal8Bit(std::strerror(errno)))
                                         .toStdString());
    } catch (...) {
        ::close(fd);
        ::unlink(tmpName.constData());
        throw;
    }
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(tmpName.constData());
        throw std::runtime_error(
            QStringLiteral("could not put %1 in place: %2").arg(path, QString::fromLocal8Bit(std::strerror(e))).toStdString());
    }
    // The file as it lies in place (the rename gave it its last change time)
    // holds what the checksum was worked out over: loaders need not check it
    // whole again.
    AcceleratorIndexChecked::recordWritten(path, fd, sum);
    ::close(fd);
}

void AcceleratorIndexFile::serve(const AcceleratorIndex& x)
{
    // The mapping was made here, writable; the index only keeps it alive.
    auto* m = const_cast<Mapping*>(static_cast<const Mapping*>(x.mapping_.get()));
    if (m && m->leased >= 0 && !m->watch.joinable())
        m->watch = std::thread(keepOnBreak, std::ref(*m));
}

bool AcceleratorIndexFile::makeWritable(const AcceleratorIndex& x, const void* at, size_t bytes)
{
    const auto* m = static_cast<const Mapping*>(x.mapping_.get());
    if (!m || m->base == MAP_FAILED)
        return false;
    const auto base = reinterpret_cast<uintptr_t>(m->base), first = reinterpret_cast<uintptr_t>(at);
    if (first < base || first + bytes > base + m->bytes)
        return false;
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = first / page * page, to = (first + bytes + page - 1) / page * page;
    return ::mprotect(reinterpret_cast<void*>(from), to - from, PROT_READ | PROT_WRITE) == 0;
}

size_t AcceleratorIndexFile::roomAfter(const AcceleratorIndex& x, const void* at)
{
    const auto* m = static_cast<const Mapping*>(x.mapping_.get());
    if (!m)
        return 0;
    for (const auto& [data, bytes] : m->room)
        if (data == at)
            return bytes;
    return 0;
}

uint64_t AcceleratorIndexFile::checksumOf(const void* p, size_t n)
{
    return checksum(static_cast<const unsigned char*>(p), n);
}

QByteArray AcceleratorIndexFile::stampOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    unsigned char head[kHeaderBytes];
    const bool read = ::pread(fd, head, kHeaderBytes, 0) == ssize_t(kHeaderBytes);
    ::close(fd);
    if (!read || std::memcmp(head, kMagic, 8) != 0 || getAt<uint32_t>(head, 8) != kLayout)
        return {};
    const uint32_t n = getAt<uint32_t>(head, 36);
    if (n > kMostStamp)
        return {};
    return QByteArray(reinterpret_cast<const char*>(head + 56), int(n));
}

std::optional<AcceleratorIndexFile::Loaded> AcceleratorIndexFile::load(const QString& path, bool served)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Another program may rewrite the file in place while a search reads
    // it: a mapped page the file no longer has would end the process
    // (SIGBUS), and changed pages would no longer be what the checks below
    // passed. Under a read lease nobody can, so the file is mapped, and
    // checked by reading it unless it was checked before as it is (a
    // search then maps only the pages it reads, and has only those to
    // unmap at its end). Without one
    // it is read into memory of our own, which stays what was checked; a
    // file that changes while it is read fails those checks.
    const bool leased = takeReadLease(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || size_t(st.st_size) < kHeaderBytes) {
        ::close(fd);
        return std::nullopt;
    }
    auto m = std::make_shared<Mapping>();
    m->bytes = size_t(st.st_size);
    bool read = false;
    if (leased) {
        m->base = mmap(nullptr, m->bytes, PROT_READ, MAP_PRIVATE, fd, 0);
        m->leased = fd;
        read = m->base != MAP_FAILED;
    } else {
        m->base = mmap(nullptr, m->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        read = m->base != MAP_FAILED && readWhole(fd, static_cast<char*>(m->base), m->bytes)
            && ::mprotect(m->base, m->bytes, PROT_READ) == 0;
        ::close(fd);
    }
    if (!read)
        return std::nullopt;
    const auto* p = static_cast<const unsigned char*>(m->base);
    const size_t n = m->bytes;
    if (std::memcmp(p, kMagic, 8) != 0 || getAt<uint32_t>(p, 8) != kLayout || getAt<uint32_t>(p, 12) != kByteOrder
        || getAt<uint64_t>(p, 16) != n)
        return std::nullopt;
    if (!holdsWhatItsChecksumNames(path, p, n, m->leased))
        return std::nullopt;
    const uint32_t count = getAt<uint32_t>(p, 32);
    const uint32_t stampBytes = getAt<uint32_t>(p, 36);
    if (stampBytes > kMostStamp || count >= kinds || kHeaderBytes + size_t(count) * kSectionEntry > n)
        return std::nullopt;

    struct Found {
        uint32_t elementSize = 0;
        const unsigned char* data = nullptr;
        uint64_t count = 0;
        bool present = false;
    };
    Found found[kinds];
    std::vector<uint64_t> ends; // every section's offset, then the file's end
    for (uint32_t k = 0; k < count; ++k) {
        const size_t entry = kHeaderBytes + size_t(k) * kSectionEntry;
        const uint32_t kind = getAt<uint32_t>(p, entry);
        const uint32_t elementSize = getAt<uint32_t>(p, entry + 4);
        const uint64_t offset = getAt<uint64_t>(p, entry + 8);
        const uint64_t items = getAt<uint64_t>(p, entry + 16);
        if (kind == 0 || kind >= kinds || found[kind].present || elementSize == 0 || offset % kAlign != 0
            || offset > n || items > (n - offset) / elementSize)
            return std::nullopt;
        found[kind] = {elementSize, p + offset, items, true};
        ends.push_back(offset);
    }
    ends.push_back(n);
    std::sort(ends.begin(), ends.end());
    // An empty section starts where the next one does: it has no room of
    // its own, and its pointer is the next one's, whose room it must not
    // answer for.
    for (const Found& f : found)
        if (f.present && f.count > 0) {
            const uint64_t offset = uint64_t(f.data - p), used = offset + f.count * f.elementSize;
            const auto after = std::upper_bound(ends.begin(), ends.end(), offset);
            const uint64_t next = after == ends.end() ? n : *after;
            m->room.emplace_back(f.data, next > used ? size_t(next - used) : 0);
        }

    std::unique_ptr<AcceleratorIndex> x(new AcceleratorIndex);
    bool ok = true;
    auto take = [&](uint32_t kind, auto& array) {
        using T = std::remove_cv_t<std::remove_reference_t<decltype(array[0])>>;
        const Found& f = found[kind];
        if (!f.present || f.elementSize != sizeof(T)) {
            ok = false;
            return;
        }
        array.view(reinterpret_cast<const T*>(f.data), size_t(f.count));
    };
    take(ids, x->ids_);
    take(length, x->length_);
    take(depth, x->depth_);
    take(flags, x->flags_);
    take(names, x->names_);
    take(nameAnchor, x->nameAnchor_);
    take(rank, x->rank_);
    take(nameHead, x->nameHead_);
    take(size, x->size_);
    take(modified, x->modified_);
    take(kindCode, x->code_[0]);
    take(extCode, x->code_[1]);
    take(deviceCode, x->code_[2]);
    take(termBytes, x->termBytes_);
    take(termAt, x->termAt_);
    take(postAt, x->postAt_);
    take(postings, x->postings_);
    take(wideTerms, x->wideTerms_);
    take(hashKey, x->copyKey_[0]);
    take(nameKey, x->copyKey_[1]);
    take(termCount, x->termCount_);
    if (!ok)
        return std::nullopt;
    // The arrays agree with one another.
    const size_t docs = x->ids_.size();
    for (size_t a : {x->length_.size(), x->depth_.size(), x->flags_.size(), x->rank_.size(), x->nameHead_.size(),
                     x->size_.size(), x->modified_.size(), x->code_[0].size(), x->code_[1].size(), x->code_[2].size(),
                     x->copyKey_[0].size(), x->copyKey_[1].size(), x->termCount_.size()})
        if (a != docs)
            return std::nullopt;
    if (x->nameAnchor_.size() != (docs + AcceleratorIndex::kAnchorEvery - 1) / AcceleratorIndex::kAnchorEvery
        || x->termAt_.empty() || x->termAt_.size() != x->postAt_.size() || x->termAt_.back() != x->termBytes_.size()
        || x->postAt_.back() != x->postings_.size())
        return std::nullopt;
    for (uint32_t t : x->wideTerms_)
        if (t + 1 >= x->termAt_.size())
            return std::nullopt;

    // The small tables, back into their maps.
    const Kind textKinds[3] = {kindTexts, extTexts, deviceTexts};
    for (int k = 0; k < 3; ++k) {
        const Found& f = found[textKinds[k]];
        if (!f.present || f.elementSize != 1)
            return std::nullopt;
        std::optional<std::vector<std::string>> texts = textsOf(reinterpret_cast<const char*>(f.data), size_t(f.count));
        if (!texts)
            return std::nullopt;
        x->codeText_[k] = std::move(*texts);
        for (uint32_t c = 0; c < x->codeText_[k].size(); ++c)
            x->codes_[k].emplace(x->codeText_[k][c], c);
    }
    {
        const Found& f = found[wide];
        if (!f.present || f.elementSize != 4 || f.count % 3 != 0)
            return std::nullopt;
        for (uint64_t k = 0; k < f.count; k += 3) {
            const uint32_t doc = getAt<uint32_t>(f.data, size_t(k) * 4);
            if (doc >= docs)
                return std::nullopt;
            x->wide_[doc] = {getAt<uint32_t>(f.data, size_t(k + 1) * 4), getAt<uint32_t>(f.data, size_t(k + 2) * 4)};
        }
    }
    {
        const Found& f = found[skips];
        if (!f.present || f.elementSize != 4)
            return std::nullopt;
        const size_t terms = x->termAt_.size() - 1;
        for (uint64_t k = 0; k < f.count;) {
            if (f.count - k < 2)
                return std::nullopt;
            const uint32_t term = getAt<uint32_t>(f.data, size_t(k) * 4);
            const uint32_t entries = getAt<uint32_t>(f.data, size_t(k + 1) * 4);
            k += 2;
            if (term >= terms || (f.count - k) / 2 < entries)
                return std::nullopt;
            auto& list = x->skips_[term];
            list.reserve(entries);
            for (uint32_t e = 0; e < entries; ++e, k += 2)
                list.emplace_back(getAt<uint32_t>(f.data, size_t(k) * 4), getAt<uint32_t>(f.data, size_t(k + 1) * 4));
        }
    }
    {
        const Found& f = found[facts];
        if (!f.present || f.elementSize != 4 || f.count != 1)
            return std::nullopt;
        const uint32_t bits = getAt<uint32_t>(f.data, 0);
        if (bits > 1)
            return std::nullopt;
        x->copiesKnown_ = bits == 1;
    }
    x->totalRows_ = getAt<int64_t>(p, 40);
    x->totalTokens_ = getAt<int64_t>(p, 48);
    x->mapping_ = m;
    if (served)
        serve(*x);
    Loaded out;
    out.stamp = QByteArray(reinterpret_cast<const char*>(p + 56), int(stampBytes));
    out.index = std::move(x);
    return out;
}

} // namespace qm
