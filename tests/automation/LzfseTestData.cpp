/*
 * Produces repeatable test inputs from seeded generators and wraps the streaming codec so that
 * tests can pass whole byte arrays. The encode, decode and block-listing wrappers each feed their
 * input through the same in-memory reader, with a position that starts at 0 for every call. The
 * first two collect the output by appending each piece the codec hands over.
 */
#include "LzfseTestData.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <random>

namespace qm::test {

namespace {

// The reader holds references to the data and the position, so both must outlive it. The wrappers
// below keep them alive for the whole codec call.
LzfseStream::Reader memoryReader(const QByteArray& data, int64_t& pos)
{
    return [&data, &pos](char* buffer, int64_t capacity) -> int64_t {
        // Returns 0 once the data is used up. Ten bytes read with a capacity of 4 come as 4, 4, 2
        // and then 0.
        const int64_t n = std::min<int64_t>(capacity, data.size() - pos);
        std::memcpy(buffer, data.constData() + pos, size_t(n));
        pos += n;
        return n;
    };
}

} // namespace

QByteArray catalogLikeText(int64_t size, uint32_t seed)
{
    static const char* const words[] = {"Photos", "Documents", "2019", "2020", "IMG_", ".jpg", ".pdf", "Holiday",
                                        "invoice", "backup", "Music", "album", "track", "Projects", "draft",
                                        "final", "copy", "report", "scan", "notes"};
    std::mt19937 rng(seed);
    QByteArray out;
    // The last line may run past the target before it is cut. A line has at most 8 words and stays
    // well under 256 bytes, so the buffer need not grow.
    out.reserve(size + 256);
    QList<QByteArray> lines;
    while (out.size() < size) {
        // Once more than 100 lines exist, about one in four is a copy of an earlier line chosen
        // from the whole list. Copies are not added to the list again.
        if (lines.size() > 100 && rng() % 4 == 0) {
            out += lines[qsizetype(rng() % uint32_t(lines.size()))];
            continue;
        }
        QByteArray line;
        const int n = 3 + int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            line += words[rng() % std::size(words)];
            line += QByteArray::number(rng() % 1000);
            line += '/';
        }
        line += '\n';
        lines << line;
        out += line;
    }
    out.truncate(size);
    return out;
}

QByteArray randomBytes(int64_t size, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int64_t i = 0; i < size; i += 8) {
        const uint64_t v = rng();
        // The last step copies only what is left: for 100 bytes, the round at 96 takes 4 of the 8
        // random bytes.
        std::memcpy(out.data() + i, &v, size_t(std::min<int64_t>(8, size - i)));
    }
    return out;
}

QByteArray lzfseEncode(const QByteArray& data)
{
    int64_t pos = 0;
    QByteArray out;
    LzfseStream::encode(memoryReader(data, pos), [&](const char* d, int64_t n) { out.append(d, n); });
    return out;
}

QByteArray lzfseDecode(const QByteArray& stream)
{
    int64_t pos = 0;
    QByteArray out;
    LzfseStream::decode(memoryReader(stream, pos), [&](const char* d, int64_t n) { out.append(d, n); });
    return out;
}

QList<LzfseStream::Block> lzfseBlocks(const QByteArray& stream)
{
    int64_t pos = 0;
    return LzfseStream::blocks(memoryReader(stream, pos));
}

} // namespace qm::test
