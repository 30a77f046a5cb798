/*
 * Maps a word table file read-only and serves lookups straight from the mapping. The file holds a
 * header, fixed-size entries, one row of signed bytes per entry and a pool with the words' text.
 * open() checks the sizes and every entry before it hands the table out; find() and the accessors
 * depend on that and test no bounds themselves.
 */
#include "WordVectorTable.h"

#include <QFile>

#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "the table is read in place as little-endian");

namespace qm {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kEntrySize = 16;

// Copies the bytes rather than casting the pointer, which keeps the read valid at any alignment.
uint32_t u32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float f32(const unsigned char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

std::unique_ptr<WordVectorTable> WordVectorTable::open(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::unique_ptr<WordVectorTable> {
        if (error)
            *error = why;
        return nullptr;
    };
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("no word table at %1").arg(path));
    struct stat st {};
    // Guarantees that the header fields read below lie inside the mapping.
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(kHeaderSize)) {
        ::close(fd);
        return fail(QStringLiteral("the word table %1 is cut short").arg(path));
    }
    const size_t size = size_t(st.st_size);
    // The mapping outlives the descriptor, which can be closed at once.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return fail(QStringLiteral("the word table %1 cannot be mapped").arg(path));

    // From here the table owns the mapping, so each failing return below unmaps it through the
    // destructor.
    std::unique_ptr<WordVectorTable> table(new WordVectorTable);
    table->map_ = static_cast<const unsigned char*>(map);
    table->mapSize_ = size;
    const unsigned char* p = table->map_;
    const QString damaged = QStringLiteral("the word table %1 is damaged").arg(path);
    if (std::memcmp(p, "QMWORDV1", 8) != 0 || u32(p + 8) != 1)
        return fail(damaged);
    const uint64_t dim = u32(p + 12);
    const uint64_t count = u32(p + 16);
    const uint64_t poolBytes = u32(p + 20);
    // These limits let entry numbers fit an int and keep count * dim below 2^47, so the 64-bit sum
    // that follows cannot overflow.
    if (dim == 0 || dim >= 65536 || count == 0 || count > uint64_t(INT32_MAX))
        return fail(damaged);
    // Must match exactly, so both a shortened file and one with extra bytes are refused. With dim
    // 100, 2 entries and a 6-byte pool: 32 + 32 + 200 + 6 = 270.
    if (kHeaderSize + count * kEntrySize + count * dim + poolBytes != size)
        return fail(damaged);
    table->dim_ = int(dim);
    table->count_ = int(count);
    table->entries_ = p + kHeaderSize;
    table->vectors_ = reinterpret_cast<const int8_t*>(table->entries_ + count * kEntrySize);
    table->pool_ = reinterpret_cast<const char*>(table->vectors_ + count * dim);

    // Every word inside the pool and in strictly ascending order, every
    // number usable: what find() and embedding rely on without checking.
    std::string_view previous;
    for (int i = 0; i < table->count_; ++i) {
        const unsigned char* e = table->entries_ + size_t(i) * kEntrySize;
        // Held in 64 bits so that offset + length cannot wrap around and pass the pool check.
        const uint64_t offset = u32(e), length = u32(e + 4);
        if (length == 0 || offset + length > poolBytes)
            return fail(damaged);
        const float w = f32(e + 8), s = f32(e + 12);
        if (!std::isfinite(w) || !std::isfinite(s) || s < 0)
            return fail(damaged);
        const std::string_view word(table->pool_ + offset, length);
        // Strict order also rules out duplicates. The comparison is by unsigned bytes, the same
        // one find() uses.
        if (i > 0 && !(previous < word))
            return fail(damaged);
        previous = word;
    }
    return table;
}

WordVectorTable::~WordVectorTable()
{
    if (map_)
        ::munmap(const_cast<unsigned char*>(map_), mapSize_);
}

// Needs an entry from 0 to count_ - 1. The view points into the mapping and is valid only while
// the table lives.
std::string_view WordVectorTable::word(int entry) const
{
    const unsigned char* e = entries_ + size_t(entry) * kEntrySize;
    return {pool_ + u32(e), u32(e + 4)};
}

float WordVectorTable::weight(int entry) const
{
    return f32(entries_ + size_t(entry) * kEntrySize + 8);
}

float WordVectorTable::scale(int entry) const
{
    return f32(entries_ + size_t(entry) * kEntrySize + 12);
}

// Binary search over the half-open range lo to hi; returns -1 once it is empty. With 5 entries it
// tries entry 2 first, then 4 if the word sorts later, then 3 if it sorts before that.
int WordVectorTable::find(std::string_view w) const
{
    int lo = 0, hi = count_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::string_view m = word(mid);
        if (m < w)
            lo = mid + 1;
        else if (w < m)
            hi = mid;
        else
            return mid;
    }
    return -1;
}

} // namespace qm
