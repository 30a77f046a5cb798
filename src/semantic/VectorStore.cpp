/*
 * Keeps embeddings in a file of fixed-size rows and finds those closest to a query. A row holds an
 * item id, a locator, a scale and one signed byte per dimension; later rows replace earlier ones
 * and a tombstone hides an item. Appending touches the file alone: search() and the item queries
 * first call refresh(), which maps the file and indexes the rows added since. Mapping and index
 * are shared state under mutex_. Large stores are searched in two steps, a scan over sign bits and
 * then scores for the rows that pass.
 */
#include "VectorStore.h"

#include "Quantizer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "rows are read in place as little-endian");

namespace qm {

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'R', 'V', 'E', 'C', '0', '1'};

// Reads errno, so it has to run before another call can change it.
std::string describe(const char* what, const QString& path)
{
    return std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno);
}

VectorStoreError fileError(const char* what, const QString& path)
{
    return VectorStoreError(VectorStoreError::Kind::file, describe(what, path));
}

template <class T>
void put(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class T>
T get(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Goes on after a short write or EINTR. On false, errno is that of the failed write and part of
// the data may already be in the file.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The distance of every row's sign code to the query's, counted into the
// histogram. Built twice, with and without the processor's population-count
// instruction (which the baseline x86-64 target lacks), and chosen once at
// load; elsewhere, and under sanitizers (whose runtime is not ready when
// the choice is made), the one portable version is built.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("popcnt", "default")))
#endif
void hammingPass(const uint64_t* codes, int64_t rows, int words, const uint64_t* query, uint16_t* distance,
                 int64_t* histogram)
{
    // The XOR has a 1 where the signs differ: 1011 against 0010 gives 1001, distance 2. Bits past
    // the last dimension are 0 on both sides, so d is at most the dimension and the histogram
    // needs one place more than that.
    for (int64_t r = 0; r < rows; ++r, codes += words) {
        int d = 0;
        for (int w = 0; w < words; ++w)
            d += std::popcount(codes[w] ^ query[w]);
        distance[r] = uint16_t(d);
        ++histogram[d];
    }
}

} // namespace

// Creates the file with its header when missing, otherwise checks the header. A row is 16 bytes of
// fields plus dim bytes, and a sign code takes a 64-bit word per 64 dimensions, rounded up: dim
// 384 gives 400 bytes and 6 words, dim 100 gives 116 bytes and 2 words.
VectorStore::VectorStore(const QString& path, const QString& model, int dim)
    : path_(path), model_(model), dim_(dim), rowSize_(dim + 16), words_((dim + 63) / 64)
{
    std::error_code ec;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString()), ec);
    if (ec)
        throw VectorStoreError(VectorStoreError::Kind::file,
                               "cannot create the folder of " + path.toStdString() + ": " + ec.message());
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        unsigned char header[kHeaderSize] = {};
        std::memcpy(header, kMagic, 8);
        put<uint32_t>(header + 8, 1);
        put<uint32_t>(header + 12, uint32_t(dim));
        const QByteArray name = model.toUtf8().left(100);
        put<uint16_t>(header + 24, uint16_t(name.size()));
        std::memcpy(header + 26, name.constData(), size_t(name.size()));
        // Written under a temporary name and linked into place whole: a
        // header cut short by a crash would make the file corrupt for good.
        const QByteArray temporary = native + ".tmp-" + QByteArray::number(qint64(::getpid()));
        {
            Fd f{::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
            if (f.fd < 0 || !writeAll(f.fd, reinterpret_cast<const char*>(header), kHeaderSize) ||
                ::fsync(f.fd) != 0) {
                // unlink() may change errno, which fileError() still has to report.
                const int saved = errno;
                ::unlink(temporary.constData());
                errno = saved;
                throw fileError("cannot create the vector file", path);
            }
        }
        // link() never replaces: a file made meanwhile by someone else wins.
        const bool linked = ::link(temporary.constData(), native.constData()) == 0;
        const int saved = errno;
        ::unlink(temporary.constData());
        // A file linked here has the header just written. On EEXIST the file that won is opened
        // and checked below.
        if (linked)
            return;
        if (saved != EEXIST) {
            errno = saved;
            throw fileError("cannot create the vector file", path);
        }
    }
    Fd f{::open(native.constData(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        throw fileError("cannot open the vector file", path);
    unsigned char header[kHeaderSize];
    size_t got = 0;
    while (got < kHeaderSize) {
        const ssize_t n = ::read(f.fd, header + got, kHeaderSize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fileError("cannot read the vector file", path);
        if (n == 0)
            break;
        got += size_t(n);
    }
    // A short header, a different magic or another dimension is corrupt, the kind on which
    // SemanticIndexer::run discards the file. Failures to open or read are of kind file and do not
    // lead to that.
    if (got < kHeaderSize || std::memcmp(header, kMagic, 8) != 0 || get<uint32_t>(header + 12) != uint32_t(dim))
        throw VectorStoreError(VectorStoreError::Kind::corrupt,
                               "not a vector file of " + std::to_string(dim) + " dimensions: " + path.toStdString());
}

VectorStore::~VectorStore()
{
    unmap();
}

// Maps the largest magnitude to 127 and the rest in proportion. {1, -0.25} gives a scale of 1/127
// and the bytes 127 and -32 (from -31.75); read back, -32/127 is about -0.252. A vector of zeros
// returns early, before anything is divided by a zero scale.
VectorStore::Quantized VectorStore::quantize(std::span<const float> vector)
{
    Quantized out;
    if (vector.empty())
        return out;
    float m = 0;
    for (const float x : vector)
        m = std::max(m, std::fabs(x));
    out.q.assign(vector.size(), 0);
    if (!(m > 0))
        return out;
    out.scale = m / 127.0f;
    for (size_t i = 0; i < vector.size(); ++i) {
        const float r = std::round(vector[i] / out.scale); // halves away from zero
        out.q[i] = int8_t(std::clamp(r, -127.0f, 127.0f));
    }
    return out;
}

// Counts whole rows from the file size, not the index: 1000 bytes after the header at 400 a row
// are 2 rows. A missing file counts as 0.
int64_t VectorStore::rowCount() const
{
    struct stat st {};
    const int64_t size = ::stat(QFile::encodeName(path_).constData(), &st) == 0 ? int64_t(st.st_size) : kHeaderSize;
    return std::max<int64_t>(0, (size - kHeaderSize) / rowSize_);
}

// Gathers the rows in one buffer, so a batch costs one open and one sync. An entry of the wrong
// length, or one normalized() gives nothing for, is skipped without an error. Order matters: a row
// with locator -1 hides the item's earlier rows, so it must come before the item's passages, as
// SemanticIndexer::run queues them.
void VectorStore::append(const std::vector<Entry>& entries)
{
    if (entries.empty() || dim_ == 0)
        return;
    QByteArray rows;
    rows.reserve(qsizetype(entries.size()) * rowSize_);
    std::vector<unsigned char> buf(static_cast<size_t>(rowSize_));
    for (const Entry& e : entries) {
        if (e.vector.size() != size_t(dim_))
            continue;
        const auto unit = Quantizer::normalized(e.vector);
        if (!unit)
            continue;
        const Quantized q = quantize(*unit);
        put<int64_t>(buf.data(), e.itemID);
        put<int32_t>(buf.data() + 8, e.locator);
        put<float>(buf.data() + 12, q.scale);
        std::memcpy(buf.data() + 16, q.q.data(), size_t(dim_));
        rows.append(reinterpret_cast<const char*>(buf.data()), rowSize_);
    }
    if (rows.isEmpty())
        return;
    writeRows(rows);
}

// A tombstone is zeros but for the id and locator -1. In refresh() the locator hides the item's
// earlier rows and the zero scale hides the tombstone itself.
void VectorStore::appendTombstones(std::span<const int64_t> itemIDs)
{
    QByteArray rows(qsizetype(itemIDs.size()) * rowSize_, '\0');
    for (size_t i = 0; i < itemIDs.size(); ++i) {
        unsigned char* p = reinterpret_cast<unsigned char*>(rows.data()) + i * size_t(rowSize_);
        put<int64_t>(p, itemIDs[i]);
        put<int32_t>(p + 8, -1);
    }
    if (!rows.isEmpty())
        writeRows(rows);
}

void VectorStore::writeRows(const QByteArray& rows)
{
    std::lock_guard lock(mutex_);
    Fd f{::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC)};
    if (f.fd < 0)
        throw fileError("cannot open the vector file", path_);
    const off_t end = ::lseek(f.fd, 0, SEEK_END);
    if (end < 0)
        throw fileError("cannot seek in the vector file", path_);
    // A torn tail of an interrupted append is cut off before the new rows.
    const off_t whole = kHeaderSize + std::max<off_t>(0, (end - kHeaderSize) / rowSize_) * rowSize_;
    // With 400-byte rows and 1000 bytes after the header, the file is cut back to 800. Otherwise
    // the new rows would start off the row grid and be read at wrong offsets.
    if (end != whole) {
        if (::ftruncate(f.fd, whole) != 0 || ::lseek(f.fd, whole, SEEK_SET) < 0)
            throw fileError("cannot cut the torn tail of the vector file", path_);
    }
    if (!writeAll(f.fd, rows.constData(), size_t(rows.size())))
        throw fileError("cannot write the vector file", path_);
    if (::fsync(f.fd) != 0)
        throw fileError("cannot sync the vector file", path_);
    // close() can still report a failed write, so its result is checked. fd becomes -1 either way,
    // which keeps the destructor from closing the same number again.
    if (::close(f.fd) != 0) {
        f.fd = -1;
        throw fileError("cannot close the vector file", path_);
    }
    f.fd = -1;
}

void VectorStore::unmap()
{
    if (map_)
        ::munmap(const_cast<unsigned char*>(map_), mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
}

// Mapping and index go together, because the index holds row numbers that point into the mapping.
void VectorStore::dropIndex()
{
    unmap();
    binary_.clear();
    binary_.shrink_to_fit();
    dead_.clear();
    dead_.shrink_to_fit();
    itemChain_.clear();
    itemChain_.shrink_to_fit();
    latest_.clear();
    itemLast_.clear();
    loadedRows_ = 0;
}

// Brings mapping and index up to the file's present size; the caller holds mutex_. Rows already
// indexed are not decoded again, so the loop at the end runs over new rows alone.
void VectorStore::refresh()
{
    Fd f{::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0 && errno == ENOENT) {
        // Destroyed, or deleted with the folder's files: an empty store.
        dropIndex();
        return;
    }
    if (f.fd < 0)
        throw fileError("cannot open the vector file", path_);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        throw fileError("cannot read the size of the vector file", path_);
    const int64_t size = int64_t(st.st_size);
    const int64_t rows = std::max<int64_t>(0, (size - kHeaderSize) / rowSize_);
    // Another file under the same name, or fewer rows than indexed: the file
    // was changed from outside and the indexed rows may no longer be what
    // they were. (Growing a mapping of a replaced file would also read past
    // the old file's end.)
    const bool replaced = map_ && (st.st_ino != mappedFile_.st_ino || st.st_dev != mappedFile_.st_dev);
    if (replaced || rows < loadedRows_)
        dropIndex();
    if (rows == loadedRows_ && map_)
        return;
    if (rows == 0) {
        unmap();
        return;
    }
    // Only whole rows are mapped, and rows are read only below `rows`.
    const size_t length = size_t(kHeaderSize) + size_t(rows) * size_t(rowSize_);
    void* m = MAP_FAILED;
    if (map_) {
        // Growing the mapping in place keeps the pages already faulted in,
        // so a search right after an append does not fault the file again.
        m = ::mremap(const_cast<unsigned char*>(map_), mapSize_, length, MREMAP_MAYMOVE);
        if (m == MAP_FAILED)
            unmap();
    }
    if (m == MAP_FAILED) {
        m = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, f.fd, 0);
        if (m == MAP_FAILED)
            throw fileError("cannot map the vector file", path_);
    }
    map_ = static_cast<const unsigned char*>(m);
    mapSize_ = length;
    mappedFile_ = st;

    binary_.resize(size_t(rows) * size_t(words_), 0);
    dead_.resize(size_t(rows), 0);
    itemChain_.resize(size_t(rows), -1);
    latest_.reserve(size_t(rows));
    itemLast_.reserve(size_t(rows));
    for (int64_t r = loadedRows_; r < rows; ++r) {
        const unsigned char* p = row(r);
        const int64_t id = get<int64_t>(p);
        const int32_t loc = get<int32_t>(p + 8);
        const float scale = get<float>(p + 12);
        const int8_t* q = reinterpret_cast<const int8_t*>(p + 16);
        uint64_t* code = binary_.data() + size_t(r) * size_t(words_);
        // Branch-free: the signs are random, so a test per component would
        // mispredict half the time.
        for (int w = 0; w < words_; ++w) {
            const int from = w * 64, to = std::min(dim_, from + 64);
            // A bit is set for a positive component, while 0 and negatives leave it clear: 5, -3,
            // 0, 7 give binary 1001. search() must build the query's code by the same rule for the
            // distances to mean anything.
            uint64_t bits = 0;
            for (int j = from; j < to; ++j)
                bits |= uint64_t(q[j] > 0) << (j - from);
            code[w] = bits;
        }
        const int32_t previous = latest_.assign(RowKey{id, loc}, int32_t(r));
        if (previous >= 0)
            dead_[size_t(previous)] = 1;
        // itemChain_ links a row to the item's previous one, back to its latest row with locator
        // -1. If an item's rows 0, 1, 2 have locators -1, 0, 900 and row 3 has -1, the walk marks
        // 2, 1 and 0 dead and row 3 starts a new chain.
        const int32_t last = itemLast_.assign(id, int32_t(r));
        if (loc == -1) {
            for (int32_t s = last; s >= 0; s = itemChain_[size_t(s)])
                dead_[size_t(s)] = 1;
            itemChain_[size_t(r)] = -1;
        } else {
            itemChain_[size_t(r)] = last;
        }
        // The negated test catches NaN as well as zero and negative scales.
        if (!(scale > 0) || !std::isfinite(scale))
            dead_[size_t(r)] = 1;
    }
    loadedRows_ = rows;
}

// Returns at most k items, best first, each with its best scored row. The lock is held to the end
// because a refresh() on another thread could move the mapping that row() reads from.
std::vector<VectorStore::Hit> VectorStore::search(std::span<const float> query, int k, std::optional<int> candidates,
                                                  bool exact)
{
    if (query.size() != size_t(dim_) || k < 1)
        return {};
    const auto unit = Quantizer::normalized(query);
    if (!unit)
        return {};
    const float* qv = unit->data();

    std::lock_guard lock(mutex_);
    lastSearch_ = SearchReport{};
    refresh();
    const int64_t n = loadedRows_;
    if (n < 1)
        return {};

    struct Scored {
        int32_t row;
        float score;
    };
    std::vector<Scored> scored;
    auto score = [&](int64_t r) {
        const unsigned char* p = row(r);
        const int8_t* q = reinterpret_cast<const int8_t*>(p + 16);
        // Rows were normalized before quantizing and the query is normalized too, so scale times
        // this sum approximates their cosine.
        float dot = 0;
        for (int i = 0; i < dim_; ++i)
            dot += float(q[i]) * qv[i];
        scored.push_back({int32_t(r), get<float>(p + 12) * dot});
    };

    // For k = 10 a store of up to 2000 rows is scored in full, for k = 1000 one of up to 4000.
    if (exact || n <= std::max<int64_t>(2000, 4 * int64_t(k))) {
        lastSearch_.mode = Mode::exact;
        scored.reserve(size_t(n));
        for (int64_t r = 0; r < n; ++r) {
            if (!dead_[size_t(r)])
                score(r);
        }
    } else {
        lastSearch_.mode = Mode::prefilter;
        // k = 10 asks for 200 and is raised to 400; k = 50 gives 1000. The floor applies to a
        // caller's own number too.
        const int64_t c = std::min<int64_t>(n, std::max<int64_t>(400, candidates ? *candidates : 20 * int64_t(k)));
        lastSearch_.candidates = c;
        std::vector<uint64_t> code(size_t(words_), 0);
        for (int j = 0; j < dim_; ++j) {
            if (qv[j] > 0)
                code[size_t(j) >> 6] |= uint64_t(1) << (j & 63);
        }
        std::vector<uint16_t> distance(static_cast<size_t>(n));
        std::vector<int64_t> histogram(size_t(dim_) + 1, 0);
        hammingPass(binary_.data(), n, words_, code.data(), distance.data(), histogram.data());
        // Finds the smallest distance within which at least c rows lie. With c = 400, 380 rows
        // within 100 and 420 within 101, the threshold is 101 and the 420 pass. Dead rows are
        // counted here but dropped below, so fewer than c may be scored.
        int threshold = dim_;
        int64_t running = 0;
        for (int d = 0; d <= dim_; ++d) {
            running += histogram[size_t(d)];
            if (running >= c) {
                threshold = d;
                break;
            }
        }
        scored.reserve(size_t(c) + 64);
        for (int64_t r = 0; r < n; ++r) {
            if (distance[size_t(r)] <= threshold && !dead_[size_t(r)])
                score(r);
        }
    }
    lastSearch_.scored = int64_t(scored.size());

    // Best first, equal scores in row order: a strict order, so taking the
    // top of it in pieces gives what a stable sort of all would.
    auto better = [](const Scored& a, const Scored& b) {
        return a.score > b.score || (a.score == b.score && a.row < b.row);
    };
    std::vector<Hit> hits;
    FlatRowMap<int64_t, ItemHash> seen;
    size_t sorted = 0;
    // Sorts k rows first and more only while repeated items leave places free: for k = 10 the
    // sorted part grows to 10, 20, then 40.
    size_t want = std::min(scored.size(), size_t(k));
    while (hits.size() < size_t(k) && sorted < scored.size()) {
        std::partial_sort(scored.begin() + ptrdiff_t(sorted), scored.begin() + ptrdiff_t(want), scored.end(), better);
        for (; sorted < want && hits.size() < size_t(k); ++sorted) {
            const unsigned char* p = row(scored[sorted].row);
            const int64_t id = get<int64_t>(p);
            if (seen.assign(id, 0) >= 0)
                continue;
            hits.push_back(Hit{id, get<int32_t>(p + 8), scored[sorted].score});
        }
        // An item with several good rows took some of the places: sort on.
        want = std::min(scored.size(), sorted + std::max<size_t>(size_t(k), sorted));
    }
    return hits;
}

std::vector<int64_t> VectorStore::heldItems(std::span<const int64_t> itemIDs)
{
    return itemsWhoseLastRow(itemIDs, false);
}

// Judges by the newest row alone, which relies on passages being written after the item's row with
// locator -1.
std::vector<int64_t> VectorStore::itemsWithPassages(std::span<const int64_t> itemIDs)
{
    return itemsWhoseLastRow(itemIDs, true);
}

// Answers in the order of itemIDs, repeats included. A tombstoned item drops out by its zero
// scale. With isPassage the locator must be 0 or more; without it, either kind of row will do.
std::vector<int64_t> VectorStore::itemsWhoseLastRow(std::span<const int64_t> itemIDs, bool isPassage)
{
    std::vector<int64_t> found;
    if (itemIDs.empty())
        return found;
    std::lock_guard lock(mutex_);
    refresh();
    if (!map_)
        return found;
    for (int64_t id : itemIDs) {
        const int32_t r = itemLast_.find(id);
        if (r < 0 || r >= loadedRows_)
            continue;
        const float scale = get<float>(row(r) + 12);
        if (scale > 0 && std::isfinite(scale) && (!isPassage || get<int32_t>(row(r) + 8) >= 0))
            found.push_back(id);
    }
    return found;
}

// The object stays usable: while the file is gone, searches find nothing and append() throws,
// since writeRows() does not create it.
void VectorStore::destroy()
{
    std::lock_guard lock(mutex_);
    dropIndex();
    ::unlink(QFile::encodeName(path_).constData());
}

// Describes the last search that got past the argument checks; a query turned away there leaves
// the older report.
VectorStore::SearchReport VectorStore::lastSearch() const
{
    std::lock_guard lock(mutex_);
    return lastSearch_;
}

// Rows indexed by the last refresh(), dead ones included; rowCount() asks the file instead and may
// be ahead.
int64_t VectorStore::loadedRows() const
{
    std::lock_guard lock(mutex_);
    return loadedRows_;
}

size_t VectorStore::mappedBytes() const
{
    std::lock_guard lock(mutex_);
    return mapSize_;
}

// Uses capacity, not size, since growth can leave spare room. The mapped file is not included.
size_t VectorStore::indexBytes() const
{
    std::lock_guard lock(mutex_);
    return binary_.capacity() * sizeof(uint64_t) + dead_.capacity() + itemChain_.capacity() * sizeof(int32_t) +
           latest_.bytes() + itemLast_.bytes();
}

} // namespace qm
