/*
 * Turns byte streams into LZFSE blocks and back, holding a bounded amount of data at a time.
 * Encoding fills a chunk, codes it and writes either the coded block or a raw one. Decoding and
 * listing share one way in: Input buffers the caller's reads, readHeader works out each block's
 * length, and the payload is then taken or skipped. Decoding also feeds its output into History,
 * which must be brought up to date before the next block, because that block may refer back to it.
 */
#include "LzfseStream.h"

#include "BackupError.h"

#include <lzfse.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qm::LzfseStream {

namespace {

// Packs the four characters with the first in the lowest byte, the same order u32 reads, so bvx-
// becomes 0x2d787662 whatever the byte order of the machine.
constexpr uint32_t magic(const char (&m)[5])
{
    return uint32_t(uint8_t(m[0])) | uint32_t(uint8_t(m[1])) << 8 | uint32_t(uint8_t(m[2])) << 16 |
           uint32_t(uint8_t(m[3])) << 24;
}
constexpr uint32_t kRaw = magic("bvx-");
constexpr uint32_t kLzvn = magic("bvxn");
constexpr uint32_t kV1 = magic("bvx1");
constexpr uint32_t kV2 = magic("bvx2");
constexpr uint32_t kEnd = magic("bvx$");

constexpr int64_t kRawHeader = 8;
constexpr int64_t kLzvnHeader = 12;
// The v1 header is the library's structure as it lies in memory, two bytes
// of tail padding included.
constexpr int64_t kV1Header = 772;
constexpr int64_t kV2FixedHeader = 32;
// A compressed block standing for at most maxBlockOutput bytes is never
// larger than this; the bound keeps a forged header from asking for more.
constexpr int64_t kMaxBlockInput = maxBlockOutput + maxBlockOutput / 8;
constexpr int64_t kInputBuffer = 65'536;

[[noreturn]] void damaged()
{
    throw BackupError(damagedText);
}

uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t u64(const uint8_t* p)
{
    return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32;
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The width must stay below 64, since a shift by 64 is undefined; 20 bits give at most 1,048,575.
uint64_t field(uint64_t v, int offset, int bits)
{
    return (v >> offset) & ((uint64_t(1) << bits) - 1);
}

// Buffered, bounded reads from the caller's reader.
class Input {
public:
    explicit Input(const Reader& read) : read_(read), buffer_(size_t(kInputBuffer)) {}

    // Up to `size` bytes appended to `out`; fewer only at the end of input.
    int64_t append(std::vector<uint8_t>& out, int64_t size)
    {
        int64_t got = 0;
        // A reader may give less than asked, so refills go on until size is met or the input ends;
        // what was read by then stays in out.
        while (got < size) {
            if (pos_ == end_ && !refill())
                break;
            const int64_t n = std::min(size - got, end_ - pos_);
            out.insert(out.end(), buffer_.begin() + pos_, buffer_.begin() + pos_ + n);
            pos_ += n;
            got += n;
        }
        return got;
    }

    void exact(std::vector<uint8_t>& out, int64_t size)
    {
        if (append(out, size) != size)
            damaged();
    }

    bool atEnd() { return pos_ == end_ && !refill(); }
    // Counts bytes handed out, not bytes fetched: after a first refill of 65,536 and a 4-byte
    // magic this is 65,536 - 65,532 = 4.
    int64_t offset() const { return consumed_ - (end_ - pos_); }

private:
    bool refill()
    {
        // Overwrites the buffer from its start, so it may run only once every buffered byte has
        // been used; a negative count is taken as the end.
        const int64_t n = read_(reinterpret_cast<char*>(buffer_.data()), kInputBuffer);
        pos_ = 0;
        end_ = std::max<int64_t>(n, 0);
        consumed_ += end_;
        return end_ > 0;
    }

    const Reader& read_;
    std::vector<uint8_t> buffer_;
    int64_t pos_ = 0;
    int64_t end_ = 0;
    int64_t consumed_ = 0;
};

// One block header read from the stream, with the rest of its length known.
struct Header {
    uint32_t magic = 0;
    int64_t rawBytes = 0;
    int64_t length = 0; // header and payload
};

// Reads the magic and the whole header into `bytes` (replacing it).
Header readHeader(Input& in, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    in.exact(bytes, 4); // a stream that stops here lacks its end marker
    Header h;
    h.magic = u32(bytes.data());
    if (h.magic == kEnd) {
        h.length = 4;
        return h;
    }
    if (h.magic == kRaw) {
        // Copied through in pieces, so its size needs no bound: a whole
        // incompressible file may be one raw block.
        in.exact(bytes, kRawHeader - 4);
        h.rawBytes = u32(bytes.data() + 4);
        h.length = kRawHeader + h.rawBytes;
        return h;
    }
    if (h.magic == kLzvn) {
        in.exact(bytes, kLzvnHeader - 4);
        h.rawBytes = u32(bytes.data() + 4);
        h.length = kLzvnHeader + int64_t(u32(bytes.data() + 8));
    } else if (h.magic == kV1) {
        in.exact(bytes, kV1Header - 4);
        h.rawBytes = u32(bytes.data() + 4);
        h.length = kV1Header + int64_t(u32(bytes.data() + 20)) + int64_t(u32(bytes.data() + 24));
    } else if (h.magic == kV2) {
        // Only the fixed 32 bytes are read here. Their packed fields give the size of the full
        // header and of the two payload parts, and any remaining header bytes are read together
        // with the payload.
        in.exact(bytes, kV2FixedHeader - 4);
        h.rawBytes = u32(bytes.data() + 4);
        const uint64_t v0 = u64(bytes.data() + 8);
        const uint64_t v1 = u64(bytes.data() + 16);
        const uint64_t v2 = u64(bytes.data() + 24);
        const int64_t headerSize = int64_t(field(v2, 0, 32));
        if (headerSize < kV2FixedHeader)
            damaged();
        h.length = headerSize + int64_t(field(v0, 20, 20)) + int64_t(field(v1, 40, 20));
    } else {
        damaged();
    }
    // Checked before the caller allocates anything from these sizes: at most 64 MiB out and 72 MiB
    // in. Raw blocks and the end marker have already returned.
    if (h.rawBytes > maxBlockOutput || h.length > kMaxBlockInput)
        damaged();
    return h;
}

// The caller-visible end of a stream: nothing may follow the end marker.
void expectEnd(Input& in)
{
    if (!in.atEnd())
        damaged();
}

class History {
public:
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    void add(const uint8_t* data, int64_t size)
    {
        // A piece this large replaces the history with its own last 262,144 bytes.
        if (size >= historySize) {
            bytes_.assign(data + size - historySize, data + size);
            return;
        }
        // Drops just enough old bytes from the front: with 262,144 held and 1,000 added, 261,144
        // are kept.
        const int64_t keep = std::min<int64_t>(int64_t(bytes_.size()), historySize - size);
        bytes_.erase(bytes_.begin(), bytes_.end() - keep);
        bytes_.insert(bytes_.end(), data, data + size);
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

void encode(const Reader& read, const Writer& write)
{
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[lzfse_encode_scratch_size() + 1]);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkSize));
    // Room for the library's own raw fallback (header, chunk, end marker).
    std::vector<uint8_t> out(static_cast<size_t>(chunkSize + kRawHeader + 4));
    for (;;) {
        int64_t n = 0;
        // A short read is not the end, so the chunk is filled until the reader gives nothing; only
        // then does n below chunkSize mean the last chunk.
        while (n < chunkSize) {
            const int64_t got = read(reinterpret_cast<char*>(chunk.data()) + n, chunkSize - n);
            if (got <= 0)
                break;
            n += got;
        }
        if (n == 0)
            break;
        const size_t coded =
            lzfse_encode_buffer(out.data(), size_t(n + kRawHeader + 4), chunk.data(), size_t(n), scratch.get());
        // The coded block is used only if it ends in the marker and, without it, is smaller than
        // the raw block would be; a result of 0, for output that did not fit, fails the first
        // test.
        if (coded >= 4 && u32(out.data() + coded - 4) == kEnd && int64_t(coded) - 4 < n + kRawHeader) {
            write(reinterpret_cast<const char*>(out.data()), int64_t(coded) - 4);
        } else {
            uint8_t header[kRawHeader];
            std::memcpy(header, "bvx-", 4);
            for (int i = 0; i < 4; ++i)
                header[4 + i] = uint8_t(uint64_t(n) >> (8 * i));
            write(reinterpret_cast<const char*>(header), kRawHeader);
            write(reinterpret_cast<const char*>(chunk.data()), n);
        }
        if (n < chunkSize)
            break;
    }
    // Written for empty input too, which becomes these four bytes alone.
    write("bvx$", 4);
}

void decode(const Reader& read, const Writer& write)
{
    Input in(read);
    History history;
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[lzfse_decode_scratch_size() + 1]);
    std::vector<uint8_t> header;
    std::vector<uint8_t> block; // history as a raw block, the block, an end marker
    std::vector<uint8_t> out;
    std::vector<uint8_t> piece;
    for (;;) {
        const Header h = readHeader(in, header);
        if (h.magic == kEnd) {
            expectEnd(in);
            return;
        }
        if (h.magic == kRaw) {
            for (int64_t left = h.rawBytes; left > 0;) {
                piece.clear();
                in.exact(piece, std::min(left, chunkSize));
                write(reinterpret_cast<const char*>(piece.data()), int64_t(piece.size()));
                // Raw output counts as history too, since a later compressed block may reach back
                // into it.
                history.add(piece.data(), int64_t(piece.size()));
                left -= int64_t(piece.size());
            }
            continue;
        }
        const std::vector<uint8_t>& past = history.bytes();
        block.clear();
        if (!past.empty()) {
            putU32(block, kRaw);
            putU32(block, uint32_t(past.size()));
            block.insert(block.end(), past.begin(), past.end());
        }
        block.insert(block.end(), header.begin(), header.end());
        // The header is already in the block, so only the rest is fetched, including whatever a v2
        // header has beyond its fixed part.
        in.exact(block, h.length - int64_t(header.size()));
        putU32(block, kEnd);

        // The library decodes the history again, so its bytes lead the output: 262,144 of history
        // and a block of 1,000 must give 263,144.
        const size_t expected = past.size() + size_t(h.rawBytes);
        // One byte more than expected, so output that runs long shows.
        out.resize(expected + 1);
        const size_t got = lzfse_decode_buffer(out.data(), out.size(), block.data(), block.size(), scratch.get());
        if (got != expected)
            damaged();
        const uint8_t* fresh = out.data() + past.size();
        for (int64_t done = 0; done < h.rawBytes;) {
            const int64_t n = std::min(h.rawBytes - done, chunkSize);
            write(reinterpret_cast<const char*>(fresh + done), n);
            done += n;
        }
        // past refers to the live history, so this has to come after its size has been used to
        // find the new bytes.
        history.add(fresh, h.rawBytes);
    }
}

QList<Block> blocks(const Reader& read)
{
    Input in(read);
    std::vector<uint8_t> header;
    std::vector<uint8_t> skipped;
    QList<Block> list;
    for (;;) {
        const int64_t offset = in.offset();
        const Header h = readHeader(in, header);
        Block b;
        b.offset = offset;
        b.length = h.length;
        b.rawBytes = h.rawBytes;
        switch (h.magic) {
        case kRaw: b.kind = BlockKind::raw; break;
        case kLzvn: b.kind = BlockKind::lzvn; break;
        case kV1: b.kind = BlockKind::v1; break;
        case kV2: b.kind = BlockKind::v2; break;
        default: b.kind = BlockKind::end; break;
        }
        list.append(b);
        if (h.magic == kEnd) {
            expectEnd(in);
            return list;
        }
        // The payload is read and dropped in pieces, since a Reader cannot seek; a block cut short
        // raises here.
        for (int64_t left = h.length - int64_t(header.size()); left > 0;) {
            skipped.clear();
            in.exact(skipped, std::min(left, chunkSize));
            left -= int64_t(skipped.size());
        }
    }
}

} // namespace qm::LzfseStream
