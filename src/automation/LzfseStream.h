#pragma once
// LZFSE streams of any length over the reference library, which codes whole
// buffers only.
//
// Encoding cuts the input into reads of up to 1 MiB and gives each to the
// library alone; the end marker of each result is dropped and one marker
// ends the stream, so every block is self-contained, memory stays constant
// and any LZFSE decoder reads the result. A read that does not shrink is
// stored as a raw block.
//
// Decoding walks the blocks by their headers with bounded reads. Other
// encoders write matches that reach up to 262,139 bytes back into earlier
// blocks, so each compressed block is decoded behind a raw block holding the
// last 262,144 bytes of output, and only what follows that history is
// emitted. Raw blocks are copied through in pieces. Anything that is not a
// well-formed stream, including one cut short or followed by other bytes,
// raises BackupError "The compressed file is damaged." before or instead of
// emitting output the stream does not hold; what was emitted up to then is
// the caller's to discard.
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace qm::LzfseStream {

inline constexpr int64_t chunkSize = 1'048'576;  // input per encoded block
inline constexpr int64_t historySize = 262'144;  // output kept for matches
inline constexpr int64_t maxBlockOutput = 64 * 1'048'576; // of one compressed block
inline const QString damagedText = QStringLiteral("The compressed file is damaged.");

// Fills up to `capacity` bytes and returns how many; 0 only at the end.
// Raises on a failed read.
using Reader = std::function<int64_t(char* buffer, int64_t capacity)>;
// Takes the next piece of output; raises on a failed write.
using Writer = std::function<void(const char* data, int64_t size)>;

void encode(const Reader& read, const Writer& write);
void decode(const Reader& read, const Writer& write);

enum class BlockKind { raw, lzvn, v1, v2, end };

struct Block {
    BlockKind kind = BlockKind::end;
    int64_t offset = 0;   // of its magic in the stream
    int64_t length = 0;   // header and payload
    int64_t rawBytes = 0; // output it stands for
    bool operator==(const Block&) const = default;
};

// The blocks of a stream as their headers give them, end marker included,
// without decoding; raises as decode() does on a malformed layout.
QList<Block> blocks(const Reader& read);

} // namespace qm::LzfseStream
