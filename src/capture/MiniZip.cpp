#include "MiniZip.h"

#include "ReadOnlyFile.h"

#include <zlib.h>

namespace qm {

namespace {

constexpr int64_t endRecordBytes = 22;
constexpr int64_t centralRecordBytes = 46;
constexpr int64_t localHeaderBytes = 30;

bool hasSignature(const QByteArray& bytes, qsizetype pos, char third, char fourth)
{
    return pos >= 0 && pos + 4 <= bytes.size() && bytes[pos] == 'P' && bytes[pos + 1] == 'K'
        && bytes[pos + 2] == third && bytes[pos + 3] == fourth;
}

// Raw DEFLATE into a buffer of exactly `capacity` bytes. Output beyond the
// capacity is cut off; a stream that is corrupt, or that runs out of input
// before its end marker, is undecodable.
std::optional<QByteArray> inflateRaw(const QByteArray& input, int64_t capacity)
{
    QByteArray out;
    out.resize(qsizetype(capacity));
    z_stream zs {};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    zs.avail_in = uInt(input.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = Z_OK;
    while (rc == Z_OK)
        rc = inflate(&zs, Z_NO_FLUSH);
    const int64_t produced = int64_t(zs.total_out);
    inflateEnd(&zs);
    const bool ended = rc == Z_STREAM_END;
    const bool full = rc == Z_BUF_ERROR && zs.avail_out == 0;
    if ((!ended && !full) || produced == 0)
        return std::nullopt;
    out.truncate(qsizetype(produced));
    return out;
}

} // namespace

uint32_t MiniZip::u32(const QByteArray& bytes, qsizetype pos)
{
    if (pos < 0 || pos + 4 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + pos);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t MiniZip::u16(const QByteArray& bytes, qsizetype pos)
{
    if (pos < 0 || pos + 2 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + pos);
    return uint16_t(p[0] | p[1] << 8);
}

std::optional<MiniZip> MiniZip::open(const QString& path)
{
    MiniZip zip;
    zip.path_ = path;

    ReadOnlyFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    const auto fileSize = file.size();
    if (!fileSize || *fileSize < endRecordBytes + 1)
        return std::nullopt;

    const int64_t windowBytes = std::min(*fileSize, tailWindowBytes);
    const auto window = file.readAt(*fileSize - windowBytes, windowBytes);
    if (!window || window->size() < endRecordBytes)
        return std::nullopt;

    // Only the end record nearest the end is tried: a comment that happens to
    // hold the signature wins, as it does for other minimal readers.
    qsizetype end = -1;
    for (qsizetype i = window->size() - endRecordBytes; i >= 0; --i) {
        if (hasSignature(*window, i, 0x05, 0x06)) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;

    const uint16_t recordCount = u16(*window, end + 10);
    const int64_t dirSize = u32(*window, end + 12);
    const int64_t dirOffset = u32(*window, end + 16);
    if (dirSize == 0 || dirSize > maxDirectoryBytes)
        return std::nullopt;

    const auto dir = file.readAt(dirOffset, dirSize);
    if (!dir || dir->isEmpty())
        return std::nullopt;

    qsizetype p = 0;
    for (int record = 0; record < recordCount; ++record) {
        if (dir->size() - p < centralRecordBytes || !hasSignature(*dir, p, 0x01, 0x02))
            break;
        Entry entry;
        entry.method = u16(*dir, p + 10);
        entry.compressedSize = u32(*dir, p + 20);
        entry.size = u32(*dir, p + 24);
        const qsizetype n = u16(*dir, p + 28);
        const qsizetype m = u16(*dir, p + 30);
        const qsizetype k = u16(*dir, p + 32);
        entry.offset = u32(*dir, p + 42);
        if (dir->size() - p < centralRecordBytes + n)
            break;
        const QString name = QString::fromUtf8(dir->constData() + p + centralRecordBytes, n);
        zip.entries_.insert(name, entry);
        p += centralRecordBytes + n + m + k;
    }
    if (zip.entries_.isEmpty())
        return std::nullopt;
    return zip;
}

std::optional<QByteArray> MiniZip::read(const QString& name, int64_t maxBytes) const
{
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd())
        return std::nullopt;
    const Entry& entry = *it;
    if (entry.size > maxBytes || entry.compressedSize > maxBytes)
        return std::nullopt;

    ReadOnlyFile file(path_);
    if (!file.isOpen())
        return std::nullopt;
    const auto header = file.readAt(entry.offset, localHeaderBytes);
    if (!header || header->size() < localHeaderBytes)
        return std::nullopt;
    // The local header's own name and extra lengths count: they may differ
    // from the central record's.
    const int64_t dataOffset = entry.offset + localHeaderBytes + u16(*header, 26) + u16(*header, 28);
    const auto data = file.readAt(dataOffset, entry.compressedSize);
    if (!data || data->size() != entry.compressedSize)
        return std::nullopt;

    switch (entry.method) {
    case 0:
        return data;
    case 8:
        if (entry.size == 0)
            return std::nullopt;
        return inflateRaw(*data, entry.size);
    default:
        return std::nullopt;
    }
}

} // namespace qm
