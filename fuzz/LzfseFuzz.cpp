// libFuzzer entry for the LZFSE stream decoder: restores read streams from
// backup drives, which may be damaged in any way. Decoding must never crash,
// hang or grow without bound; a damaged stream raises BackupError. On top of
// that, whatever the input, encoding it and decoding the result must give
// it back exactly. Built only on request (./dev fuzz-lzfse).
#include "BackupError.h"
#include "LzfseStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

qm::LzfseStream::Reader readerOf(const uint8_t* data, size_t size, size_t& pos)
{
    return [=, &pos](char* buffer, int64_t capacity) -> int64_t {
        // Short reads, as a pipe or a slow drive gives them.
        const size_t n = std::min({size - pos, size_t(capacity), size_t(4093)});
        std::memcpy(buffer, data + pos, n);
        pos += n;
        return int64_t(n);
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    int64_t total = 0;
    try {
        qm::LzfseStream::decode(readerOf(data, size, pos), [&](const char*, int64_t n) { total += n; });
    } catch (const qm::BackupError&) {
    }

    std::vector<char> coded;
    pos = 0;
    qm::LzfseStream::encode(readerOf(data, size, pos),
                            [&](const char* d, int64_t n) { coded.insert(coded.end(), d, d + n); });
    std::vector<char> back;
    pos = 0;
    qm::LzfseStream::decode(readerOf(reinterpret_cast<const uint8_t*>(coded.data()), coded.size(), pos),
                            [&](const char* d, int64_t n) { back.insert(back.end(), d, d + n); });
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
